// SPDX-License-Identifier: MIT
#include "formats/bmp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace spredix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads two bytes low byte first and widens them before the shift, so 0x28 0x00 gives 40. The
// indexing goes through at(), which throws past the end of the file, so a file that is too short
// ends the test instead of being read out of bounds.
std::uint32_t u16(const Bytes& b, std::size_t at) {
  return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8;
}
std::uint32_t u32(const Bytes& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// A reader for the files as any BMP reader sees them: the headers, the
// palette at the end of the info header, the rows bottom-up from the pixel
// offset at the padded row length.
struct Decoded {
  std::uint32_t width = 0, height = 0;
  std::vector<Rgb> palette;
  Bytes pixels;   // top row first
  Bytes padding;  // every padding byte
};

// Parses and checks at once. The checks are EXPECT_ because ASSERT_ does not compile in a function
// that returns a value, so decoding goes on after a mismatch and the caller still gets what was
// read.
Decoded decode(const Bytes& file) {
  Decoded d;
  EXPECT_EQ(file.at(0), 'B');
  EXPECT_EQ(file.at(1), 'M');
  EXPECT_EQ(u32(file, 2), file.size()) << "file size";
  const std::uint32_t offset = u32(file, 10);
  const std::uint32_t info_size = u32(file, 14);
  EXPECT_EQ(info_size, 40u);
  d.width = u32(file, 18);
  // The height field is signed in BMP, and a negative one means rows stored top-down. Read as
  // unsigned it would pass for a huge positive height.
  const auto height = static_cast<std::int32_t>(u32(file, 22));
  EXPECT_GT(height, 0) << "rows bottom-up";
  d.height = static_cast<std::uint32_t>(height);
  EXPECT_EQ(u16(file, 26), 1u) << "planes";
  EXPECT_EQ(u16(file, 28), 8u) << "bits per pixel";
  EXPECT_EQ(u32(file, 30), 0u) << "no compression";
  // Rows are padded to whole 32-bit words: width 5 gives (40 + 31) / 32 = 2 words, so 8 bytes, of
  // which 3 are padding. Width 4 gives exactly one word and no padding.
  const std::uint32_t stride = (d.width * 8 + 31) / 32 * 4;
  EXPECT_EQ(u32(file, 34), stride * d.height) << "image size";
  // Zero in this field stands for the full palette of the bit depth, 2 to the 8th.
  const std::uint32_t colours = u32(file, 46) == 0 ? 256 : u32(file, 46);
  for (std::uint32_t i = 0; i < colours; ++i) {
    const std::size_t at = 14 + info_size + 4 * i;
    // Palette entries are stored blue, green, red, reserved, hence the reversed offsets.
    d.palette.push_back({file.at(at + 2), file.at(at + 1), file.at(at)});
    EXPECT_EQ(file.at(at + 3), 0) << "reserved byte of colour " << i;
  }
  EXPECT_EQ(offset, 14 + info_size + 4 * colours) << "pixels right after the palette";
  EXPECT_EQ(file.size(), offset + stride * d.height);
  for (std::uint32_t y = 0; y < d.height; ++y) {
    // Turns the bottom-up storage round: with height 2, y = 0 reads stored row 1, the last one in
    // the file.
    const std::size_t row = offset + static_cast<std::size_t>(d.height - 1 - y) * stride;
    d.pixels.insert(d.pixels.end(), file.begin() + static_cast<long>(row),
                    file.begin() + static_cast<long>(row + d.width));
    d.padding.insert(d.padding.end(), file.begin() + static_cast<long>(row + d.width),
                     file.begin() + static_cast<long>(row + stride));
  }
  return d;
}

// Every row length modulo 4 (padding 0 to 3), one row and many, palettes
// from one colour to all 256.
TEST(IndexedBmp, DecodesToThePixelsAndPaletteGiven) {
  struct Case {
    int width, height, colours;
  };
  for (const Case c : {Case{1, 1, 1}, Case{2, 3, 2}, Case{3, 2, 16}, Case{4, 5, 16},
                       Case{5, 4, 256}, Case{7, 1, 200}, Case{640, 480, 16}}) {
    SCOPED_TRACE(testing::Message()
                 << c.width << "x" << c.height << ", " << c.colours << " colours");
    std::vector<Rgb> palette;
    for (int i = 0; i < c.colours; ++i) {
      // The three channels follow different sequences, so swapped channels show up. The cast wraps
      // the third one modulo 256: i = 37 gives 259, stored as 3.
      palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>(i * 7)});
    }
    Bytes pixels(static_cast<std::size_t>(c.width * c.height));
    // Differs in every row and column, so a flipped or shifted row shows.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // The modulo keeps each index inside the palette given. With width 4 and 16 colours, i = 4
      // starts the second row at (20 + 1) % 16 = 5.
      pixels[i] = static_cast<std::uint8_t>((i * 5 + i / static_cast<std::size_t>(c.width)) %
                                            static_cast<std::size_t>(c.colours));
    }

    const Decoded d = decode(indexed_bmp(c.width, c.height, pixels, palette));
    EXPECT_EQ(d.width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(d.height, static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(d.pixels, pixels);
    EXPECT_EQ(d.padding, Bytes(d.padding.size(), 0));
    // The outer modulo turns the 4 of an already aligned width into 0: width 640 gives (4 - 0) % 4
    // = 0, width 5 gives 3 a row.
    EXPECT_EQ(d.padding.size(), static_cast<std::size_t>((4 - c.width % 4) % 4 * c.height));
    // Fatal, because the loop below indexes the palette up to 255.
    ASSERT_EQ(d.palette.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) {
      // The file carries 256 entries however few were given; the ones past the given palette must
      // be black.
      const Rgb want = i < palette.size() ? palette[i] : Rgb{0, 0, 0};
      EXPECT_TRUE(d.palette[i].r == want.r && d.palette[i].g == want.g && d.palette[i].b == want.b)
          << i;
    }
  }
}

TEST(IndexedBmp, TheTopRowIsStoredLast) {
  const Rgb palette[] = {{0, 0, 0}, {255, 255, 255}};
  const Bytes pixels = {1, 1, 1, 1, 0, 0, 0, 0};  // 4x2: white above black
  const Bytes file = indexed_bmp(4, 2, pixels, palette);
  // 1024 is 256 entries of 4 bytes, and 8 is two rows of 4 pixels without padding. The check is
  // fatal because the next line steps back 8 bytes from the end.
  ASSERT_EQ(file.size(), 14u + 40 + 1024 + 8);
  EXPECT_EQ(Bytes(file.end() - 8, file.end()), (Bytes{0, 0, 0, 0, 1, 1, 1, 1}));
}

TEST(IndexedBmp, RefusesSizesThatDoNotFit) {
  const std::vector<Rgb> none, one(1), too_many(257);
  // Six pixels match 2x3 and also -2x-3, whose product is 6 too, so the signs have to be checked
  // apart from the count. The last two cases have a fitting size and fail on the palette alone,
  // with 257 colours or none.
  const Bytes six(6);
  struct Case {
    int width, height;
    // A reference, so copying a Case in the loop still points at the vectors above, which outlive
    // it.
    const std::vector<Rgb>& palette;
  };
  for (const Case c : {Case{2, 2, one}, Case{3, 3, one}, Case{0, 6, one}, Case{6, 0, one},
                       Case{-2, -3, one}, Case{2, 3, too_many}, Case{2, 3, none}}) {
    EXPECT_TRUE(indexed_bmp(c.width, c.height, six, c.palette).empty())
        << c.width << "x" << c.height << ", " << c.palette.size() << " colours";
  }
}

}  // namespace
}  // namespace spredix
