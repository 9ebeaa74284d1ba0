// SPDX-License-Identifier: MIT
#include "app/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

namespace spredix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// PNG stores its numbers with the highest byte first, so bytes 0, 0, 2, 128 give 2 * 256 + 128 =
// 640. Reading through at() makes a file that is too short throw instead of reading past its end.
std::uint32_t read_u32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 |
         std::uint32_t{b.at(at + 2)} << 8 | std::uint32_t{b.at(at + 3)};
}

// Just enough of a PNG reader for the pictures indexed_png makes.
struct Decoded {
  std::uint32_t width = 0, height = 0;
  Bytes ihdr_rest;  // bit depth, colour type, compression, filter, interlace
  Bytes palette;
  // One palette index per pixel, row after row, with the filter bytes taken out.
  Bytes pixels;
  std::vector<std::string> chunk_order;
};

// Walks the chunks in file order, then inflates the joined IDAT data and strips each row's filter
// byte. The checks are EXPECTs because gtest's ASSERT macros need a function that returns void;
// decoding goes on after a mismatch.
Decoded decode(const Bytes& file) {
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), file.begin()));
  Decoded d;
  Bytes idat;
  // A chunk is 12 bytes plus its data: length, type and CRC take 4 each.
  for (std::size_t at = signature.size(); at + 12 <= file.size();) {
    const std::uint32_t length = read_u32(file, at);
    const std::string type(file.begin() + static_cast<long>(at) + 4,
                           file.begin() + static_cast<long>(at) + 8);
    const Bytes data(file.begin() + static_cast<long>(at) + 8,
                     file.begin() + static_cast<long>(at + 8 + length));
    // The CRC covers the type and the data but not the length, hence the start at + 4 and the 4
    // extra bytes.
    const uLong crc = crc32(0L, file.data() + at + 4, length + 4);
    EXPECT_EQ(read_u32(file, at + 8 + length), crc) << type;
    d.chunk_order.push_back(type);
    if (type == "IHDR") {
      d.width = read_u32(data, 0);
      d.height = read_u32(data, 4);
      d.ihdr_rest.assign(data.begin() + 8, data.end());
    } else if (type == "PLTE") {
      d.palette = data;
    } else if (type == "IDAT") {
      // One zlib stream may be split over several IDAT chunks, so the pieces are joined before
      // inflating.
      idat.insert(idat.end(), data.begin(), data.end());
    }
    at += 12 + length;
  }
  // Each row has one filter byte before its pixels: 5 x 3 gives 6 * 3 = 18 bytes.
  Bytes raw((d.width + 1) * d.height);
  // Goes in as the room available and comes back as the bytes written.
  uLongf size = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &size, idat.data(), idat.size()), Z_OK);
  EXPECT_EQ(size, raw.size());
  for (std::uint32_t y = 0; y < d.height; ++y) {
    const auto row = raw.begin() + static_cast<long>(y * (d.width + 1));
    EXPECT_EQ(*row, 0) << "filter of row " << y;
    d.pixels.insert(d.pixels.end(), row + 1, row + 1 + d.width);
  }
  return d;
}

TEST(Png, WritesAPaletteImage) {
  const Rgb palette[] = {{0, 0, 0}, {255, 0, 0}, {0, 170, 85}, {255, 255, 255}};
  const int width = 5, height = 3;
  const std::uint8_t pixels[width * height] = {
      0, 1, 2, 3, 0,  //
      3, 3, 3, 3, 3,  //
      2, 1, 0, 1, 2,  //
  };
  const Decoded d = decode(indexed_png(width, height, pixels, palette, 4));
  EXPECT_EQ(d.chunk_order, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
  EXPECT_EQ(d.width, 5u);
  EXPECT_EQ(d.height, 3u);
  // 8 bits per index, colour type 3 for a palette, then zlib compression, the standard filter
  // method and no interlacing.
  EXPECT_EQ(d.ihdr_rest, (Bytes{8, 3, 0, 0, 0}));
  EXPECT_EQ(d.palette, (Bytes{0, 0, 0, 255, 0, 0, 0, 170, 85, 255, 255, 255}));
  EXPECT_EQ(d.pixels, Bytes(std::begin(pixels), std::end(pixels)));
}

TEST(Png, WritesAScreenSizedImage) {
  const int width = 640, height = 480;
  std::vector<Rgb> palette(16);
  for (int i = 0; i < 16; ++i)
    palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 17), 0, 0};
  Bytes pixels(width * height);
  // 640 * 7 is a multiple of 16, so without i / 640 every row would be alike. With it, row 1
  // starts at 1 instead of 0, and swapped neighbouring rows would show.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 640) % 16);
  const Decoded d = decode(indexed_png(width, height, pixels.data(), palette.data(), 16));
  EXPECT_EQ(d.width, 640u);
  EXPECT_EQ(d.height, 480u);
  EXPECT_EQ(d.palette.size(), 48u);
  EXPECT_EQ(d.pixels, pixels);
}

TEST(Png, NothingForSizesOrPalettesItCannotEncode) {
  const Rgb palette[] = {{1, 2, 3}};
  const std::uint8_t pixel = 0;
  // The valid call comes first; the three after it each change one argument.
  EXPECT_FALSE(indexed_png(1, 1, &pixel, palette, 1).empty());
  EXPECT_TRUE(indexed_png(0, 1, &pixel, palette, 1).empty());
  EXPECT_TRUE(indexed_png(1, 0, &pixel, palette, 1).empty());
  EXPECT_TRUE(indexed_png(1, 1, &pixel, palette, 0).empty());
  // 257 entries, so that the refused count also matches a real array. An index of one byte reaches
  // 256 colours at most.
  const std::vector<Rgb> colours(257);
  EXPECT_FALSE(indexed_png(1, 1, &pixel, colours.data(), 256).empty());
  EXPECT_TRUE(indexed_png(1, 1, &pixel, colours.data(), 257).empty());
}

}  // namespace
}  // namespace spredix
