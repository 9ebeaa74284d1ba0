// SPDX-License-Identifier: MIT
// The blink of the text cursor: on for a half period, off for the next,
// counted from the moment the cursor was put where it is, so that it shows
// at once after each key typed.
#pragma once

namespace spredix {

class CursorBlink {
 public:
  static constexpr double kHalfPeriod = 0.25;  // seconds on, then as many off

  CursorBlink() = default;
  explicit CursorBlink(double start) : start_(start) {}

  bool on(double now) const;
  // The first moment after `now` at which on() changes.
  double next_change(double now) const;

 private:
  long long half_periods(double now) const;
  double start_ = 0;
};

}  // namespace spredix
