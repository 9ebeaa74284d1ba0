// SPDX-License-Identifier: MIT
#include "platform/web/browser_keys.h"

#include <gtest/gtest.h>

#include <utility>

namespace spredix {
namespace {

// Holds the mapping from browser key events to program keys to a table of cases. A row gives an
// event, the key the program should receive, if any, and whether the browser must be kept from
// acting on the event itself. The small helpers build events and keys so that a row fits on one
// line. The first test runs map_browser_key over the table. The second checks which key names
// count as modifiers, through browser_modifier and through the modifier field of the mapped
// action.
struct Case {
  BrowserKey event;
  std::optional<KeyEvent> key;
  bool prevent;
};

const KeyEvent kBreak = KeyEvent::ctrl_break();
const KeyEvent kPause = KeyEvent::pause();
KeyEvent ch(std::uint8_t c) { return KeyEvent::character(c); }
KeyEvent ext(std::uint8_t s) { return KeyEvent::extended(s); }
constexpr auto kNone = std::nullopt;

// The braces fill BrowserKey by position: key, ctrl, alt, meta, repeat. A flag left out keeps its
// default, so a change in the order of these fields silently changes what the helpers below and
// the longer rows of the table mean.
BrowserKey plain(std::string_view key) { return {key}; }
BrowserKey ctrl(std::string_view key) { return {key, true}; }
BrowserKey alt(std::string_view key) { return {key, false, true}; }
BrowserKey ctrl_alt(std::string_view key) { return {key, true, true}; }
BrowserKey meta(std::string_view key) { return {key, false, false, true}; }
BrowserKey held(std::string_view key) { return {key, false, false, false, true}; }

// Key and prevent vary independently. Without a key, false leaves the event to the browser and
// true swallows it, as for Alt. With a key, false lets both act, as for F5. The same name can give
// different results by its flags: "c" with Ctrl is a Break, with Ctrl and Alt the letter, with
// Ctrl and Meta nothing.
const Case kCases[] = {
    // A modifier's press is no key: it may count at its release
    // (ModifierTracker). Alt alone would open the menu bar.
    {plain("Shift"), kNone, false},
    {plain("Control"), kNone, false},
    {plain("Alt"), kNone, true},
    {plain("AltGraph"), kNone, false},
    {held("Shift"), kNone, false},
    {held("Alt"), kNone, true},
    {plain("CapsLock"), kNone, false},
    // Break and pause.
    {plain("Cancel"), kBreak, true},
    {plain("Pause"), kPause, true},
    {ctrl("Pause"), kBreak, true},
    {plain("ScrollLock"), kNone, false},
    {ctrl("ScrollLock"), kBreak, true},
    {plain("NumLock"), kNone, false},
    {ctrl("NumLock"), kPause, true},
    {ctrl("c"), kBreak, true},
    {ctrl("C"), kBreak, true},
    {BrowserKey{"c", true, false, false, true}, kBreak, true},
    {ctrl_alt("c"), ch('c'), true},  // AltGr on some systems
    {BrowserKey{"c", true, false, true}, kNone, false},
    // Other chords are the browser's.
    {meta("a"), kNone, false},
    {ctrl("a"), kNone, false},
    {alt("a"), kNone, false},
    {ctrl_alt("@"), ch('@'), true},
    // Function keys; F5, F11 and F12 also do what the browser does with them.
    {plain("F1"), function_key(1), true},
    {plain("F5"), function_key(5), false},
    {plain("F10"), function_key(10), true},
    {plain("F11"), function_key(11), false},
    {plain("F12"), function_key(12), false},
    {ctrl("F1"), kNone, false},
    {alt("F4"), kNone, false},
    {meta("F1"), kNone, false},
    {plain("F0"), kNone, false},
    {plain("F13"), kNone, false},
    {plain("F1x"), kNone, false},
    // Keys with a name.
    {plain("Enter"), ch(ascii::kEnter), true},
    {held("Backspace"), ch(ascii::kBackspace), true},
    {plain("Tab"), ch(ascii::kTab), true},
    {plain("Escape"), ch(ascii::kEsc), true},
    {alt("Enter"), kNone, false},
    {ctrl("Tab"), kNone, false},
    {plain("ArrowUp"), ext(scan::kUp), true},
    {plain("ArrowDown"), ext(scan::kDown), true},
    {held("ArrowLeft"), ext(scan::kLeft), true},
    {plain("ArrowRight"), ext(scan::kRight), true},
    {plain("Home"), ext(scan::kHome), true},
    {plain("End"), ext(scan::kEnd), true},
    {plain("PageUp"), ext(scan::kPgUp), true},
    {plain("PageDown"), ext(scan::kPgDn), true},
    {plain("Insert"), ext(scan::kIns), true},
    {plain("Delete"), ext(scan::kDel), true},
    {alt("ArrowLeft"), kNone, false},
    // Characters, in code page 437 where it has them.
    {plain("a"), ch('a'), true},
    {held("x"), ch('x'), true},
    {plain(" "), ch(' '), true},
    {plain("\xC3\xAB"), ch(0x89), true},    // e with diaeresis
    {plain("\xE2\x82\xAC"), kNone, false},  // the euro sign
    {plain("Dead"), kNone, false},
    {plain("Unidentified"), kNone, false},
    {plain(""), kNone, false},
};

TEST(BrowserKeys, EveryKeyMapsAsTheProgramExpects) {
  for (const Case& c : kCases) {
    const BrowserKeyAction action = map_browser_key(c.event);
    // The flags belong in the message because names repeat in the table: "Pause" alone is a pause,
    // "Pause ctrl" a Break.
    const std::string what = std::string(c.event.key) + (c.event.ctrl ? " ctrl" : "") +
                             (c.event.alt ? " alt" : "") + (c.event.meta ? " meta" : "") +
                             (c.event.repeat ? " repeat" : "");
    EXPECT_EQ(action.key, c.key) << what;
    EXPECT_EQ(action.prevent, c.prevent) << what;
  }
}

// AltGraph counts as Alt here although the table above treats the two differently: the press of
// Alt is kept from the browser, that of AltGraph is not. Meta has no Modifier value, so its
// release can never count as a key.
TEST(BrowserKeys, TheModifierKeysGoToTheTracker) {
  const std::pair<std::string_view, std::optional<Modifier>> cases[] = {
      {"Shift", Modifier::kShift},  {"Control", Modifier::kCtrl}, {"Alt", Modifier::kAlt},
      {"AltGraph", Modifier::kAlt}, {"Meta", std::nullopt},       {"CapsLock", std::nullopt},
      {"a", std::nullopt},
  };
  for (const auto& [key, modifier] : cases) {
    EXPECT_EQ(browser_modifier(key), modifier) << key;
    EXPECT_EQ(map_browser_key(plain(key)).modifier, modifier) << key;
  }
}

}  // namespace
}  // namespace spredix
