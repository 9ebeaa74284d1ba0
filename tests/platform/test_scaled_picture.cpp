// SPDX-License-Identifier: MIT
#include "platform/common/scaled_picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "services/screen.h"

namespace spredix {
namespace {

using Rows = std::vector<RowRange>;

std::vector<std::uint32_t> shown(const ScaledPicture& picture) {
  const std::uint32_t* p = picture.pixels();
  return {p, p + static_cast<std::ptrdiff_t>(picture.width()) * picture.height()};
}

// The whole picture scaled anew from the screen, cursor included.
std::vector<std::uint32_t> from_scratch(const Screen& screen,
                                        const std::optional<CursorBar>& cursor, int width,
                                        int height) {
  ScaledPicture fresh(PixelOrder::kArgb);
  fresh.resize(width, height);
  fresh.update(screen, cursor);
  return shown(fresh);
}

class ScaledPictureTest : public ::testing::Test {
 protected:
  ScaledPictureTest() { screen.open(); }
  // A box over picture rows 200 to 203 (a fresh screen's world is its pixels).
  void draw_box() {
    screen.set_colour(14);
    screen.fill_box(100, 200, 110, 203);
  }
  Screen screen;
  ScaledPicture picture{PixelOrder::kArgb};
};

TEST_F(ScaledPictureTest, AtItsOwnSizeIsTheScreensPixels) {
  EXPECT_EQ(picture.update(screen, std::nullopt), (Rows{{0, 480}}));
  EXPECT_TRUE(picture.update(screen, std::nullopt).empty());
  draw_box();
  EXPECT_EQ(picture.update(screen, std::nullopt), (Rows{{200, 204}}));
  EXPECT_EQ(picture.pixels()[200 * 640 + 105], 0xFFFFFF55u);
  EXPECT_EQ(picture.pixels()[199 * 640 + 105], 0xFF000000u);
}

// Only the rows over a change are scaled again, and the picture is then
// the same as one scaled from scratch: the rows' reach is the rule's.
TEST_F(ScaledPictureTest, ScalesAgainOnlyTheRowsThatChanged) {
  for (const auto& [width, height] : {std::pair{1024, 768}, {1440, 1080}, {448, 336}}) {
    Screen fresh;
    fresh.open();
    screen = fresh;
    ScaledPicture scaled(PixelOrder::kArgb);
    scaled.resize(width, height);
    EXPECT_EQ(scaled.update(screen, std::nullopt), (Rows{{0, height}}));
    // Two changes apart: two runs of rows, each over its change.
    draw_box();
    screen.move_cursor(1, 1);
    screen.print("1", false);
    const Rows rows = scaled.update(screen, std::nullopt);
    ASSERT_EQ(rows.size(), 2u) << width;
    EXPECT_LT(rows[0].first, rows[0].end) << width;
    EXPECT_LE(rows[0].end, 16 * height / 480 + 2) << width;
    EXPECT_LE(rows[1].first, 200 * height / 480) << width;
    EXPECT_GE(rows[1].end, 204 * height / 480) << width;
    EXPECT_LT(rows[1].end - rows[1].first, 6 * height / 480 + 3) << width;
    EXPECT_EQ(shown(scaled), from_scratch(screen, std::nullopt, width, height)) << width;
    EXPECT_TRUE(scaled.update(screen, std::nullopt).empty()) << width;
  }
}

TEST_F(ScaledPictureTest, TheCursorIsScaledWithThePictureAndGoesAgain) {
  picture.resize(1024, 768);
  picture.update(screen, std::nullopt);
  const std::vector<std::uint32_t> without = shown(picture);
  const CursorBar bar = cursor_bar(TextCursor{12, 18, 11});
  const Rows rows = picture.update(screen, bar);
  EXPECT_FALSE(rows.empty());
  EXPECT_EQ(shown(picture), from_scratch(screen, bar, 1024, 768));
  // Light cyan under the middle of the underline, 1.6 target rows per picture row.
  EXPECT_EQ(picture.pixels()[static_cast<std::ptrdiff_t>(190 * 1.6 + 1) * 1024 + 140 * 16 / 10],
            0xFF55FFFFu);
  EXPECT_EQ(picture.update(screen, std::nullopt), rows);
  EXPECT_EQ(shown(picture), without);
}

TEST_F(ScaledPictureTest, ANewSizeScalesTheWholePicture) {
  draw_box();
  picture.update(screen, std::nullopt);
  picture.resize(800, 600);
  EXPECT_EQ(picture.update(screen, std::nullopt), (Rows{{0, 600}}));
  EXPECT_EQ(shown(picture), from_scratch(screen, std::nullopt, 800, 600));
  picture.resize(640, 480);
  EXPECT_EQ(picture.update(screen, std::nullopt), (Rows{{0, 480}}));
}

}  // namespace
}  // namespace spredix
