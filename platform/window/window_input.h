// SPDX-License-Identifier: MIT
// The window's keyboard: SDL's key and text events as the program's keys,
// in the order typed.
#pragma once

#include <SDL_events.h>

#include <vector>

#include "formats/keys.h"
#include "platform/common/key_queue.h"
#include "platform/window/sdl_keys.h"

namespace spredix {

class WindowInput {
 public:
  // Takes a key press; returns the window's own command it gives, if any.
  [[nodiscard]] WindowCommand key_down(const SDL_KeyboardEvent& event);
  // A key release: Shift, Ctrl or Alt pressed alone counts then.
  void key_up(const SDL_KeyboardEvent& event);
  // The window lost the keyboard focus (also to a grab, as a window
  // manager's Alt+Tab takes it).
  void focus_lost() { keys_.focus_lost(); }
  // Takes typed text (UTF-8): each character that code page 437 has.
  void text(const char* utf8);

  bool empty() const { return keys_.empty(); }
  // Hands over the keys taken so far.
  void take(std::vector<KeyEvent>& keys) { keys_.take(keys); }

 private:
  KeyQueue keys_;
  bool drop_text_ = false;  // the text of a Ctrl or Alt chord is not a key
};

}  // namespace spredix
