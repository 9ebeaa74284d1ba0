// SPDX-License-Identifier: MIT
#include "platform/window/window_input.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/cp437.h"
#include "platform/window/sdl_keys.h"

namespace spredix {

WindowCommand WindowInput::key_down(const SDL_KeyboardEvent& event) {
  const SDL_Keysym& key = event.keysym;
  const SdlKeyAction action = map_sdl_key(key.scancode, key.sym, key.mod, event.repeat != 0);
  drop_text_ = action.drop_text;
  keys_.down(action.key, action.modifier, event.repeat != 0);
  return action.command;
}

void WindowInput::key_up(const SDL_KeyboardEvent& event) {
  keys_.up(sdl_modifier(event.keysym.scancode));
}

void WindowInput::text(const char* utf8) {
  if (drop_text_) {
    drop_text_ = false;
    return;
  }
  const std::string_view text(utf8);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<char32_t> c = next_utf8(text, pos);
    if (!c) continue;
    if (const std::optional<std::uint8_t> b = unicode_to_cp437(*c)) {
      keys_.push(KeyEvent::character(*b));
    }
  }
}

}  // namespace spredix
