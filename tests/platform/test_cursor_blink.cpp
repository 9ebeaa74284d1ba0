// SPDX-License-Identifier: MIT
#include "platform/common/cursor_blink.h"

#include <gtest/gtest.h>

namespace spredix {
namespace {

constexpr double kHalf = CursorBlink::kHalfPeriod;

TEST(CursorBlink, OnFirstThenOffForEqualHalves) {
  const CursorBlink blink(10.0);
  struct Case {
    double at;
    bool on;
  };
  const Case cases[] = {
      {10.0, true},
      {10.0 + kHalf / 2, true},
      {10.0 + kHalf, false},
      {10.0 + 1.5 * kHalf, false},
      {10.0 + 2 * kHalf, true},
      {10.0 + 7 * kHalf, false},
      {9.0, true},  // before the start: on
  };
  for (const Case& c : cases) EXPECT_EQ(blink.on(c.at), c.on) << "at " << c.at;
}

TEST(CursorBlink, NextChangeIsTheNextHalfPeriodBoundary) {
  const CursorBlink blink(10.0);
  EXPECT_DOUBLE_EQ(blink.next_change(10.0), 10.0 + kHalf);
  EXPECT_DOUBLE_EQ(blink.next_change(10.0 + kHalf / 2), 10.0 + kHalf);
  EXPECT_DOUBLE_EQ(blink.next_change(10.0 + kHalf),
                   10.0 + 2 * kHalf);  // at a change: the one after
  EXPECT_DOUBLE_EQ(blink.next_change(9.0), 10.0 + kHalf);
}

// Just before the next change the phase is still the old one; at it, the
// other: a backend that wakes at next_change() sees the change.
TEST(CursorBlink, PhaseFlipsExactlyAtNextChange) {
  const CursorBlink blink(3.3);
  for (double t = 3.3; t < 6.0; t = blink.next_change(t)) {
    const double change = blink.next_change(t);
    EXPECT_EQ(blink.on(t), blink.on(change - 1e-6)) << t;
    EXPECT_NE(blink.on(t), blink.on(change)) << t;
  }
}

}  // namespace
}  // namespace spredix
