// SPDX-License-Identifier: MIT
// The page's keyboard: the browser's key events, on the window so that keys
// arrive wherever the focus is on the page, as the program's keys in the
// order typed. What a key means is in browser_keys.
#pragma once

#include <emscripten/html5.h>

#include <vector>

#include "platform/common/key_queue.h"

namespace spredix {

class WebInput {
 public:
  WebInput() = default;
  WebInput(const WebInput&) = delete;
  WebInput& operator=(const WebInput&) = delete;
  ~WebInput() { close(); }

  void open();
  void close();

  bool empty() const { return keys_.empty(); }
  // Appends the keys taken so far; returns how many.
  std::size_t take(std::vector<KeyEvent>& keys) { return keys_.take(keys); }

 private:
  static EM_BOOL on_key_down(int event_type, const EmscriptenKeyboardEvent* event, void* self);
  static EM_BOOL on_key_up(int event_type, const EmscriptenKeyboardEvent* event, void* self);
  static EM_BOOL on_blur(int event_type, const EmscriptenFocusEvent* event, void* self);
  bool key_down(const EmscriptenKeyboardEvent& event);
  void key_up(const EmscriptenKeyboardEvent& event);
  // Logs a key for the page's state and wakes the program's sleep.
  static void announce(const KeyEvent& key);

  bool open_ = false;
  KeyQueue keys_;
};

}  // namespace spredix
