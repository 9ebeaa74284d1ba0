// SPDX-License-Identifier: MIT
#include "platform/web/web_input.h"

#include <optional>

#include "platform/web/browser_keys.h"
#include "platform/web/web_js.h"

namespace spredix {

// Turns the window's key events into queued program keys. The static callbacks get this as their
// user data and cast it back to reach the members, so the object must stay at its address from
// open until close. Presses and releases both pass through keys_, and a key that comes out is
// announced, which wakes a sleeping program.
void WebInput::open() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &on_key_down);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &on_key_up);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &on_blur);
  open_ = true;
}

void WebInput::close() {
  // The destructor calls this too. Callbacks belong to the window, not to this object, so an
  // object that never opened must not clear them.
  if (!open_) return;
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  open_ = false;
}

EM_BOOL WebInput::on_key_down(int, const EmscriptenKeyboardEvent* event, void* self) {
  return static_cast<WebInput*>(self)->key_down(*event) ? EM_TRUE : EM_FALSE;
}

EM_BOOL WebInput::on_key_up(int, const EmscriptenKeyboardEvent* event, void* self) {
  static_cast<WebInput*>(self)->key_up(*event);
  return EM_FALSE;
}

// The page (or the browser's own window) has the keys now.
EM_BOOL WebInput::on_blur(int, const EmscriptenFocusEvent*, void* self) {
  static_cast<WebInput*>(self)->keys_.focus_lost();
  return EM_FALSE;
}

bool WebInput::key_down(const EmscriptenKeyboardEvent& event) {
  const BrowserKeyAction action = map_browser_key(BrowserKey{
      event.key, event.ctrlKey != 0, event.altKey != 0, event.metaKey != 0, event.repeat != 0});
  if (const std::optional<KeyEvent> key =
          keys_.down(action.key, action.modifier, event.repeat != 0)) {
    announce(*key);
  }
  // Returned even when no key was queued: true makes Emscripten call preventDefault, which keeps
  // the browser from acting on the key.
  return action.prevent;
}

void WebInput::key_up(const EmscriptenKeyboardEvent& event) {
  if (const std::optional<KeyEvent> key = keys_.up(browser_modifier(event.key))) announce(*key);
}

void WebInput::announce(const KeyEvent& key) {
  spredix_web_log_key(static_cast<int>(key.kind), key.code);
  spredix_web_wake();
}

}  // namespace spredix
