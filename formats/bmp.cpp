// SPDX-License-Identifier: MIT
#include "formats/bmp.h"

namespace spredix {

namespace {

// Builds a BMP file in memory by appending bytes from front to back: two headers, the palette,
// then the rows. The headers state sizes and an offset before the data they describe, so these are
// computed first, and a header field added or dropped must be matched in the size constants.
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPaletteEntries = 256;
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dots per inch

// Low byte first whatever the host's byte order, as BMP wants it; bits above the sixteenth are
// dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

}  // namespace

std::vector<std::uint8_t> indexed_bmp(int width, int height, std::span<const std::uint8_t> pixels,
                                      std::span<const Rgb> palette) {
  // Checked before the casts below, which would turn a negative size into a huge one.
  if (width <= 0 || height <= 0 || palette.empty() || palette.size() > kPaletteEntries ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return {};
  }
  const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  // A width of 5 gives (5 + 3) & ~3 = 8, so three zero bytes end each row; 200 stays 200.
  const std::uint32_t stride = (w + 3) & ~3u;  // each row padded to 4 bytes
  const std::uint32_t offset = kFileHeaderSize + kInfoHeaderSize + 4 * kPaletteEntries;
  const std::uint32_t image_size = stride * h;

  std::vector<std::uint8_t> out;
  out.reserve(offset + image_size);
  // BITMAPFILEHEADER
  out.push_back('B');
  out.push_back('M');
  put32(out, offset + image_size);
  put32(out, 0);  // reserved
  put32(out, offset);
  // BITMAPINFOHEADER: a positive height, so the rows go bottom-up.
  put32(out, kInfoHeaderSize);
  put32(out, w);
  put32(out, h);
  put16(out, 1);  // planes
  put16(out, 8);  // bits per pixel
  put32(out, 0);  // BI_RGB
  put32(out, image_size);
  put32(out, kPixelsPerMetre);
  put32(out, kPixelsPerMetre);
  put32(out, kPaletteEntries);  // colours used
  put32(out, 0);                // all of them important
  // The palette: blue, green, red, reserved.
  for (std::uint32_t i = 0; i < kPaletteEntries; ++i) {
    // All 256 entries are written however short the palette is, since offset counts 4 bytes for
    // each.
    const Rgb c = i < palette.size() ? palette[i] : Rgb{0, 0, 0};
    out.insert(out.end(), {c.b, c.g, c.r, 0});
  }
  // The test comes before the decrement, so the unsigned y goes from h - 1 down to 0 and the loop
  // ends there.
  for (std::uint32_t y = h; y-- > 0;) {
    const auto row = pixels.subspan(static_cast<std::size_t>(y) * w, w);
    out.insert(out.end(), row.begin(), row.end());
    out.insert(out.end(), stride - w, 0);
  }
  return out;
}

}  // namespace spredix
