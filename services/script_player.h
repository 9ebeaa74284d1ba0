// SPDX-License-Identifier: MIT
// The timing of a key script: which key comes next, when it is due, and the
// snapshots to take before it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/key_script.h"
#include "formats/keys.h"

namespace spredix {

// Plays a key script. A key after <wait S> is due S seconds after the
// previous key was typed (the first key: after time 0); a key without a wait
// is due whenever the program next waits for a key, which the caller knows.
// The snaps before a key are taken just before it is typed, or earlier when
// the caller asks at a key wait; snaps at the end of the script are taken at
// the first key wait after the last key.
class ScriptPlayer {
 public:
  using OnSnapshot = std::function<void(const std::string&)>;

  ScriptPlayer(const std::vector<ScriptItem>& items, OnSnapshot on_snapshot);

  // A key is left to type.
  bool has_key() const { return pos_ < plan_.size() && plan_[pos_].key.has_value(); }

  // When the next key is due; none when it waits for a key wait. Only
  // while has_key().
  std::optional<double> next_due() const;

  // Takes the snapshots before the next key and returns that key, typed at
  // `when`, which the next <wait S> counts from. Only while has_key().
  KeyEvent type_next(double when);

  // Types, oldest first, every key whose <wait S> has run out by now(): the
  // clock is read again before each key, as it runs on while keys are typed.
  template <typename Clock, typename OnKey>
  void type_due(Clock&& now, OnKey&& on_key) {
    while (has_key()) {
      const std::optional<double> due = next_due();
      if (!due || *due > now()) return;
      on_key(type_next(*due));
    }
  }

  // Takes the snapshots planned before the next key (or at the end of the
  // script), each once.
  void take_snapshots();

 private:
  struct PlannedKey {
    std::vector<std::string> snaps;  // taken when the program next waits
    std::optional<double> delay;     // <wait S> before the key
    std::optional<KeyEvent> key;     // none for snaps at the end of a script
  };

  OnSnapshot on_snapshot_;
  std::vector<PlannedKey> plan_;
  std::size_t pos_ = 0;
  double last_key_time_ = 0;
};

}  // namespace spredix
