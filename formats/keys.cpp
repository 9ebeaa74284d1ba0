// SPDX-License-Identifier: MIT
#include "formats/keys.h"

namespace spredix {

// Gives the text a key event is read as, empty for kinds without a code, and builds function key
// events.
std::string key_text(const KeyEvent& key) {
  switch (key.kind) {
    case KeyEvent::Kind::Character: return std::string(1, static_cast<char>(key.code));
    case KeyEvent::Kind::Extended: return std::string{'\0', static_cast<char>(key.code)};
    case KeyEvent::Kind::Modifier:
    case KeyEvent::Kind::Break:
    case KeyEvent::Kind::Pause:
    case KeyEvent::Kind::Close: break;
  }
  return {};
}

KeyEvent function_key(int n) {
  if (n == 11) return KeyEvent::extended(scan::kF11);
  if (n == 12) return KeyEvent::extended(scan::kF12);
  // F1 to F10 are consecutive: n = 10 gives 0x3B + 9 = 0x44.
  return KeyEvent::extended(static_cast<std::uint8_t>(scan::kF1 + (n - 1)));
}

}  // namespace spredix
