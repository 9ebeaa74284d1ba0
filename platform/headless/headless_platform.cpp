// SPDX-License-Identifier: MIT
#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <cmath>

namespace spredix {

void HeadlessPlatform::wait_until(double deadline) {
  // Nothing can arrive while the clock stands still, so a wait without end
  // would never return; the services never ask for one.
  if (std::isfinite(deadline)) clock_ = std::max(clock_, deadline);
}

void HeadlessPlatform::play_samples(const std::vector<std::int16_t>&, double seconds) {
  sound_end_ = std::max(sound_end_, clock_) + seconds;
}

}  // namespace spredix
