// SPDX-License-Identifier: MIT
// Menu choice 1 as the three programs run it: the keys typed ahead and the
// agreement of the builds (the screens themselves are golden runs).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "texts/texts.h"

namespace spredix::test {
namespace {

std::string blank(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

std::string choice1(const std::string& nx, const std::string& ny, const std::string& d) {
  return kPastHelp + "1<Enter>" + nx + "<Enter>" + ny + "<Enter>" + d + "<Enter>";
}

TEST(Choice1, KeyTypedAheadReachesTheMenuPrompt) {
  // One key typed before the picture's pause, then a key for the pause and
  // "3" for the page: the reads take the oldest keys, so "3" is left for the
  // menu, and <Enter> makes it the answer: the help pages follow.
  struct Case {
    std::string name, early_key;
    std::string d;
  };
  for (const Case& c : {Case{"during the tosses", "<wait 0>z", ""},
                        Case{"during the overflow pause", "<wait 1>z", "10"}}) {
    SCOPED_TRACE(c.name);
    const std::string nx = c.d.empty() ? "" : "200";
    const std::string ny = c.d.empty() ? "" : "150";
    const RunResult r = run({.keys = choice1(nx, ny, c.d) + c.early_key + "x3<Enter>"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.screen.rows[0].substr(0, kEnglishTexts.help_pages[0].header.size()),
              kEnglishTexts.help_pages[0].header);
    const std::vector<std::string> tunes = r.tunes();
    EXPECT_EQ(tunes.back(), "o2l6a>l12fedc+");
    EXPECT_EQ(tunes[tunes.size() - 2], "l6b-");
  }
  // Without the early key the page's read takes the "3" and <Enter> alone
  // ends the program at the menu.
  const RunResult r = run({.keys = choice1("", "", "") + "x3<Enter>"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.tunes().back(), "l12c+egb->d");
}

TEST(Choice1, KeyEndsTheOverflowPauseAndTheTitleShowsTheLoweredDensity) {
  const RunResult r = run({.keys = choice1("200", "150", "10") + "<wait 1>z<snap picture>x"});
  EXPECT_EQ(r.exit_code, 3);
  const std::vector<LogEvent>& log = r.log;
  auto wait = log.begin();
  while (wait != log.end() && !(wait->kind == "wait" && wait->value == "2")) ++wait;
  ASSERT_NE(wait, log.end());
  ASSERT_NE(wait + 1, log.end());
  // The message's tune starts with the answer; "z" comes 1 s later.
  EXPECT_EQ((wait + 1)->value, "o2l6a>l12fedc+");
  EXPECT_EQ((wait + 1)->t - (wait - 1)->t, 1000);

  const Snapshot& pic = r.snaps.at("picture");
  EXPECT_EQ(pic.text(1, 1, 8), " 32000  ");
  EXPECT_EQ(pic.text(1, 30, 43), "dens.=  1.07,  30000 = 200 X 150 positions ");
  for (int row = 2; row <= 30; ++row)
    EXPECT_EQ(pic.rows[static_cast<std::size_t>(row - 1)], blank(80)) << row;
}

TEST(Choice1, CheckedAndFastProgramsDrawTheSameAndLanguagesTossTheSame) {
  const std::string keys = choice1("200", "150", "1") + "<snap picture>x";
  const RunResult checked = run({.program = "spredix_en", .keys = keys, .seed = 21});
  const RunResult fast = run({.program = "spredix_en_fast", .keys = keys, .seed = 21});
  const RunResult dutch = run({.program = "spredix_nl", .keys = keys, .seed = 21});
  EXPECT_EQ(checked.exit_code, 3);
  EXPECT_EQ(fast.exit_code, 3);
  EXPECT_EQ(checked.snaps.at("picture").rows, fast.snaps.at("picture").rows);
  EXPECT_EQ(checked.snaps.at("picture").colours, fast.snaps.at("picture").colours);
  EXPECT_EQ(checked.screen.rows, fast.screen.rows);
  EXPECT_EQ(checked.screen.colours, fast.screen.colours);
  for (int row = 4; row <= 24; ++row)
    EXPECT_EQ(dutch.screen.text(row, 1, 4), checked.screen.text(row, 1, 4)) << row;
}

}  // namespace
}  // namespace spredix::test
