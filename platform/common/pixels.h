// SPDX-License-Identifier: MIT
// The screen's palette indices as 32-bit pixels, for the window's texture
// and the page's canvas.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/palette.h"

namespace spredix {

// How a 32-bit pixel holds its colour; alpha is always opaque.
enum class PixelOrder {
  kArgb,       // 0xAARRGGBB as a number (SDL_PIXELFORMAT_ARGB8888)
  kRgbaBytes,  // the bytes R, G, B, A in memory (a canvas's ImageData), little-endian
};

using PixelPalette = std::array<std::uint32_t, 16>;

std::uint32_t pack_colour(Rgb colour, PixelOrder order);
PixelPalette pack_palette(const std::array<Rgb, 16>& palette, PixelOrder order);

// count palette indices (low four bits) to pixels.
void expand_pixels(const std::uint8_t* indices, std::size_t count, const PixelPalette& palette,
                   std::uint32_t* out);

}  // namespace spredix
