// SPDX-License-Identifier: MIT
// Start-up, help pages and the main menu, as the three programs run them:
// what the golden runs (test_golden) cannot show, such as answers over many
// inputs, keys typed ahead and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace spredix::test {
namespace {

TEST(Menu, OtherAnswersRedrawTheMenuWithItsTune) {
  for (const std::string answer : {"4", "x", "12", "01", "1.0"}) {
    SCOPED_TRACE(answer);
    const RunResult r = run({.keys = kPastHelp + "<snap before>" + answer + "<Enter>"});
    EXPECT_EQ(r.exit_code, 3);
    const auto tunes = r.tunes();
    ASSERT_EQ(tunes.size(), 5u);
    EXPECT_EQ(tunes[3], "l6b-");
    EXPECT_EQ(tunes[4], "l6b-");
    // The screen was cleared: the answer's echo is gone.
    EXPECT_EQ(r.screen.rows, r.snaps.at("before").rows);
  }
}

TEST(HelpPages, KeysTypedAheadStayForLaterReads) {
  // Two keys arrive while page 1's tune plays. Each wait needs a fresh key
  // ("a", "b", "c") and each read takes the oldest ("x", "y", "a"), so "b"
  // and "c" are left for the menu prompt.
  const RunResult r = run({.keys = "<wait 0.1>x<wait 0.1>ya<snap p2>bc"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.screen.text(12, 18, 2), "bc");
}

TEST(SameRunEverywhere, SeedAndScriptGiveTheSameScreenInBothEnglishPrograms) {
  const std::string keys = kPastHelp + "1<Enter><Enter><Enter><Enter>  ";
  const RunResult checked = run({.program = "spredix_en", .keys = keys, .seed = 42});
  const RunResult fast = run({.program = "spredix_en_fast", .keys = keys, .seed = 42});
  EXPECT_EQ(checked.exit_code, fast.exit_code);
  EXPECT_EQ(checked.screen.rows, fast.screen.rows);
  EXPECT_EQ(checked.screen.colours, fast.screen.colours);
}

TEST(CommandLine, BadOptionsAndScriptsGiveExitCodeTwoAndOneLine) {
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--seed", "-1"}, {"--bogus"}, {"--seed", "4294967296"}}) {
    const RunResult r = run({.keys = "", .extra_args = extra});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(std::count(r.stderr_text.begin(), r.stderr_text.end(), '\n'), 1) << r.stderr_text;
  }
  const RunResult bad_key = run({.keys = "<NoSuchKey>"});
  EXPECT_EQ(bad_key.exit_code, 2);
  const RunResult missing_file = run({.keys_file = "/nonexistent/keys"});
  EXPECT_EQ(missing_file.exit_code, 2);
  EXPECT_NE(missing_file.stderr_text.find("--keys-file"), std::string::npos);
}

}  // namespace
}  // namespace spredix::test
