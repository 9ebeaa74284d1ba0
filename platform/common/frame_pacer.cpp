// SPDX-License-Identifier: MIT
#include "platform/common/frame_pacer.h"

#include <algorithm>

namespace spredix {

// A redraw count, raised by redraw() to the largest request rather than summed, and run down by
// presented(), which also stamps the time due() measures from.
void FramePacer::redraw(int frames) { redraws_ = std::max(redraws_, frames); }

bool FramePacer::due(double now, bool changed) const {
  return wanted(changed) && now - last_ >= period_;
}

void FramePacer::presented(double now) {
  last_ = now;
  if (redraws_ > 0) --redraws_;
}

}  // namespace spredix
