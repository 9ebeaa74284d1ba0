// SPDX-License-Identifier: MIT
#include "platform/window/sdl_keys.h"

#include <gtest/gtest.h>

#include <utility>

namespace spredix {
namespace {

// Feeds SDL key presses to map_sdl_key and checks the action that comes back: a key for the
// program, a command for the window, and whether the text that SDL sends for the press must be
// dropped. The presses sit in one table, and the first test walks it row by row with no state
// carried between rows. The second test covers the remaining part of the action, the modifier, and
// asks sdl_modifier the same question, so the two functions cannot drift apart. In the table a
// press gives a key or a command or neither, but no row gives both.
struct Case {
  const char* name;
  SDL_Scancode scancode;
  SDL_Keycode keycode;
  // The modifier state that comes with the press. In the rows for shift, ctrl and alt it already
  // holds the pressed key's own bit, which is why the press of left alt alone expects its text to
  // be dropped.
  Uint16 mod;
  // True for a press made by holding the key down. Window commands ignore these, so a held F11
  // does not flip the screen back and forth, while keys for the program repeat.
  bool repeat;
  // Empty when the press itself gives the program no key. That includes plain letters, whose
  // character arrives separately as text.
  std::optional<KeyEvent> key;
  WindowCommand command;
  // True in the rows where ctrl or left alt is down without right alt. Right alt wins over ctrl:
  // ctrl+altgr+q keeps its text, since AltGr is used to type characters.
  bool drop_text;
};

// The table copies these two, and objects in one source file are initialised from top to bottom,
// so they have to stay above it.
const KeyEvent kBreak = KeyEvent::ctrl_break();
const KeyEvent kPause = KeyEvent::pause();
KeyEvent ch(std::uint8_t c) { return KeyEvent::character(c); }
KeyEvent ext(std::uint8_t s) { return KeyEvent::extended(s); }

// Stands for an empty key in the rows. Comparing it with an action's key fails as soon as the
// mapping returns any key at all.
constexpr auto kNone = std::nullopt;
constexpr WindowCommand kNo = WindowCommand::kNone, kFull = WindowCommand::kFullScreen,
                        kScale = WindowCommand::kScale;
// Left-hand keys only. Rows that need the right-hand ones spell them out, because right alt
// behaves differently from left alt.
constexpr Uint16 kCtrl = KMOD_LCTRL, kAlt = KMOD_LALT, kNum = KMOD_NUM;

// Columns follow the fields of Case. A held alt+enter gives neither the command nor a plain Enter:
// the repeat is swallowed, not passed on. The NumLock bit changes the keypad's digits and its
// point, but not its enter key or the separate arrow keys, as the "right" row with kNum shows.
const Case kCases[] = {
    // A modifier's press is no key: it may count at its release (ModifierTracker).
    {"left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, false, kNone, kNo, false},
    {"right ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, false, kNone, kNo, true},
    {"left alt", SDL_SCANCODE_LALT, SDLK_LALT, kAlt, false, kNone, kNo, true},
    {"right alt", SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT, false, kNone, kNo, false},
    {"shift held", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, true, kNone, kNo, false},
    {"caps lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_NONE, false, kNone, kNo, false},
    // Full screen and back, and the picture's size: the window's own keys,
    // not the program's.
    {"F11", SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, false, kNone, kFull, false},
    {"F11 held", SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, true, kNone, kNo, false},
    {"alt+enter", SDL_SCANCODE_RETURN, SDLK_RETURN, kAlt, false, kNone, kFull, true},
    {"altgr+enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT, false, kNone, kFull, false},
    {"alt+keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, kAlt, false, kNone, kFull, true},
    {"alt+enter held", SDL_SCANCODE_RETURN, SDLK_RETURN, kAlt, true, kNone, kNo, true},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, false, kNone, kScale, false},
    {"shift+F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_LSHIFT, false, kNone, kScale, false},
    {"F10 held", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, true, kNone, kNo, false},
    // Break and pause.
    {"pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, false, kPause, kNo, false},
    {"ctrl+pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, kCtrl, false, kBreak, kNo, true},
    {"scroll lock", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_NONE, false, kNone, kNo, false},
    {"ctrl+scroll lock", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, kCtrl, false, kBreak, kNo, true},
    {"num lock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_NONE, false, kNone, kNo, false},
    {"ctrl+num lock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, kCtrl, false, kPause, kNo,
     true},
    {"ctrl+c", SDL_SCANCODE_C, SDLK_c, kCtrl, false, kBreak, kNo, true},
    {"ctrl+c held", SDL_SCANCODE_C, SDLK_c, KMOD_RCTRL, true, kBreak, kNo, true},
    // The key code, not the position, makes Ctrl+C (a Dvorak layout's C).
    {"ctrl+c, Dvorak", SDL_SCANCODE_I, SDLK_c, kCtrl, false, kBreak, kNo, true},
    {"ctrl+j on C's place", SDL_SCANCODE_C, SDLK_j, kCtrl, false, kNone, kNo, true},
    {"c", SDL_SCANCODE_C, SDLK_c, KMOD_NONE, false, kNone, kNo, false},
    // Characters come as text; a chord's text is dropped, AltGr's kept.
    {"a", SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, false, kNone, kNo, false},
    {"ctrl+a", SDL_SCANCODE_A, SDLK_a, kCtrl, false, kNone, kNo, true},
    {"alt+a", SDL_SCANCODE_A, SDLK_a, kAlt, false, kNone, kNo, true},
    {"altgr+q", SDL_SCANCODE_Q, SDLK_q, KMOD_RALT, false, kNone, kNo, false},
    {"ctrl+altgr+q", SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL | KMOD_RALT, false, kNone, kNo, false},
    // Keys without a character, held or not.
    {"enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, false, ch(ascii::kEnter), kNo, false},
    {"keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, kNum, false, ch(ascii::kEnter), kNo,
     false},
    {"backspace held", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, true,
     ch(ascii::kBackspace), kNo, false},
    {"tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, false, ch(ascii::kTab), kNo, false},
    {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, false, ch(ascii::kEsc), kNo, false},
    {"ctrl+enter", SDL_SCANCODE_RETURN, SDLK_RETURN, kCtrl, false, ch(ascii::kEnter), kNo, true},
    {"up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, false, ext(scan::kUp), kNo, false},
    {"down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, false, ext(scan::kDown), kNo, false},
    {"left held", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, true, ext(scan::kLeft), kNo, false},
    {"right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, kNum, false, ext(scan::kRight), kNo, false},
    {"home", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, false, ext(scan::kHome), kNo, false},
    {"end", SDL_SCANCODE_END, SDLK_END, KMOD_NONE, false, ext(scan::kEnd), kNo, false},
    {"page up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_NONE, false, ext(scan::kPgUp), kNo, false},
    {"page down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, false, ext(scan::kPgDn), kNo,
     false},
    {"insert", SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE, false, ext(scan::kIns), kNo, false},
    {"delete", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, false, ext(scan::kDel), kNo, false},
    {"F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, false, function_key(1), kNo, false},
    {"F9", SDL_SCANCODE_F9, SDLK_F9, KMOD_NONE, false, function_key(9), kNo, false},
    {"F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, false, function_key(12), kNo, false},
    {"alt+F4", SDL_SCANCODE_F4, SDLK_F4, kAlt, false, function_key(4), kNo, true},
    {"F13", SDL_SCANCODE_F13, SDLK_F13, KMOD_NONE, false, kNone, kNo, false},
    // The keypad: its second meaning with NumLock off, digits as text with it on.
    {"keypad 7", SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NONE, false, ext(scan::kHome), kNo, false},
    {"keypad 8", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, false, ext(scan::kUp), kNo, false},
    {"keypad 9", SDL_SCANCODE_KP_9, SDLK_KP_9, KMOD_NONE, false, ext(scan::kPgUp), kNo, false},
    {"keypad 4", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NONE, false, ext(scan::kLeft), kNo, false},
    {"keypad 6", SDL_SCANCODE_KP_6, SDLK_KP_6, KMOD_NONE, false, ext(scan::kRight), kNo, false},
    {"keypad 1", SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_NONE, false, ext(scan::kEnd), kNo, false},
    {"keypad 2", SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_NONE, false, ext(scan::kDown), kNo, false},
    {"keypad 3", SDL_SCANCODE_KP_3, SDLK_KP_3, KMOD_NONE, false, ext(scan::kPgDn), kNo, false},
    {"keypad 0", SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NONE, false, ext(scan::kIns), kNo, false},
    {"keypad .", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NONE, false, ext(scan::kDel), kNo,
     false},
    {"keypad 5", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NONE, false, kNone, kNo, false},
    {"keypad 7, num lock", SDL_SCANCODE_KP_7, SDLK_KP_7, kNum, false, kNone, kNo, false},
    {"keypad ., num lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, kNum, false, kNone, kNo, false},
};

// The expectations do not stop the test, so one run reports all rows that differ, with the row's
// name in the message. The action's modifier is left to the next test.
TEST(SdlKeys, EveryKeyMapsAsTheProgramExpects) {
  for (const Case& c : kCases) {
    const SdlKeyAction action = map_sdl_key(c.scancode, c.keycode, c.mod, c.repeat);
    EXPECT_EQ(action.key, c.key) << c.name;
    EXPECT_EQ(action.command, c.command) << c.name;
    EXPECT_EQ(action.drop_text, c.drop_text) << c.name;
  }
}

TEST(SdlKeys, TheModifierKeysGoToTheTracker) {
  // Left and right keys share one modifier. Caps lock and the GUI key are here because they must
  // not count as one, and A stands for ordinary keys.
  const std::pair<SDL_Scancode, std::optional<Modifier>> cases[] = {
      {SDL_SCANCODE_LSHIFT, Modifier::kShift}, {SDL_SCANCODE_RSHIFT, Modifier::kShift},
      {SDL_SCANCODE_LCTRL, Modifier::kCtrl},   {SDL_SCANCODE_RCTRL, Modifier::kCtrl},
      {SDL_SCANCODE_LALT, Modifier::kAlt},     {SDL_SCANCODE_RALT, Modifier::kAlt},
      {SDL_SCANCODE_CAPSLOCK, std::nullopt},   {SDL_SCANCODE_LGUI, std::nullopt},
      {SDL_SCANCODE_A, std::nullopt},
  };
  for (const auto& [scancode, modifier] : cases) {
    EXPECT_EQ(sdl_modifier(scancode), modifier) << SDL_GetScancodeName(scancode);
    // The key code is unknown and no modifier bit is set, so the scancode alone has to be enough
    // to find the modifier.
    EXPECT_EQ(map_sdl_key(scancode, SDLK_UNKNOWN, KMOD_NONE, false).modifier, modifier)
        << SDL_GetScancodeName(scancode);
  }
}

}  // namespace
}  // namespace spredix
