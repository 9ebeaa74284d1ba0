// SPDX-License-Identifier: MIT
#include "platform/common/key_queue.h"

namespace spredix {

// Queues ordinary keys at their press and lone modifiers at their release: down() reports presses
// to the tracker, up() asks it whether the modifier was alone, and take() hands the keys over and
// empties the queue.
std::optional<KeyEvent> KeyQueue::down(std::optional<KeyEvent> key,
                                       std::optional<Modifier> modifier, bool repeat) {
  if (modifier) {
    // After focus_lost() a repeat from a key still held would otherwise pass for a fresh press.
    if (!repeat) modifiers_.down(*modifier);
  } else {
    modifiers_.other_key();
  }
  if (key) keys_.push_back(*key);
  return key;
}

std::optional<KeyEvent> KeyQueue::up(std::optional<Modifier> modifier) {
  if (!modifier || !modifiers_.up(*modifier)) return std::nullopt;
  keys_.push_back(KeyEvent::modifier());
  return KeyEvent::modifier();
}

std::size_t KeyQueue::take(std::vector<KeyEvent>& keys) {
  const std::size_t count = keys_.size();
  keys.insert(keys.end(), keys_.begin(), keys_.end());
  keys_.clear();
  return count;
}

}  // namespace spredix
