// SPDX-License-Identifier: MIT
// The key model shared by the keyboard buffer, the key script and every
// platform backend.
#pragma once

#include <cstdint>
#include <string>

#include "formats/ascii.h"

namespace spredix {

struct KeyEvent {
  enum class Kind : std::uint8_t {
    Character,  // code: the code page 437 byte (Enter 13, Esc 27, Backspace 8, Tab 9)
    Extended,   // code: the PC scan code of a key without a character
    Modifier,   // Shift, Ctrl or Alt alone: ends a wait_key, leaves nothing to read
    Break,      // Ctrl+Break
    Pause,      // Ctrl+NumLock
    Close,      // the window closed (or a quit request): the run ends where it is
  };
  Kind kind = Kind::Character;
  std::uint8_t code = 0;

  static KeyEvent character(std::uint8_t c) { return {Kind::Character, c}; }
  static KeyEvent extended(std::uint8_t scan) { return {Kind::Extended, scan}; }
  static KeyEvent modifier() { return {Kind::Modifier, 0}; }
  static KeyEvent ctrl_break() { return {Kind::Break, 0}; }
  static KeyEvent pause() { return {Kind::Pause, 0}; }
  static KeyEvent close() { return {Kind::Close, 0}; }

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// What read_key returns for a buffered key: 1 character, or NUL + scan code.
std::string key_text(const KeyEvent& key);

// The extended key F1 to F12 (n from 1 to 12).
KeyEvent function_key(int n);

// PC scan codes of the extended keys.
namespace scan {
inline constexpr std::uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                              kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53,
                              kF1 = 0x3B, kF10 = 0x44, kF11 = 0x85, kF12 = 0x86;
}  // namespace scan

}  // namespace spredix
