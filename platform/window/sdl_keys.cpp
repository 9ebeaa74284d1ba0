// SPDX-License-Identifier: MIT
#include "platform/window/sdl_keys.h"

namespace spredix {

namespace {

// Sorts one SDL key press into a modifier, a window command, a program key or nothing. map_sdl_key
// asks the helpers in a fixed order, and the first that recognises the press settles it:
// modifiers, then the window's own keys, then break and pause, then keys without a character. A
// press that none of them knows leaves the action without a key, and its character is left to
// SDL's text event. The functions hold no state, so the result depends on the arguments alone.
bool is_enter(SDL_Scancode sc) { return sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER; }

WindowCommand window_command(SDL_Scancode sc, unsigned mod) {
  // Alt+Enter has to be caught here, before key_without_character, which would turn it into a
  // plain Enter for the program.
  if (sc == SDL_SCANCODE_F11 || (is_enter(sc) && (mod & KMOD_ALT) != 0))
    return WindowCommand::kFullScreen;
  if (sc == SDL_SCANCODE_F10) return WindowCommand::kScale;
  return WindowCommand::kNone;
}

// Break and pause: Ctrl+Pause, Ctrl+ScrollLock and Ctrl+C break; the Pause
// key alone and Ctrl+NumLock pause.
std::optional<KeyEvent> control_key(SDL_Scancode sc, SDL_Keycode sym, unsigned mod) {
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  switch (sc) {
    case SDL_SCANCODE_PAUSE: return ctrl ? KeyEvent::ctrl_break() : KeyEvent::pause();
    case SDL_SCANCODE_SCROLLLOCK:
      if (ctrl) return KeyEvent::ctrl_break();
      return std::nullopt;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      if (ctrl) return KeyEvent::pause();
      return std::nullopt;
    default: break;
  }
  // The key code follows the keyboard layout where the scancode names a position, so Ctrl+C is the
  // key that types c on the user's layout.
  if (ctrl && sym == SDLK_c) return KeyEvent::ctrl_break();
  return std::nullopt;
}

// The keypad's second meaning, with NumLock off.
std::optional<KeyEvent> keypad_navigation(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_KP_7: return KeyEvent::extended(scan::kHome);
    case SDL_SCANCODE_KP_8: return KeyEvent::extended(scan::kUp);
    case SDL_SCANCODE_KP_9: return KeyEvent::extended(scan::kPgUp);
    case SDL_SCANCODE_KP_4: return KeyEvent::extended(scan::kLeft);
    case SDL_SCANCODE_KP_6: return KeyEvent::extended(scan::kRight);
    case SDL_SCANCODE_KP_1: return KeyEvent::extended(scan::kEnd);
    case SDL_SCANCODE_KP_2: return KeyEvent::extended(scan::kDown);
    case SDL_SCANCODE_KP_3: return KeyEvent::extended(scan::kPgDn);
    case SDL_SCANCODE_KP_0: return KeyEvent::extended(scan::kIns);
    case SDL_SCANCODE_KP_PERIOD: return KeyEvent::extended(scan::kDel);
    default: return std::nullopt;
  }
}

// Keys whose meaning SDL_TEXTINPUT does not carry.
std::optional<KeyEvent> key_without_character(SDL_Scancode sc, unsigned mod) {
  switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return KeyEvent::character(ascii::kEnter);
    case SDL_SCANCODE_BACKSPACE: return KeyEvent::character(ascii::kBackspace);
    case SDL_SCANCODE_TAB: return KeyEvent::character(ascii::kTab);
    case SDL_SCANCODE_ESCAPE: return KeyEvent::character(ascii::kEsc);
    case SDL_SCANCODE_UP: return KeyEvent::extended(scan::kUp);
    case SDL_SCANCODE_DOWN: return KeyEvent::extended(scan::kDown);
    case SDL_SCANCODE_LEFT: return KeyEvent::extended(scan::kLeft);
    case SDL_SCANCODE_RIGHT: return KeyEvent::extended(scan::kRight);
    case SDL_SCANCODE_HOME: return KeyEvent::extended(scan::kHome);
    case SDL_SCANCODE_END: return KeyEvent::extended(scan::kEnd);
    case SDL_SCANCODE_PAGEUP: return KeyEvent::extended(scan::kPgUp);
    case SDL_SCANCODE_PAGEDOWN: return KeyEvent::extended(scan::kPgDn);
    case SDL_SCANCODE_INSERT: return KeyEvent::extended(scan::kIns);
    case SDL_SCANCODE_DELETE: return KeyEvent::extended(scan::kDel);
    case SDL_SCANCODE_F12: return function_key(12);
    default: break;
  }
  // SDL numbers F1 to F9 consecutively, so the offset gives the key: F3 is 1 + 2 = 3. F10 and F11
  // are missing here because window_command has already taken them.
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F9) {
    return function_key(1 + (sc - SDL_SCANCODE_F1));
  }
  // With NumLock on, the keypad's digits arrive as text, so mapping them here as well would give
  // two keys for one press. With it off, keypad 8 becomes Up.
  if ((mod & KMOD_NUM) == 0) return keypad_navigation(sc);
  return std::nullopt;
}

}  // namespace

std::optional<Modifier> sdl_modifier(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return Modifier::kShift;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return Modifier::kCtrl;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return Modifier::kAlt;
    default: return std::nullopt;
  }
}

SdlKeyAction map_sdl_key(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers,
                         bool repeat) {
  const unsigned mod = modifiers;
  // Left Alt drops the text whatever else is held, and Ctrl does unless right Alt is down too:
  // Ctrl+Q drops it, Ctrl with right Alt and Q keeps it, and so does right Alt alone.
  SdlKeyAction action;
  // Right Alt with Ctrl is AltGr on some systems: its characters are kept.
  action.drop_text = (mod & KMOD_LALT) != 0 || ((mod & KMOD_CTRL) != 0 && (mod & KMOD_RALT) == 0);
  action.modifier = sdl_modifier(scancode);
  if (action.modifier) return action;  // it counts at its release, if alone
  if (const WindowCommand command = window_command(scancode, mod);
      command != WindowCommand::kNone) {
    // A repeat still ends in this branch with an empty action, so holding F11 neither toggles
    // again nor reaches the program.
    if (!repeat) action.command = command;
  } else if (const std::optional<KeyEvent> control = control_key(scancode, keycode, mod)) {
    action.key = control;
  } else {
    action.key = key_without_character(scancode, mod);
  }
  return action;
}

}  // namespace spredix
