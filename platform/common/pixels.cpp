// SPDX-License-Identifier: MIT
#include "platform/common/pixels.h"

namespace spredix {

std::uint32_t pack_colour(Rgb colour, PixelOrder order) {
  const std::uint32_t r = colour.r, g = colour.g, b = colour.b;
  switch (order) {
    case PixelOrder::kArgb: return 0xFF000000u | r << 16 | g << 8 | b;
    case PixelOrder::kRgbaBytes: return 0xFF000000u | b << 16 | g << 8 | r;
  }
  return 0;
}

PixelPalette pack_palette(const std::array<Rgb, 16>& palette, PixelOrder order) {
  PixelPalette packed{};
  for (std::size_t i = 0; i < packed.size(); ++i) packed[i] = pack_colour(palette[i], order);
  return packed;
}

void expand_pixels(const std::uint8_t* indices, std::size_t count, const PixelPalette& palette,
                   std::uint32_t* out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = palette[indices[i] & 15u];
}

}  // namespace spredix
