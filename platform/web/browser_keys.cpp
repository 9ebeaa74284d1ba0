// SPDX-License-Identifier: MIT
#include "platform/web/browser_keys.h"

#include <cstdint>

#include "formats/cp437.h"

namespace spredix {

namespace {

std::optional<std::uint8_t> named_character(std::string_view key) {
  if (key == "Enter") return ascii::kEnter;
  if (key == "Backspace") return ascii::kBackspace;
  if (key == "Tab") return ascii::kTab;
  if (key == "Escape") return ascii::kEsc;
  return std::nullopt;
}

std::optional<std::uint8_t> named_scan_code(std::string_view key) {
  if (key == "ArrowUp") return scan::kUp;
  if (key == "ArrowDown") return scan::kDown;
  if (key == "ArrowLeft") return scan::kLeft;
  if (key == "ArrowRight") return scan::kRight;
  if (key == "Home") return scan::kHome;
  if (key == "End") return scan::kEnd;
  if (key == "PageUp") return scan::kPgUp;
  if (key == "PageDown") return scan::kPgDn;
  if (key == "Insert") return scan::kIns;
  if (key == "Delete") return scan::kDel;
  return std::nullopt;
}

// 1 to 12 for "F1" to "F12".
std::optional<int> function_key_number(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return std::nullopt;
  int n = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 12) return std::nullopt;
  return n;
}

// A key the program reads, which the browser does not also act on.
BrowserKeyAction typed(KeyEvent key) { return {key, true, std::nullopt}; }

}  // namespace

std::optional<Modifier> browser_modifier(std::string_view key) {
  if (key == "Shift") return Modifier::kShift;
  if (key == "Control") return Modifier::kCtrl;
  if (key == "Alt" || key == "AltGraph") return Modifier::kAlt;
  return std::nullopt;
}

// KeyboardEvent.key gives the character as the keyboard layout makes it,
// or the name of a key without one. Chords with Ctrl, Alt or Meta belong
// to the browser (Ctrl+R, Alt+Left...), except the program's own: Ctrl+C,
// Ctrl+Pause and Ctrl+ScrollLock break, Ctrl+NumLock pauses, and Ctrl+Alt
// with a character is AltGr on some systems.
BrowserKeyAction map_browser_key(const BrowserKey& event) {
  const std::string_view key = event.key;
  const bool ctrl = event.ctrl;
  const bool alt = event.alt;
  const bool meta = event.meta;

  if (const std::optional<Modifier> modifier = browser_modifier(key)) {
    // Alt alone would move the focus to the browser's menu bar.
    return {std::nullopt, key == "Alt", modifier};
  }
  // Ctrl+Pause arrives as "Cancel" on some systems.
  if (key == "Cancel") return typed(KeyEvent::ctrl_break());
  if (key == "Pause") return typed(ctrl ? KeyEvent::ctrl_break() : KeyEvent::pause());
  if (key == "ScrollLock") {
    return ctrl ? typed(KeyEvent::ctrl_break()) : BrowserKeyAction{};
  }
  if (key == "NumLock") return ctrl ? typed(KeyEvent::pause()) : BrowserKeyAction{};
  if (ctrl && !alt && !meta && (key == "c" || key == "C")) return typed(KeyEvent::ctrl_break());
  if (meta) return {};

  if (const std::optional<int> f = function_key_number(key)) {
    if (ctrl || alt) return {};
    // F5 reloads, F11 goes full screen, F12 opens the developer tools: the
    // program sees them, and the browser still does its part.
    const bool browser_key = *f == 5 || *f == 11 || *f == 12;
    return {function_key(*f), !browser_key, std::nullopt};
  }
  if (const std::optional<std::uint8_t> c = named_character(key)) {
    if (ctrl || alt) return {};
    return typed(KeyEvent::character(*c));
  }
  if (const std::optional<std::uint8_t> s = named_scan_code(key)) {
    if (ctrl || alt) return {};
    return typed(KeyEvent::extended(*s));
  }
  if (ctrl != alt) return {};
  std::size_t pos = 0;
  const std::optional<char32_t> c = next_utf8(key, pos);
  if (!c || pos != key.size()) return {};  // a named key: "Dead", "CapsLock", "Unidentified"...
  if (const std::optional<std::uint8_t> b = unicode_to_cp437(*c)) {
    return typed(KeyEvent::character(*b));
  }
  return {};
}

}  // namespace spredix
