// SPDX-License-Identifier: MIT
// The keys typed and not yet read.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "formats/keys.h"

namespace spredix {

// The keys typed and not yet read, oldest first. Holds at most kCapacity
// keys; a key typed into a full buffer is dropped.
class KeyBuffer {
 public:
  static constexpr std::size_t kCapacity = 1024;
  bool push(const KeyEvent& key);
  std::optional<KeyEvent> pop();
  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }
  void clear() { keys_.clear(); }

 private:
  std::deque<KeyEvent> keys_;
};

}  // namespace spredix
