// SPDX-License-Identifier: MIT
// Key scripts: the keys a scripted run types, with their timing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/keys.h"

namespace spredix {

// The longest <wait S> and the longest <snap NAME>.
inline constexpr double kMaxWaitSeconds = 86400;
inline constexpr std::size_t kMaxSnapName = 64;
// <hold KEY S>: KEY pressed, then repeated as a held key repeats, every
// kHeldKeyRepeatSeconds (30 a second, a PC keyboard's fastest), for S
// seconds, at most kMaxHoldSeconds.
inline constexpr double kHeldKeyRepeatSeconds = 1.0 / 30;
inline constexpr double kMaxHoldSeconds = 120;

struct ScriptItem {
  enum class Kind { Key, Wait, Snap };
  Kind kind = Kind::Key;
  KeyEvent key;        // Kind::Key
  double seconds = 0;  // Kind::Wait
  std::string name;    // Kind::Snap
};

struct KeyScriptParse {
  std::vector<ScriptItem> items;
  std::string error;  // empty when the script is valid
};

// Printable characters (UTF-8, any character of code page 437, the blank
// included) are their own keys; <Name> tokens as --help lists them
// (<Space> is the blank, for scripts where a blank would not be seen).
KeyScriptParse parse_key_script(std::string_view text);

}  // namespace spredix
