// SPDX-License-Identifier: MIT
// An indexed picture as the bytes of a BMP file: 8 bits per pixel, a
// 256-entry palette (the colours given, then black), no compression, which
// every browser shows. The browser build writes its charts this way, as it
// has no PNG encoder.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "formats/palette.h"

namespace spredix {

// pixels: width*height palette indices, row by row from the top; at most
// 256 colours. Empty when the sizes do not fit the pixels or the palette.
std::vector<std::uint8_t> indexed_bmp(int width, int height, std::span<const std::uint8_t> pixels,
                                      std::span<const Rgb> palette);

}  // namespace spredix
