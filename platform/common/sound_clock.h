// SPDX-License-Identifier: MIT
// When the sound a backend has started will have ended. The clock counts
// each tune's length from its start, after what is already playing; a
// sound device, where one plays the tunes, times their end, but within
// limits of the clock: never much earlier (a device running fast), and
// never much later (a device that stalls), so that tunes keep their length
// whatever the device does.
#pragma once

#include <optional>

namespace spredix {

class SoundClock {
 public:
  static constexpr double kAllowance = 0.03;  // how much earlier than its clock a tune may end
  static constexpr double kStalled = 0.5;     // how much later; sound further behind is given up

  // Sound lasting `seconds` starts at now, or after what is playing.
  void start(double now, double seconds);
  // device_ahead: the seconds of sound the device has still to play;
  // nullopt when no device plays the sound (the clock alone times it).
  double end(double now, std::optional<double> device_ahead) const;
  // Sound still queued now is stuck behind the clock: the device may drop it.
  bool stalled(double now) const { return now > end_ + kStalled; }

 private:
  double end_ = 0;
};

}  // namespace spredix
