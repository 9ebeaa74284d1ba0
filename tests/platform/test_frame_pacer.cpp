// SPDX-License-Identifier: MIT
#include "platform/common/frame_pacer.h"

#include <gtest/gtest.h>

namespace spredix {
namespace {

// Tests when a picture may be presented, with the time in seconds passed in by the tests, so
// nothing waits on a real clock. The cycle is to ask due() with the time and whether the picture
// changed, present, then report it with presented(). That call starts the wait of one period and
// uses up one requested redraw.
constexpr double kPeriod = 1.0 / 64;  // exact in binary, as the steps below

TEST(FramePacer, FirstChangedPictureIsDueAtOnce) {
  const FramePacer pacer(kPeriod);
  EXPECT_TRUE(pacer.due(0, true));
  EXPECT_FALSE(pacer.due(0, false));
  EXPECT_FALSE(pacer.wanted(false));
}

TEST(FramePacer, NextPresentWaitsOneDisplayFrame) {
  FramePacer pacer(kPeriod);
  pacer.presented(1.0);
  EXPECT_DOUBLE_EQ(pacer.next_frame(), 1.0 + kPeriod);
  EXPECT_TRUE(pacer.wanted(true));
  EXPECT_FALSE(pacer.due(1.0 + kPeriod / 2, true));
  EXPECT_TRUE(pacer.due(1.0 + kPeriod, true));
  EXPECT_FALSE(pacer.due(5.0, false));  // nothing changed
}

// A program that draws about every millisecond gets one present a
// display frame.
TEST(FramePacer, AtMostOnePresentPerFrameHoweverOftenThePictureChanges) {
  FramePacer pacer(kPeriod);
  int presents = 0;
  // Steps are 1/1024 s and the period is 16 of them, so steps 0, 16, 32 and so on to 1024 are due:
  // 1024 / 16 + 1 = 65.
  for (int step = 0; step <= 1024; ++step) {
    const double now = step / 1024.0;
    if (pacer.due(now, true)) {
      pacer.presented(now);
      ++presents;
    }
  }
  EXPECT_EQ(presents, 65);  // at 0, 1/64, ... 1
}

TEST(FramePacer, RedrawsPresentAnUnchangedPictureOncePerFrame) {
  FramePacer pacer(kPeriod);
  pacer.redraw(3);
  pacer.redraw(1);  // a smaller request does not cut the larger one
  int presents = 0;
  for (int frame = 0; frame < 10; ++frame) {
    const double now = frame * kPeriod;
    // The picture never changes here, so the requests alone make it due: frames 0, 1 and 2 use up
    // the three, and frames 3 to 9 present nothing.
    if (pacer.due(now, false)) {
      pacer.presented(now);
      ++presents;
    }
  }
  EXPECT_EQ(presents, 3);
  EXPECT_FALSE(pacer.wanted(false));
}

TEST(FramePacer, APresentOfAChangedPictureCountsAsARedraw) {
  FramePacer pacer(kPeriod);
  pacer.redraw(1);
  pacer.presented(0);
  EXPECT_FALSE(pacer.wanted(false));
}

TEST(FramePacer, PeriodFollowsTheDisplay) {
  FramePacer pacer;
  EXPECT_DOUBLE_EQ(pacer.period(), FramePacer::kDefaultPeriod);
  pacer.set_period(0.125);
  pacer.presented(0);
  EXPECT_FALSE(pacer.due(0.124, true));
  EXPECT_TRUE(pacer.due(0.125, true));
  EXPECT_DOUBLE_EQ(pacer.next_frame(), 0.125);
}

}  // namespace
}  // namespace spredix
