// SPDX-License-Identifier: MIT
#include "platform/common/sound_clock.h"

#include <gtest/gtest.h>

namespace spredix {
namespace {

TEST(SoundClock, TunesFollowEachOtherOrStartNow) {
  SoundClock clock;
  clock.start(1.0, 0.5);
  EXPECT_DOUBLE_EQ(clock.end(1.0, std::nullopt), 1.5);
  clock.start(1.2, 0.5);  // queued after the first
  EXPECT_DOUBLE_EQ(clock.end(1.2, std::nullopt), 2.0);
  clock.start(3.0, 0.25);  // after a silence
  EXPECT_DOUBLE_EQ(clock.end(3.0, std::nullopt), 3.25);
}

// A tune of 1 s started at 0: the device's word, within the clock's limits.
TEST(SoundClock, DeviceTimesTheEndWithinTheClocksLimits) {
  struct Case {
    double now, ahead, end;
  } const cases[] = {
      {0.5, 0.5, 1.0},                           // in step with the clock
      {0.5, 0.48, 0.98},                         // a little fast
      {0.5, 0.1, 1.0 - SoundClock::kAllowance},  // much too fast
      {0.5, 0.8, 1.3},                           // behind
      {1.2, 2.0, 1.0 + SoundClock::kStalled},    // far behind
      {0.2, 0.0, 1.0 - SoundClock::kAllowance},  // played out early
      {1.2, 0.0, 1.0 - SoundClock::kAllowance},  // played out: over, however late it is asked
  };
  for (const Case& c : cases) {
    SoundClock clock;
    clock.start(0, 1.0);
    EXPECT_DOUBLE_EQ(clock.end(c.now, c.ahead), c.end) << "now " << c.now << ", ahead " << c.ahead;
  }
}

TEST(SoundClock, StalledOnlyWellPastTheClocksEnd) {
  SoundClock clock;
  clock.start(0, 1.0);
  EXPECT_FALSE(clock.stalled(1.0));
  EXPECT_FALSE(clock.stalled(1.0 + SoundClock::kStalled));
  EXPECT_TRUE(clock.stalled(1.0 + SoundClock::kStalled + 0.001));
}

}  // namespace
}  // namespace spredix
