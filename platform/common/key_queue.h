// SPDX-License-Identifier: MIT
// The keys a backend has taken from its window or page, in the order
// typed, with the rule for Shift, Ctrl or Alt alone (ModifierTracker): a
// backend says what each key press and release is, and hands the queue
// over at its next pump.
#pragma once

#include <optional>
#include <vector>

#include "formats/keys.h"
#include "platform/common/modifier_tracker.h"

namespace spredix {

class KeyQueue {
 public:
  // A key went down: `key` is what the program reads, if anything;
  // `modifier` says that the key is Shift, Ctrl or Alt. Returns the key
  // queued, if any.
  std::optional<KeyEvent> down(std::optional<KeyEvent> key, std::optional<Modifier> modifier,
                               bool repeat);
  // A key went up: a modifier let go alone queues a modifier key, returned.
  std::optional<KeyEvent> up(std::optional<Modifier> modifier);
  // A key that needs no press of its own (a typed character).
  void push(const KeyEvent& key) { keys_.push_back(key); }
  // The keys go elsewhere: no modifier held now counts.
  void focus_lost() { modifiers_.focus_lost(); }

  bool empty() const { return keys_.empty(); }
  // Appends the keys queued so far to `keys`; returns how many.
  std::size_t take(std::vector<KeyEvent>& keys);

 private:
  std::vector<KeyEvent> keys_;
  ModifierTracker modifiers_;
};

}  // namespace spredix
