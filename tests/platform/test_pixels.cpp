// SPDX-License-Identifier: MIT
#include "platform/common/pixels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

namespace spredix {
namespace {

// Three different channel values, so a swapped or repeated channel changes the packed number.
constexpr Rgb kSample{0x12, 0x34, 0x56};

TEST(Pixels, ArgbHoldsRedGreenBlueFromHighToLow) {
  EXPECT_EQ(pack_colour(kSample, PixelOrder::kArgb), 0xFF123456u);
}

TEST(Pixels, RgbaBytesAreRedGreenBlueAlphaInMemory) {
  const std::uint32_t pixel = pack_colour(kSample, PixelOrder::kRgbaBytes);
  EXPECT_EQ(pixel, 0xFF563412u);
  // The packed number is expected on every host, but its lowest byte comes first in memory only on
  // a little-endian one, so the byte order is checked just there.
  if constexpr (std::endian::native == std::endian::little) {
    unsigned char bytes[4];
    std::memcpy(bytes, &pixel, sizeof bytes);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0x56);
    EXPECT_EQ(bytes[3], 0xFF);
  }
}

TEST(Pixels, PaletteKeepsItsOrderInBothLayouts) {
  const PixelPalette argb = pack_palette(kVgaPalette, PixelOrder::kArgb);
  const PixelPalette rgba = pack_palette(kVgaPalette, PixelOrder::kRgbaBytes);
  EXPECT_EQ(argb[colour::kBlack], 0xFF000000u);
  EXPECT_EQ(argb[colour::kYellow], 0xFFFFFF55u);
  EXPECT_EQ(rgba[colour::kYellow], 0xFF55FFFFu);
  EXPECT_EQ(argb[1], 0xFF0000AAu);  // blue
  EXPECT_EQ(rgba[1], 0xFFAA0000u);
  // The literals above pin a few absolute values; this loop ties every entry to pack_colour at the
  // same index.
  for (std::size_t i = 0; i < kVgaPalette.size(); ++i) {
    EXPECT_EQ(argb[i], pack_colour(kVgaPalette[i], PixelOrder::kArgb)) << i;
    EXPECT_EQ(rgba[i], pack_colour(kVgaPalette[i], PixelOrder::kRgbaBytes)) << i;
  }
}

TEST(Pixels, ExpandUsesTheLowFourBitsAndStopsAtTheCount) {
  PixelPalette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    // Each entry carries its own index, so an output pixel tells which entry was looked up.
    palette[i] = 0x100u + static_cast<std::uint32_t>(i);
  }
  // The high four bits must drop out: 0x1E picks entry 14, giving 0x10E, and 0xF1 picks entry 1,
  // giving 0x101.
  const std::vector<std::uint8_t> indices{0, 15, 0x1E, 0xF1, 7};
  // One element more than the count; it must still hold 0xDEAD afterwards, which shows a write
  // past the end.
  std::vector<std::uint32_t> out(indices.size() + 1, 0xDEADu);
  expand_pixels(indices.data(), indices.size(), palette, out.data());
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0x100, 0x10F, 0x10E, 0x101, 0x107, 0xDEAD}));
}

}  // namespace
}  // namespace spredix
