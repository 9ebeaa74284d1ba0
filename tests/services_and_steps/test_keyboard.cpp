// SPDX-License-Identifier: MIT
// The keyboard on its own: key sequences typed on a window (or by a key
// script) against the waits, reads and answers that see them, Ctrl+Break
// and Ctrl+NumLock in both builds, the poll interval and the key buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/key_script.h"
#include "services/keyboard.h"
#include "services/screen.h"
#include "services/script_player.h"
#include "support/feed_platform.h"
#include "support/services_seam.h"

namespace spredix {
namespace {

std::vector<ScriptItem> script_items(const std::string& keys) {
  const KeyScriptParse parsed = parse_key_script(keys);
  EXPECT_EQ(parsed.error, "") << keys;
  return parsed.items;
}

// A keyboard on an opened screen. The keys are typed on the platform as on a
// window, or, `scripted`, by a key script in a headless run.
struct Fixture {
  explicit Fixture(const std::string& keys, bool scripted = false)
      : keyboard(platform, screen,
                 ScriptPlayer(scripted ? script_items(keys) : std::vector<ScriptItem>{}, nullptr),
                 scripted) {
    screen.open();
    if (!scripted) platform.feed(keys);
  }
  test::FeedPlatform platform;
  Screen screen;
  Keyboard keyboard;
};

// read_key's text as the table writes it: "-" for none, "^48" for NUL and
// scan code 48 hex.
std::string shown(const std::string& key) {
  if (key.empty()) return "-";
  if (key[0] != '\0') return key;
  char text[8];
  std::snprintf(text, sizeof text, "^%02X", static_cast<unsigned char>(key[1]));
  return text;
}

// Runs `ops` and writes down what each saw, space-separated:
//   w  a key wait without a time limit        "w"
//   t  a key wait of at most one second       "t:key" or "t:out"
//   r  a key read                             "r:" and the key
//   a  an answer                              "a:[" the answer "]"
//   p  a busy stretch of the program's loops  "p" (1000 polls)
//   s  one second of a tune                   "s"
//   c  the clock                              "c:" and the seconds
// and last "Break" or "End" and the exit code when the run ended there.
std::string run(Fixture& f, std::string_view ops) {
  std::string out;
  auto note = [&](const std::string& what) { out += (out.empty() ? "" : " ") + what; };
  try {
    for (const char op : ops) {
      switch (op) {
        case 'w':
          f.keyboard.wait_for_key_press(0);
          note("w");
          break;
        case 't': note(f.keyboard.wait_for_key_press(1) ? "t:key" : "t:out"); break;
        case 'r': note("r:" + shown(f.keyboard.read_key())); break;
        case 'a': {
          std::string answer;
          f.keyboard.input_value("", answer);
          note("a:[" + answer + "]");
          break;
        }
        case 'p':
          for (int i = 0; i < 1000; ++i) f.keyboard.poll();
          note("p");
          break;
        case 's': {
          const double end = f.platform.now() + 1;
          while (f.platform.now() < end) f.keyboard.idle_until(end);
          note("s");
          break;
        }
        case 'c': {
          char text[32];
          std::snprintf(text, sizeof text, "c:%g", f.platform.now());
          note(text);
          break;
        }
        default: ADD_FAILURE() << "no op " << op; return out;
      }
    }
  } catch (const BreakRequest&) {
    note("Break");
  } catch (const ProgramEnd& end) {
    note("End" + std::to_string(end.code));
  }
  return out;
}

struct KeySequence {
  const char* what;
  const char* keys;
  const char* ops;
  const char* seen;
  const char* seen_fast = nullptr;  // when the fast build sees otherwise
  bool scripted = false;
};

// Keys on the platform arrive at the next look from the moment they are
// typed; a window closed ("End0") is the user giving up on a wait that
// nothing more can end.
const KeySequence kSequences[] = {
    {"typed-ahead keys are read in order; a read never waits", "ab<Up>", "rrrr",
     "r:a r:b r:^48 r:-"},
    {"keys already waiting do not end a wait", "a", "w", "End0"},
    {"a fresh key ends a wait and stays to be read", "a<wait 1>b", "wrrr", "w r:a r:b r:-"},
    {"Shift alone ends a wait and leaves nothing to read", "<wait 1><Shift>", "wr", "w r:-"},
    {"a timed wait runs out, or ends at a key", "<wait 1.5>x", "ttr", "t:out t:key r:x"},
    {"Ctrl+NumLock pauses until the next key, which is not kept",
     "<wait 1><Ctrl+NumLock><wait 1>z<wait 1>y", "wcr", "w c:3 r:y"},
    {"a modifier alone ends a pause too", "<Ctrl+NumLock><wait 1><Alt><wait 1>y", "wr", "w r:y"},
    {"a pause during a tune holds the tune", "<Ctrl+NumLock><wait 5>z", "sc", "s c:5"},
    {"Ctrl+Break at a wait ends the run", "<wait 1><Ctrl+Break>", "w", "Break"},
    {"Ctrl+Break during a tune ends the run", "<wait 0.5><Ctrl+Break>", "sc", "Break"},
    {"Ctrl+Break during a pause ends the run", "<Ctrl+NumLock><wait 1><Ctrl+Break>", "w", "Break"},
    {"Ctrl+Break while the loops run: at once in a checked build, at the next wait in a fast one",
     "<Ctrl+Break>", "pw", "Break", "p Break"},
    {"a key read acts on Ctrl+Break only in a checked build", "x<Ctrl+Break>", "rw", "Break",
     "r:x Break"},
    {"Ctrl+NumLock while the loops run: at once in a checked build, at the next wait in a fast one",
     "<Ctrl+NumLock><wait 1>z<wait 1>y", "pcwr", "p c:1 w r:y", "p c:0 w r:y"},
    // Answers.
    {"Backspace removes the last character", "12<Backspace>5<Enter>", "a", "a:[15]"},
    {"Esc removes the whole answer", "ab<Esc>c<Enter>", "a", "a:[c]"},
    {"Backspace and Esc on an empty answer do nothing", "<Backspace><Esc>x<Enter>", "a", "a:[x]"},
    {"an empty answer", "<Enter>", "a", "a:[]"},
    {"other control keys, DEL, extended keys and modifiers are not taken",
     "<Tab>1<Up><Del>\u2302<Shift>2<F1><Enter>", "a", "a:[12]"},
    {"answers typed ahead and typed later", "1<Enter><wait 1>2<Enter>", "aa", "a:[1] a:[2]"},
    {"the key that ended a wait starts the answer", "<wait 1>x<wait 1>1<Enter>", "wa", "w a:[x1]"},
    {"a pause while typing: the key that ends it is not in the answer",
     "1<Ctrl+NumLock><wait 1>z<wait 1>2<Enter>", "a", "a:[12]"},
    {"Ctrl+Break while typing ends the run", "1<Ctrl+Break>2<Enter>", "a", "Break"},
    // A key script types a key without <wait S> only when a key is waited for.
    {"script: keys come at key waits, one for each", "ab", "rwrr", "r:- w r:a r:-", nullptr, true},
    {"script: a key after <wait S> arrives while the loops run", "<wait 0>x", "pr", "p r:x",
     nullptr, true},
    {"script: a key wait it cannot end ends the run; a timed one runs out", "", "tw", "t:out End3",
     nullptr, true},
};

TEST(Keyboard, KeySequences) {
  for (const KeySequence& c : kSequences) {
    Fixture f(c.keys, c.scripted);
    const char* seen = !kChecked && c.seen_fast ? c.seen_fast : c.seen;
    EXPECT_EQ(run(f, c.ops), seen) << c.what << "\n  keys " << c.keys << ", ops " << c.ops;
  }
}

// The looks at the platform of the program's loops (every 256 passes) and of
// its drawing (every 64 calls): a Ctrl+Break that arrives after `before`
// calls acts, in a checked build, at the next look, `after` calls later. A
// fast build only keeps it until a service waits.
TEST(Keyboard, CtrlBreakActsAtTheNextLookOfALoopOrADrawing) {
  struct Case {
    const char* what;
    int before, after;
  };
  const Case cases[] = {
      {"poll", 0, 256},   {"poll", 1, 255}, {"poll", 255, 1}, {"poll", 256, 256},
      {"poll", 300, 212}, {"draw", 0, 64},  {"draw", 63, 1},  {"draw", 64, 64},
  };
  for (const Case& c : cases) {
    Fixture f("");
    const bool poll = std::string_view(c.what) == "poll";
    auto call = [&] { poll ? f.keyboard.poll() : f.keyboard.after_draw(); };
    for (int i = 0; i < c.before; ++i) call();
    f.platform.feed(KeyEvent::ctrl_break());
    int calls = 0;
    try {
      while (calls < 4 * 256) {
        ++calls;
        call();
      }
      calls = 0;  // never acted on
    } catch (const BreakRequest&) {}
    EXPECT_EQ(calls, kChecked ? c.after : 0) << c.what << " after " << c.before;
    if (!kChecked) {
      EXPECT_THROW(f.keyboard.serve(), BreakRequest) << c.what << " after " << c.before;
    }
  }
}

// 1024 keys are kept, in order; one more is dropped but still ends a wait.
TEST(Keyboard, TheBufferHolds1024KeysAndAFullOneStillEndsAWait) {
  Fixture f("");
  auto nth_key = [](int i) { return static_cast<char>('!' + i % 90); };
  for (int i = 0; i < 1024; ++i)
    f.platform.feed(KeyEvent::character(static_cast<std::uint8_t>(nth_key(i))));
  f.platform.feed(KeyEvent::character('~'), 1);
  EXPECT_TRUE(f.keyboard.wait_for_key_press(5));
  EXPECT_EQ(f.platform.now(), 1);
  EXPECT_EQ(test::ServicesSeam::keys_waiting(f.keyboard), 1024u);
  for (int i = 0; i < 1024; ++i)
    ASSERT_EQ(f.keyboard.read_key(), std::string(1, nth_key(i))) << "key " << i;
  EXPECT_EQ(f.keyboard.read_key(), "");
  // Read empty, the buffer takes keys again.
  f.platform.feed("<wait 1>x");
  f.keyboard.wait_for_key_press(0);
  EXPECT_EQ(f.keyboard.read_key(), "x");
}

// The platform hears that the program waits for a key for as long as it
// does: a pause inside a key wait leaves the key wait's state behind, a
// pause inside a tune the tune's.
TEST(Keyboard, ThePlatformHearsOfEveryWaitForAKey) {
  Fixture in_wait("<Ctrl+NumLock><wait 1>z<wait 1>y");
  in_wait.keyboard.wait_for_key_press(0);
  const std::vector<bool>& heard = in_wait.platform.waiting_for_key;
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(std::count(heard.begin(), heard.end(), false), 1);
  EXPECT_FALSE(heard.back());

  Fixture in_tune("<Ctrl+NumLock><wait 1>z");
  in_tune.keyboard.idle_until(2);
  EXPECT_EQ(in_tune.platform.waiting_for_key, (std::vector<bool>{true, false}));
}

// The cursor marks the cell of the next character, in the answer's colour,
// and stays in column 80 once the row is full; it goes when the answer ends,
// by Enter or by a Ctrl+Break.
TEST(Keyboard, AnAnswerShowsItsCursorUntilItEnds) {
  auto at = [](int column) { return std::optional<TextCursor>(TextCursor{5, column, 14}); };
  struct Case {
    const char* keys;
    std::vector<std::optional<TextCursor>> cursors;
  };
  const Case cases[] = {
      {"abcd<Backspace><Backspace><Enter>", {at(78), at(79), at(80), at(79), std::nullopt}},
      {"a<Ctrl+Break>", {at(78), std::nullopt}},
  };
  for (const Case& c : cases) {
    Fixture f(c.keys);
    f.screen.move_cursor(5, 78);
    f.screen.set_colour(14);
    try {
      std::string answer;
      f.keyboard.input_value("", answer);
    } catch (const BreakRequest&) {}
    EXPECT_EQ(f.platform.text_cursors, c.cursors) << c.keys;
  }
}

}  // namespace
}  // namespace spredix
