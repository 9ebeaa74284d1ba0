// SPDX-License-Identifier: MIT
// When a backend presents the picture: at most once per display frame, and
// only when the picture changed or a redraw was asked for (after a resize,
// an exposure...), however often the program draws.
#pragma once

namespace spredix {

class FramePacer {
 public:
  static constexpr double kDefaultPeriod = 1.0 / 60;

  explicit FramePacer(double period = kDefaultPeriod) : period_(period) {}

  double period() const { return period_; }
  void set_period(double seconds) { period_ = seconds; }

  // Asks for at least `frames` more presents, changed picture or not.
  void redraw(int frames = 1);
  // A present is wanted: the picture changed since the last, or a redraw
  // is asked for.
  bool wanted(bool changed) const { return changed || redraws_ > 0; }
  // Wanted, and a display frame has passed since the last present.
  bool due(double now, bool changed) const;
  // When the next present may be.
  double next_frame() const { return last_ + period_; }
  void presented(double now);

 private:
  double period_;
  double last_ = -1e9;  // long ago: the first present is due at once
  int redraws_ = 0;
};

}  // namespace spredix
