// SPDX-License-Identifier: MIT
// When Shift, Ctrl or Alt pressed alone counts as a key (it ends a key
// wait): at its release, and only when no other key went down between its
// press and its release and the window kept the focus. So the Shift of a
// capital letter, the Alt of Alt+Enter or Alt+Tab and the Ctrl of Ctrl+C
// never also count as a key. One rule for the window and the browser.
#pragma once

#include <cstdint>
#include <optional>

namespace spredix {

enum class Modifier : std::uint8_t { kShift, kCtrl, kAlt };

class ModifierTracker {
 public:
  // A modifier went down; a repeat of one held already changes nothing.
  void down(Modifier modifier);
  // Any other key went down (whether the program takes it or not).
  void other_key() { alone_.reset(); }
  // A modifier went up; true when it counts as a key alone.
  [[nodiscard]] bool up(Modifier modifier);
  // The keys go elsewhere: nothing held now counts.
  void focus_lost();

 private:
  static std::uint8_t bit(Modifier modifier) {
    return static_cast<std::uint8_t>(1U << static_cast<unsigned>(modifier));
  }

  std::uint8_t held_ = 0;
  std::optional<Modifier> alone_;  // pressed with no key held and none pressed since
};

}  // namespace spredix
