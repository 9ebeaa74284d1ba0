// SPDX-License-Identifier: MIT
#include "platform/common/sound_clock.h"

#include <algorithm>

namespace spredix {

void SoundClock::start(double now, double seconds) { end_ = std::max(end_, now) + seconds; }

double SoundClock::end(double now, std::optional<double> device_ahead) const {
  if (!device_ahead) return end_;
  const double earliest = end_ - kAllowance;
  if (*device_ahead <= 0) return earliest;
  return std::clamp(now + *device_ahead, earliest, end_ + kStalled);
}

}  // namespace spredix
