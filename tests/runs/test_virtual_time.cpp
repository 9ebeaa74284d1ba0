// SPDX-License-Identifier: MIT
// A window closed and keys held at moments of a headless run's virtual
// clock (<Close> and <hold KEY S> in a key script): the run ends where it
// is, and held keys fill an answer's row or wait in the key buffer as a
// window's keys do, whatever the machine's speed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace spredix::test {
namespace {

// Choice 1 at 200 x 150, density 10: the cap message's 2-second pause, the
// picture, then the statistics page. Choice 2 at 200 x 150, distance 3:
// tens of seconds of filling in, a tune a position.
const std::string kChoice1 = kPastHelp + "1<Enter>200<Enter>150<Enter>10<Enter>";
const std::string kChoice2 = kPastHelp + "2<Enter>200<Enter>150<Enter>3<Enter>";

std::string repeated(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

void expect_same_screen(const RunResult& a, const RunResult& b) {
  EXPECT_EQ(a.screen.rows, b.screen.rows);
  EXPECT_EQ(a.screen.colours, b.screen.colours);
}

struct CloseAt {
  std::string what;
  std::string keys;       // ending in <wait S><Close>
  std::string reference;  // a script whose run ends (exit code 3) at the same screen
  int waits_missed;       // the reference's key waits the closed run never reached
};

class Close : public testing::TestWithParam<CloseAt> {};

TEST_P(Close, EndsTheRunWhereItIsWithExitCodeZero) {
  const CloseAt& c = GetParam();
  const RunResult closed = run({.keys = c.keys});
  const RunResult reference = run({.keys = c.reference});
  ASSERT_EQ(reference.exit_code, 3);
  EXPECT_EQ(closed.exit_code, 0) << closed.stderr_text;
  expect_same_screen(closed, reference);
  EXPECT_EQ(closed.events("wait").size() + static_cast<std::size_t>(c.waits_missed),
            reference.events("wait").size());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, Close,
    testing::Values(
        // The first help page's tune lasts a second.
        CloseAt{"first_help_tune", "<wait 0.5><Close>", "", 1},
        CloseAt{"menu_prompt", kPastHelp + "<wait 1><Close>", kPastHelp, 0},
        // The statistics page's tune lasts 2/3 s from its key.
        CloseAt{"statistics_tune", kChoice1 + "  <wait 0.3><Close>", kChoice1 + "  ", 1},
        CloseAt{"statistics_key_wait", kChoice1 + "  <wait 5><Close>", kChoice1 + "  ", 0}),
    [](const testing::TestParamInfo<CloseAt>& param) { return param.param.what; });

TEST(Close, InTheCapMessagesPauseEndsThePause) {
  const RunResult r = run({.keys = kChoice1 + "<wait 1><Close>"});
  EXPECT_EQ(r.exit_code, 0);
  const auto waits = r.events("wait");
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits.back().value, "2") << "the last wait is the pause";
  EXPECT_LT(r.log.back().t - waits.back().t, 2000) << "ended within the pause";
}

TEST(Close, WhileChoiceTwoFillsInStopsTheFilling) {
  const RunResult full = run({.keys = kChoice2});
  const RunResult closed = run({.keys = kChoice2 + "<wait 5><Close>"});
  EXPECT_EQ(closed.exit_code, 0);
  EXPECT_NE(closed.screen.rows.at(0).find("Filling :"), std::string::npos) << closed.screen.rows[0];
  EXPECT_LT(closed.tunes().size(), full.tunes().size());
}

// At the menu prompt a held key fills the answer's row to column 80 and no
// further, as keys typed past its end do; the key after it is answered at
// once.
TEST(HeldKey, FillsTheMenuAnswersRowAndNoFurther) {
  const RunResult held = run({.keys = kPastHelp + "<hold x 3>"});
  const RunResult typed = run({.keys = kPastHelp + repeated('x', 90)});
  EXPECT_EQ(held.exit_code, 3);
  expect_same_screen(held, typed);
  EXPECT_EQ(held.screen.text(12, 80, 1), "x");
  const RunResult less = run({.keys = kPastHelp + "<hold x 3><Backspace>"});
  expect_same_screen(less, run({.keys = kPastHelp + repeated('x', 90) + "<Backspace>"}));
  EXPECT_EQ(less.screen.text(12, 79, 2), "x ");
}

// While choice 2 fills in (and reads no key) held keys wait in order, the
// filling going on; past the buffer's 1024 keys no more are kept, so the Esc
// and z typed then are dropped. The key prompt and the statistics page each
// take the oldest key (an "a"); the menu's answer is the a's, wiped by Esc,
// then b, c and d's to the end of the row.
TEST(HeldKey, WaitsInTheKeyBufferWhileTheProgramReadsNone) {
  const std::string held =
      "<wait 0.5><hold a 2><wait 0.1><Esc><wait 0.1>b<wait 0.1>c"
      "<wait 0.1><hold d 45><wait 0.1><Esc><wait 0.1>z";
  const RunResult r = run({.keys = kChoice2 + held + "  "});
  const RunResult kept = run({.keys = kChoice2 + "  bc" + repeated('d', 61)});
  const RunResult untouched = run({.keys = kChoice2});
  EXPECT_EQ(r.exit_code, 3);
  expect_same_screen(r, kept);
  const std::vector<std::string> tunes = r.tunes();
  const std::vector<std::string> filling = untouched.tunes();
  ASSERT_GE(tunes.size(), filling.size());
  EXPECT_EQ(std::vector<std::string>(tunes.begin(), tunes.begin() + filling.size()), filling)
      << "the filling in went on as without the keys";
}

}  // namespace
}  // namespace spredix::test
