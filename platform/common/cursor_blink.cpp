// SPDX-License-Identifier: MIT
#include "platform/common/cursor_blink.h"

#include <cmath>

namespace spredix {

long long CursorBlink::half_periods(double now) const {
  // Before start_ the count stays 0, so the cursor shows.
  if (now <= start_) return 0;
  return static_cast<long long>(std::floor((now - start_) / kHalfPeriod));
}

// Even counts are on: 0.3 s after start_ gives floor(1.2) = 1, so off.
bool CursorBlink::on(double now) const { return half_periods(now) % 2 == 0; }

double CursorBlink::next_change(double now) const {
  return start_ + static_cast<double>(half_periods(now) + 1) * kHalfPeriod;
}

}  // namespace spredix
