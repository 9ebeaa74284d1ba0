// SPDX-License-Identifier: MIT
#include "services/script_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/key_script.h"

namespace spredix {
namespace {

// One call on the player; what it did is written to the trace.
struct Call {
  enum class Op {
    Due,    // "due:T", "due:-" (at the next key wait) or "end" (no key left)
    Poll,   // type_due at clock time t: "key:C" for each key typed
    Next,   // type_next(t): "snap:NAME"s, then "key:C"
    Snaps,  // take_snapshots: "snap:NAME"s
  };
  Op op;
  double t = 0;
};

Call due() { return {Call::Op::Due}; }
Call poll(double t) { return {Call::Op::Poll, t}; }
Call next(double t) { return {Call::Op::Next, t}; }
Call snaps() { return {Call::Op::Snaps}; }

struct Row {
  std::string script;
  std::vector<Call> calls;
  std::string trace;  // the outcomes of the calls, space-separated
};

void PrintTo(const Row& row, std::ostream* os) { *os << '"' << row.script << '"'; }

std::string key_name(const KeyEvent& key) {
  if (key.kind == KeyEvent::Kind::Character && key.code > 0x20 && key.code < 0x7F) {
    return std::string(1, static_cast<char>(key.code));
  }
  const std::string kind = std::to_string(static_cast<int>(key.kind));
  return "#" + kind + "." + std::to_string(key.code);
}

std::string play(const Row& row) {
  const KeyScriptParse parsed = parse_key_script(row.script);
  EXPECT_EQ(parsed.error, "");
  std::ostringstream trace;
  ScriptPlayer player(parsed.items, [&](const std::string& name) { trace << " snap:" << name; });
  auto typed = [&](const KeyEvent& key) { trace << " key:" << key_name(key); };
  for (const Call& call : row.calls) {
    switch (call.op) {
      case Call::Op::Due:
        if (!player.has_key()) {
          trace << " end";
        } else if (const std::optional<double> at = player.next_due()) {
          trace << " due:" << *at;
        } else {
          trace << " due:-";
        }
        break;
      case Call::Op::Poll: player.type_due([&] { return call.t; }, typed); break;
      case Call::Op::Next: typed(player.type_next(call.t)); break;
      case Call::Op::Snaps: player.take_snapshots(); break;
    }
  }
  const std::string s = trace.str();
  return s.empty() ? s : s.substr(1);
}

class Plays : public testing::TestWithParam<Row> {};

TEST_P(Plays, TheKeysAndSnapshotsOfItsScript) { EXPECT_EQ(play(GetParam()), GetParam().trace); }

INSTANTIATE_TEST_SUITE_P(
    ScriptPlayer, Plays,
    testing::Values(
        // Nothing to type and nothing to take.
        Row{"", {due(), poll(100), snaps(), due()}, "end end"},
        // Keys without a wait come only at a key wait, whatever the clock.
        Row{"ab<Enter>",
            {due(), poll(100), next(5), due(), next(6), next(6), due()},
            "due:- key:a due:- key:b key:#0.13 end"},
        // The first wait counts from time 0; a key is typed once due, not before.
        Row{"<wait 2>x", {due(), poll(1.99), poll(2), due()}, "due:2 key:x end"},
        // Each wait counts from when the previous key was typed...
        Row{"a<wait 1.5>b<wait 0.5>c",
            {next(2), due(), poll(3.4), poll(3.5), due(), poll(10), due()},
            "key:a due:3.5 key:b due:4 key:c end"},
        // ...which for a key typed late by a poll is the time it was due.
        Row{"<wait 1>a<wait 1>b<wait 5>c", {poll(2.5), due(), poll(7)}, "key:a key:b due:7 key:c"},
        // A poll stops at a key without a wait, and so at the keys after it.
        Row{"<wait 1>a-<wait 1>c",
            {poll(9), due(), next(9), due(), poll(9.5), poll(10)},
            "key:a due:- key:- due:10 key:c"},
        // Snaps before a key: taken at a key wait, each once, or else with the key.
        Row{"<snap one><snap two>a<snap three>b",
            {snaps(), snaps(), next(0), next(0)},
            "snap:one snap:two key:a snap:three key:b"},
        Row{"<snap s><wait 1>a", {poll(0.5), poll(1)}, "snap:s key:a"},
        // Snaps at the end of a script: taken at the next key wait, once.
        Row{"a<snap end>", {next(0), due(), snaps(), snaps(), due()}, "key:a end snap:end end"},
        Row{"<snap only>", {due(), poll(5), snaps(), snaps()}, "end snap:only"},
        // A wait with no key after it plans nothing.
        Row{"a<wait 3>", {next(0), due(), snaps(), poll(9)}, "key:a end"}));

// Typing keys takes time: type_due reads the clock again before each key.
TEST(ScriptPlayer, ReadsTheClockBeforeEachKey) {
  const KeyScriptParse parsed = parse_key_script("<wait 1>a<wait 1>b<wait 1>c");
  ScriptPlayer player(parsed.items, {});
  std::vector<double> clock = {1.0, 2.0, 2.5};
  std::size_t reads = 0;
  std::string typed;
  player.type_due([&] { return clock[std::min(reads++, clock.size() - 1)]; },
                  [&](const KeyEvent& key) { typed += static_cast<char>(key.code); });
  EXPECT_EQ(typed, "ab");
  EXPECT_EQ(player.next_due(), 3.0);
}

}  // namespace
}  // namespace spredix
