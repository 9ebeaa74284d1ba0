// SPDX-License-Identifier: MIT
#include "platform/common/key_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spredix {
namespace {

// Events as a backend reports them: "S+" Shift down, "A-" Alt up, "S+r" a
// held Shift's repeat, "x" a key down that the program reads as x, "-" a key
// down that gives the program nothing (F11, a letter whose character comes
// as text), "t" typed text (the character t), "f" the focus lost. The keys
// queued, as "x", "t" and "M" (a modifier alone).
std::string route(const std::vector<std::string>& events) {
  KeyQueue queue;
  for (const std::string& e : events) {
    const bool modifier = e.size() >= 2 && (e[1] == '+' || e[1] == '-');
    if (!modifier) {
      if (e == "f") queue.focus_lost();
      if (e == "t") queue.push(KeyEvent::character('t'));
      if (e == "x") queue.down(KeyEvent::character('x'), std::nullopt, false);
      if (e == "-") queue.down(std::nullopt, std::nullopt, false);
      continue;
    }
    const Modifier m = e[0] == 'S'   ? Modifier::kShift
                       : e[0] == 'C' ? Modifier::kCtrl
                                     : Modifier::kAlt;
    if (e[1] == '+') {
      queue.down(std::nullopt, m, e.size() > 2);
    } else {
      queue.up(m);
    }
  }
  std::vector<KeyEvent> keys;
  queue.take(keys);
  std::string out;
  for (const KeyEvent& k : keys)
    out += k.kind == KeyEvent::Kind::Modifier ? 'M' : static_cast<char>(k.code);
  return out;
}

TEST(KeyQueue, RoutesKeysAndModifiersInTheOrderTyped) {
  struct Case {
    const char* what;
    std::vector<std::string> events;
    const char* keys;
  };
  const Case cases[] = {
      {"keys and text in order", {"x", "t", "x"}, "xtx"},
      {"Shift alone, at its release", {"x", "S+", "S-", "x"}, "xMx"},
      {"a held Shift's repeats", {"S+", "S+r", "S+r", "S-"}, "M"},
      {"the Shift of a capital: only the text", {"S+", "-", "t", "S-"}, "t"},
      {"Alt+Enter (the window's key): nothing", {"A+", "-", "A-"}, ""},
      {"Ctrl+C (a Break the program reads)", {"C+", "x", "C-"}, "x"},
      {"Alt+Tab: the focus goes away", {"A+", "f", "A-"}, ""},
      {"Ctrl+Shift: neither", {"C+", "S+", "S-", "C-"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(route(c.events), c.keys) << c.what;
}

TEST(KeyQueue, ReturnsTheKeyQueuedAndHandsEachKeyOverOnce) {
  KeyQueue queue;
  EXPECT_EQ(queue.down(KeyEvent::character('a'), std::nullopt, false), KeyEvent::character('a'));
  EXPECT_EQ(queue.down(std::nullopt, Modifier::kAlt, false), std::nullopt);
  EXPECT_EQ(queue.up(Modifier::kAlt), KeyEvent::modifier());
  EXPECT_EQ(queue.up(std::nullopt), std::nullopt);
  std::vector<KeyEvent> keys{KeyEvent::character('z')};
  EXPECT_EQ(queue.take(keys), 2u);
  EXPECT_EQ(keys, (std::vector<KeyEvent>{KeyEvent::character('z'), KeyEvent::character('a'),
                                         KeyEvent::modifier()}));
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.take(keys), 0u);
}

}  // namespace
}  // namespace spredix
