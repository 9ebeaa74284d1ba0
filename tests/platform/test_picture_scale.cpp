// SPDX-License-Identifier: MIT
#include "platform/common/picture_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/font.h"
#include "formats/palette.h"
#include "platform/common/pixels.h"

namespace spredix {
namespace {

// The factors of the classroom's screens: phones below 1x, "fit" on laptops
// and projectors (1.43 at 1366x768 with a keypad, 2.25 at 1920x1080), and
// whole ones.
const double kFactors[] = {0.7, 0.9, 1.43, 2, 2.25, 3.4};

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  int grey(int x, int y) const { return static_cast<int>(at(x, y) & 0xFF); }
};

std::uint32_t grey_pixel(int level) {
  const auto v = static_cast<std::uint32_t>(level);
  return 0xFF000000u | v << 16 | v << 8 | v;
}

Image make(int width, int height, const std::function<int(int, int)>& level) {
  Image image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.pixels.push_back(grey_pixel(level(x, y)));
  }
  return image;
}

Image scaled(const Image& source, int width, int height) {
  return Image{width, height,
               scale_picture(source.pixels, source.width, source.height, width, height)};
}

Image scaled_by(const Image& source, double factor) {
  return scaled(source, static_cast<int>(std::lround(source.width * factor)),
                static_cast<int>(std::lround(source.height * factor)));
}

// White text on black, one row of the program's font.
Image letters(std::string_view text) {
  return make(static_cast<int>(text.size()) * 8, 16, [text](int x, int y) {
    const auto c = static_cast<unsigned char>(text[static_cast<std::size_t>(x / 8)]);
    return (kFont8x16[c][y] >> (7 - x % 8) & 1) != 0 ? 255 : 0;
  });
}

// The rule worked out directly: each target pixel the mean of the source
// over its footprint, in floating point, both axes at once.
double area_mean(const Image& source, int width, int height, int tx, int ty) {
  const double sx = static_cast<double>(source.width) / width;
  const double sy = static_cast<double>(source.height) / height;
  const double x0 = tx * sx, x1 = x0 + sx, y0 = ty * sy, y1 = y0 + sy;
  double sum = 0;
  for (int y = static_cast<int>(y0); y < y1 && y < source.height; ++y) {
    const double dy = std::min(y1, y + 1.0) - std::max(y0, static_cast<double>(y));
    for (int x = static_cast<int>(x0); x < x1 && x < source.width; ++x) {
      const double dx = std::min(x1, x + 1.0) - std::max(x0, static_cast<double>(x));
      sum += dx * dy * source.grey(x, y);
    }
  }
  return sum / (sx * sy);
}

// The lengths of the runs of light (at least half way up) and dark pixels
// along target row y.
std::vector<int> runs(const Image& image, int y) {
  std::vector<int> lengths;
  bool light = image.grey(0, y) >= 128;
  int length = 0;
  for (int x = 0; x < image.width; ++x) {
    const bool here = image.grey(x, y) >= 128;
    if (here != light) {
      lengths.push_back(length);
      length = 0;
      light = here;
    }
    ++length;
  }
  lengths.push_back(length);
  return lengths;
}

// Target row y lies within a single source row.
bool within_one_row(int source_height, int height, int y) {
  return static_cast<long>(y) * source_height / height ==
         (static_cast<long>(y + 1) * source_height - 1) / height;
}

TEST(PlacePicture, WholeFactorsOrAsLargeAsFitsCentredInDevicePixels) {
  struct Case {
    int width, height;
    ScaleMode mode;
    PicturePlace place;
  };
  const ScaleMode whole = ScaleMode::kWhole, fit = ScaleMode::kFit;
  const Case cases[] = {
      {640, 480, whole, {0, 0, 640, 480}},
      {1279, 959, whole, {319, 239, 640, 480}},
      {1280, 959, whole, {320, 239, 640, 480}},
      {1280, 960, whole, {0, 0, 1280, 960}},
      {1366, 768, whole, {363, 144, 640, 480}},
      {1920, 1080, whole, {320, 60, 1280, 960}},
      {2048, 1536, whole, {64, 48, 1920, 1440}},
      // Below one whole factor "whole" is "fit": smaller, never cut off.
      {639, 480, whole, {0, 0, 639, 479}},
      {375, 667, whole, {0, 193, 375, 281}},
      {1366, 768, fit, {171, 0, 1024, 768}},
      {1024, 768, fit, {0, 0, 1024, 768}},
      {1920, 1080, fit, {240, 0, 1440, 1080}},
      {1280, 1024, fit, {0, 32, 1280, 960}},
      {1281, 960, fit, {0, 0, 1280, 960}},
      {1320, 990, fit, {0, 0, 1320, 990}},
      {300, 1000, fit, {0, 387, 300, 225}},
      {0, 0, fit, {0, 0, 1, 1}},
      {-5, 480, whole, {0, 239, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(place_picture(c.width, c.height, c.mode), c.place)
        << c.width << "x" << c.height << " " << scale_mode_name(c.mode);
  }
}

TEST(ScaleMode, HasTheNamesOfTheCommandLine) {
  EXPECT_EQ(parse_scale_mode("whole"), ScaleMode::kWhole);
  EXPECT_EQ(parse_scale_mode("fit"), ScaleMode::kFit);
  EXPECT_EQ(parse_scale_mode("Fit"), std::nullopt);
  EXPECT_EQ(parse_scale_mode(""), std::nullopt);
  EXPECT_EQ(scale_mode_name(ScaleMode::kWhole), "whole");
  EXPECT_EQ(scale_mode_name(ScaleMode::kFit), "fit");
}

// Each channel on its own, whatever the byte order.
TEST(PictureScaler, AWholeFactorGivesExactBlocks) {
  Image source{7, 5, {}};
  for (int i = 0; i < 35; ++i)
    source.pixels.push_back(0x01000000u * static_cast<std::uint32_t>(i * 7) ^
                            0x00C3A5F0u * static_cast<std::uint32_t>(i % 3 + 1));
  for (const int k : {1, 2, 3}) {
    const Image target = scaled(source, 7 * k, 5 * k);
    for (int y = 0; y < target.height; ++y) {
      for (int x = 0; x < target.width; ++x)
        ASSERT_EQ(target.at(x, y), source.at(x / k, y / k)) << k;
    }
  }
}

TEST(PictureScaler, KeepsEveryColourOfAPlainPictureExactly) {
  for (const double factor : kFactors) {
    for (const Rgb rgb : kVgaPalette) {
      const std::uint32_t colour = pack_colour(rgb, PixelOrder::kArgb);
      const Image source{13, 9, std::vector<std::uint32_t>(13 * 9, colour)};
      const Image target = scaled_by(source, factor);
      EXPECT_TRUE(std::all_of(target.pixels.begin(), target.pixels.end(),
                              [colour](std::uint32_t p) { return p == colour; }))
          << factor;
    }
  }
}

TEST(PictureScaler, IsTheAreaMeanWithinOneLevel) {
  const Image source = letters("RANDOM fill, 1/3");
  for (const double factor : kFactors) {
    const Image target = scaled_by(source, factor);
    for (int y = 0; y < target.height; ++y) {
      for (int x = 0; x < target.width; ++x) {
        ASSERT_NEAR(target.grey(x, y), area_mean(source, target.width, target.height, x, y), 1.0)
            << factor << " at " << x << "," << y;
      }
    }
  }
}

// A line one pixel wide at each position along the axis: it always shows,
// at least half as bright as its share of a target pixel; it spreads over
// floor(f) or ceil(f) target pixels at half brightness or more (over one or
// two lit ones below 1x); and it keeps its amount of light.
TEST(PictureScaler, NoLineIsLostAndAllLinesHaveOneWidthWithinOnePixel) {
  constexpr int kLength = 24;
  for (const double factor : kFactors) {
    for (const bool vertical : {true, false}) {
      for (int at = 0; at < kLength; ++at) {
        const Image source = make(vertical ? kLength : 3, vertical ? 3 : kLength,
                                  [&](int x, int y) { return (vertical ? x : y) == at ? 255 : 0; });
        const Image target = scaled_by(source, factor);
        std::vector<int> profile;
        const int n = vertical ? target.width : target.height;
        for (int i = 0; i < n; ++i)
          profile.push_back(vertical ? target.grey(i, 1) : target.grey(1, i));
        const std::string what =
            std::to_string(factor) + (vertical ? " column " : " row ") + std::to_string(at);
        const double scale = static_cast<double>(n) / kLength;
        const int peak = *std::max_element(profile.begin(), profile.end());
        EXPECT_GE(peak, 255 * std::min(1.0, scale) / 2 - 1) << what;
        const auto lit = std::count_if(profile.begin(), profile.end(), [](int v) { return v > 0; });
        const auto bright =
            std::count_if(profile.begin(), profile.end(), [](int v) { return v >= 128; });
        if (scale < 1) {
          EXPECT_TRUE(lit == 1 || lit == 2) << what << ": " << lit << " lit";
        } else {
          EXPECT_GE(bright, static_cast<long>(std::floor(scale))) << what;
          EXPECT_LE(bright, static_cast<long>(std::ceil(scale))) << what;
        }
        double light = 0;
        for (const int v : profile) light += v;
        EXPECT_NEAR(light / 255, scale, 0.01 * n) << what;
      }
    }
  }
}

// Below 1x every target pixel mixes both colours of a 1-pixel
// checkerboard, as no pixel is dropped; above it, along any target row
// within one source row, the squares stay as many as in the source, each
// within one pixel of the others' width, and whole factors keep it exact.
TEST(PictureScaler, KeepsEverySquareOfAOnePixelCheckerboard) {
  const Image source = make(40, 30, [](int x, int y) { return (x + y) % 2 == 0 ? 255 : 0; });
  for (const double factor : kFactors) {
    const Image target = scaled_by(source, factor);
    long sum = 0;
    for (const std::uint32_t p : target.pixels) sum += p & 0xFF;
    EXPECT_NEAR(static_cast<double>(sum) / static_cast<double>(target.pixels.size()), 127.5, 1.0)
        << factor;
    if (factor < 1) {
      for (const std::uint32_t p : target.pixels) {
        ASSERT_TRUE((p & 0xFF) != 0 && (p & 0xFF) != 255) << factor;
      }
      continue;
    }
    int rows = 0;
    for (int y = 0; y < target.height; ++y) {
      if (!within_one_row(source.height, target.height, y)) continue;
      ++rows;
      const std::vector<int> lengths = runs(target, y);
      ASSERT_EQ(lengths.size(), 40u) << factor << " row " << y;
      const auto [shortest, longest] = std::minmax_element(lengths.begin(), lengths.end());
      EXPECT_LE(*longest - *shortest, 1) << factor << " row " << y;
      EXPECT_GE(*shortest, static_cast<int>(factor)) << factor << " row " << y;
    }
    EXPECT_GT(rows, 0) << factor;
  }
}

// Each lit pixel of the letters lights a target pixel over it by at least
// its own share, a quarter of its light at 1x and above and (f/2)^2 below
// (where a dropped row or column would leave none); and the strokes one
// source pixel wide come out within one target pixel of each other's width,
// along the target rows within one source row.
TEST(PictureScaler, KeepsEveryStrokeOfARowOfLetters) {
  const Image source = letters("RANDOM fill of a space. (1/3) -> Key...");
  for (const double factor : kFactors) {
    const Image target = scaled_by(source, factor);
    const double scale = static_cast<double>(target.width) / source.width;
    const double share = std::pow(std::min(1.0, scale) / 2, 2);
    for (int sy = 0; sy < source.height; ++sy) {
      for (int sx = 0; sx < source.width; ++sx) {
        if (source.grey(sx, sy) == 0) continue;
        int peak = 0;
        for (int y = static_cast<int>(sy * scale);
             y < std::ceil((sy + 1) * scale) && y < target.height; ++y) {
          for (int x = static_cast<int>(sx * scale);
               x < std::ceil((sx + 1) * scale) && x < target.width; ++x) {
            peak = std::max(peak, target.grey(x, y));
          }
        }
        EXPECT_GE(peak, 255 * share - 1)
            << factor << ": the pixel at " << sx << "," << sy << " is lost";
      }
    }
    if (scale < 1) continue;
    std::vector<int> widths;  // of the strokes one source pixel wide
    for (int y = 0; y < target.height; ++y) {
      if (!within_one_row(source.height, target.height, y)) continue;
      const int sy = static_cast<int>(static_cast<long>(y) * source.height / target.height);
      int x = 0;
      for (const int length : runs(target, y)) {
        const bool light = target.grey(x, y) >= 128;
        const int sx = static_cast<int>((x + length / 2.0) / scale);
        const bool thin = sx > 0 && sx + 1 < source.width && source.grey(sx, sy) == 255 &&
                          source.grey(sx - 1, sy) == 0 && source.grey(sx + 1, sy) == 0;
        if (light && thin) widths.push_back(length);
        x += length;
      }
    }
    ASSERT_FALSE(widths.empty()) << factor;
    const auto [thinnest, widest] = std::minmax_element(widths.begin(), widths.end());
    EXPECT_LE(*widest - *thinnest, 1) << factor;
  }
}

}  // namespace
}  // namespace spredix
