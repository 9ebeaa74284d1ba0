// SPDX-License-Identifier: MIT
#include "services/key_buffer.h"

namespace spredix {

bool KeyBuffer::push(const KeyEvent& key) {
  if (keys_.size() >= kCapacity) return false;
  keys_.push_back(key);
  return true;
}

std::optional<KeyEvent> KeyBuffer::pop() {
  if (keys_.empty()) return std::nullopt;
  KeyEvent k = keys_.front();
  keys_.pop_front();
  return k;
}

}  // namespace spredix
