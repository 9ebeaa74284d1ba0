// SPDX-License-Identifier: MIT
#include "platform/common/modifier_tracker.h"

namespace spredix {

// A second modifier makes a chord (Ctrl+Shift...): neither counts.
void ModifierTracker::down(Modifier modifier) {
  if ((held_ & bit(modifier)) != 0) return;
  if (held_ == 0) {
    alone_ = modifier;
  } else {
    alone_.reset();
  }
  held_ |= bit(modifier);
}

bool ModifierTracker::up(Modifier modifier) {
  const bool counts = (held_ & bit(modifier)) != 0 && alone_ == modifier;
  held_ &= static_cast<std::uint8_t>(~bit(modifier));
  if (alone_ == modifier) alone_.reset();
  return counts;
}

void ModifierTracker::focus_lost() {
  held_ = 0;
  alone_.reset();
}

}  // namespace spredix
