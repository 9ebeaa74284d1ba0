// SPDX-License-Identifier: MIT
#include "platform/common/modifier_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spredix {
namespace {

// A sequence of key events: "S+" Shift down, "C-" Ctrl up, "A" Alt,
// "k" another key down, "f" focus lost. Returns how many modifier
// releases counted as keys.
int counted(const std::vector<std::string>& events) {
  // A new tracker for each sequence, so no modifier is still down from the row before.
  ModifierTracker tracker;
  int keys = 0;
  for (const std::string& e : events) {
    if (e == "k") {
      tracker.other_key();
      continue;
    }
    if (e == "f") {
      tracker.focus_lost();
      continue;
    }
    // Letters other than S and C read as Alt. That is why "k" and "f" are handled first: their
    // e[1] is the string's terminating null, which would pass below for the release of Alt.
    const Modifier m = e[0] == 'S'   ? Modifier::kShift
                       : e[0] == 'C' ? Modifier::kCtrl
                                     : Modifier::kAlt;
    if (e[1] == '+') {
      tracker.down(m);
    } else if (tracker.up(m)) {
      ++keys;
    }
  }
  return keys;
}

struct Case {
  const char* what;
  std::vector<std::string> events;
  int keys;
};

// The count depends on what happens between press and release. In "Ctrl+Shift" the second press
// makes a chord of both, so neither release counts, in whichever order they come. "Alt alone
// twice" gives 2 because a release ends one press and the next starts afresh.
const Case kCases[] = {
    {"Shift alone", {"S+", "S-"}, 1},
    {"Ctrl alone", {"C+", "C-"}, 1},
    {"Alt alone", {"A+", "A-"}, 1},
    {"Alt alone twice", {"A+", "A-", "A+", "A-"}, 2},
    {"nothing at the press", {"A+"}, 0},
    {"a held modifier's repeats", {"S+", "S+", "S+", "S-"}, 1},
    {"Shift for a capital letter", {"S+", "k", "S-"}, 0},
    {"Alt+Enter", {"A+", "k", "A-"}, 0},
    {"Alt+Enter twice", {"A+", "k", "A-", "A+", "k", "A-"}, 0},
    {"Ctrl+C", {"C+", "k", "C-"}, 0},
    {"Alt+Tab: the focus goes away", {"A+", "f", "A-"}, 0},
    {"Alt+F4 with the key seen", {"A+", "k", "f", "A-"}, 0},
    {"a key released after the modifier's press", {"k", "S+", "S-"}, 1},
    {"Ctrl+Shift: a chord, neither counts", {"C+", "S+", "S-", "C-"}, 0},
    {"Ctrl+Shift released the other way", {"C+", "S+", "C-", "S-"}, 0},
    {"a release never pressed here", {"A-"}, 0},
    {"a modifier pressed again after a chord", {"A+", "k", "A-", "S+", "S-"}, 1},
    {"focus lost, then a fresh press", {"C+", "f", "C-", "C+", "C-"}, 1},
};

// The row's description goes into the message, since the two counts alone would not tell which
// sequence failed.
TEST(ModifierTracker, CountsAModifierAloneAtItsRelease) {
  for (const Case& c : kCases) EXPECT_EQ(counted(c.events), c.keys) << c.what;
}

}  // namespace
}  // namespace spredix
