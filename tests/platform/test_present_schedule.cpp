// SPDX-License-Identifier: MIT
#include "platform/common/present_schedule.h"

#include <gtest/gtest.h>

#include <cmath>

#include "services/screen.h"

namespace spredix {
namespace {

constexpr double kPeriod = 1.0 / 64;  // exact in binary, as the times below
constexpr double kHalf = CursorBlink::kHalfPeriod;

class PresentScheduleTest : public ::testing::Test {
 protected:
  PresentScheduleTest() {
    screen.open();
    schedule.set_period(kPeriod);
    schedule.attach(screen);
  }
  void draw() { screen.fill_box(1, 1, 2, 2); }

  Screen screen;
  PresentSchedule schedule;
};

TEST(PresentScheduleAlone, WantsNothingBeforeAScreenIsAttached) {
  PresentSchedule schedule;
  schedule.show_text_cursor(TextCursor{}, 0);
  EXPECT_FALSE(schedule.pending(0));
  EXPECT_FALSE(schedule.due(0));
  EXPECT_FALSE(schedule.picture_pending());
}

TEST_F(PresentScheduleTest, UploadsThePictureOnlyWhenItChanged) {
  ASSERT_TRUE(schedule.due(0));
  EXPECT_TRUE(schedule.present(0).upload);
  EXPECT_FALSE(schedule.pending(1));
  EXPECT_TRUE(std::isinf(schedule.next_wake(1)));

  draw();
  EXPECT_TRUE(schedule.picture_pending());
  EXPECT_FALSE(schedule.due(kPeriod / 2)) << "one present a display frame";
  EXPECT_EQ(schedule.next_wake(kPeriod / 2), kPeriod);
  ASSERT_TRUE(schedule.due(kPeriod));
  EXPECT_TRUE(schedule.present(kPeriod).upload);

  // A redraw presents the same picture again, without an upload.
  schedule.redraw(2);
  EXPECT_FALSE(schedule.present(2 * kPeriod).upload);
  EXPECT_TRUE(schedule.due(3 * kPeriod));
  EXPECT_FALSE(schedule.present(3 * kPeriod).upload);
  EXPECT_FALSE(schedule.pending(4 * kPeriod));

  // A backend that lost its copy sends the picture again.
  schedule.reupload();
  EXPECT_TRUE(schedule.present(5 * kPeriod).upload);
}

// The cursor shows at once, then goes off and on every half period; each
// change is a present of its own without an upload, and the picture counts
// as shown all the while.
TEST_F(PresentScheduleTest, PresentsEachBlinkOfTheCursor) {
  schedule.present(0);
  const TextCursor cursor{12, 18, 11};
  schedule.show_text_cursor(cursor, 1.0);
  EXPECT_FALSE(schedule.picture_pending());
  ASSERT_TRUE(schedule.due(1.0));
  PresentFrame frame = schedule.present(1.0);
  EXPECT_FALSE(frame.upload);
  ASSERT_TRUE(frame.cursor);
  EXPECT_EQ(schedule.next_wake(1.0), 1.0 + kHalf) << "asleep until the blink";

  EXPECT_FALSE(schedule.pending(1.0 + kHalf / 2));
  ASSERT_TRUE(schedule.due(1.0 + kHalf));
  EXPECT_FALSE(schedule.present(1.0 + kHalf).cursor);
  ASSERT_TRUE(schedule.due(1.0 + 2 * kHalf));
  EXPECT_TRUE(schedule.present(1.0 + 2 * kHalf).cursor);

  // Gone: one present without it, then nothing more to wake for.
  schedule.show_text_cursor(std::nullopt, 1.6);
  ASSERT_TRUE(schedule.due(1.6));
  EXPECT_FALSE(schedule.present(1.6).cursor);
  EXPECT_TRUE(std::isinf(schedule.next_wake(1.7)));
}

// The same cursor again keeps its phase: a prompt that asks the backend at
// every key wait does not restart the blink.
TEST_F(PresentScheduleTest, TheSameCursorAgainKeepsItsBlink) {
  const TextCursor cursor{1, 1, 15};
  schedule.show_text_cursor(cursor, 0);
  schedule.present(0);
  schedule.show_text_cursor(cursor, kHalf * 1.5);
  EXPECT_FALSE(schedule.present(kHalf * 1.5).cursor);
  schedule.show_text_cursor(TextCursor{1, 2, 15}, kHalf * 1.5);
  EXPECT_TRUE(schedule.present(kHalf * 1.6).cursor) << "a moved cursor shows at once";
}

TEST_F(PresentScheduleTest, AHiddenPictureWantsNoPresentAndNoWakeUp) {
  schedule.present(0);
  schedule.show_text_cursor(TextCursor{}, 0);
  draw();
  schedule.set_hidden(true);
  EXPECT_FALSE(schedule.pending(1));
  EXPECT_FALSE(schedule.picture_pending());
  EXPECT_TRUE(std::isinf(schedule.next_wake(1)));
  schedule.set_hidden(false);
  EXPECT_TRUE(schedule.due(1));
  EXPECT_TRUE(schedule.present(1).upload);
}

TEST(CursorBar, IsTheTwoBottomRowsOfTheCellInTheAnswersColour) {
  struct Case {
    TextCursor cursor;
    int x, y;
    Rgb colour;
  };
  const Case cases[] = {
      {{1, 1, 15}, 0, 14, {0xFF, 0xFF, 0xFF}},
      {{12, 18, 11}, 136, 190, {0x55, 0xFF, 0xFF}},
      {{30, 80, 14}, 632, 478, {0xFF, 0xFF, 0x55}},
      {{5, 3, 16 + 12}, 16, 78, {0xFF, 0x55, 0x55}},  // the colour's low four bits
  };
  for (const Case& c : cases) {
    const CursorBar bar = cursor_bar(c.cursor);
    EXPECT_EQ(bar.x, c.x) << c.cursor.row << "," << c.cursor.column;
    EXPECT_EQ(bar.y, c.y) << c.cursor.row << "," << c.cursor.column;
    EXPECT_EQ(bar.width, 8);
    EXPECT_EQ(bar.height, 2);
    EXPECT_EQ(bar.colour.r, c.colour.r);
    EXPECT_EQ(bar.colour.g, c.colour.g);
    EXPECT_EQ(bar.colour.b, c.colour.b);
  }
}

}  // namespace
}  // namespace spredix
