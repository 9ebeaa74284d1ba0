// SPDX-License-Identifier: MIT
// What a key press in the window means to the program: SDL's key event,
// reduced to its scancode, key code, modifiers and repeat flag, as the
// program's key.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>

#include "formats/keys.h"
#include "platform/common/modifier_tracker.h"

namespace spredix {

// The window's own keys, which never reach the program.
enum class WindowCommand : std::uint8_t {
  kNone,
  kFullScreen,  // F11 or Alt+Enter: full screen on and off
  kScale,       // F10: the picture "fit" or "whole"
};

struct SdlKeyAction {
  std::optional<KeyEvent> key;       // what the program reads, if anything
  std::optional<Modifier> modifier;  // Shift, Ctrl or Alt: it counts at its release, if alone
  WindowCommand command = WindowCommand::kNone;
  bool drop_text = false;  // the text SDL sends after it belongs to a Ctrl or Alt chord
};

// Characters come from SDL's text events; this maps the keys that have
// none (Enter, arrows, F1...), the modifiers, the break and pause chords
// and the window's own keys (held down, they act once).
SdlKeyAction map_sdl_key(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers, bool repeat);

// Which modifier the key is, if it is one.
std::optional<Modifier> sdl_modifier(SDL_Scancode scancode);

}  // namespace spredix
