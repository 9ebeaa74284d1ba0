// Start-up, help pages and the main menu, as the three programs run them.
#include <gtest/gtest.h>

#include <string>

#include "formats/cp437.h"
#include "support/run_program.h"
#include "texts/texts.h"

namespace spredix::test {
namespace {

const Texts& texts_of(const std::string& program) {
  return program == "spredix_nl" ? kDutchTexts : kEnglishTexts;
}

std::string shown(std::string_view cp437) {
  std::string s = cp437_string_to_utf8(cp437);
  return s;
}

std::string padded(std::string_view cp437) {
  std::string s = shown(cp437);
  // A row of the dump is 80 cells; pad with blanks to compare whole rows.
  std::size_t cells = cp437.size();
  while (cells++ < 80) s += ' ';
  return s;
}

class EachProgram : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(Programs, EachProgram, ::testing::ValuesIn(kPrograms));

TEST_P(EachProgram, HelpPagesComeFirstLineByLineWithTheirTunes) {
  const Texts& t = texts_of(GetParam());
  const RunResult r = run({.program = GetParam(), .keys = "<snap p1> <snap p2><Shift><snap p3>x"});
  EXPECT_EQ(r.exit_code, 3);  // the script ran out at the menu prompt
  const std::vector<std::string> expected_tunes = {"o2l6a>l12fedc+", "l6d", "<l6a", "l6b-"};
  EXPECT_EQ(r.tunes(), expected_tunes);
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const Snapshot& snap = r.snaps.at("p" + std::to_string(p + 1));
    const HelpPage& page = t.help_pages[static_cast<std::size_t>(p)];
    EXPECT_EQ(snap.rows[0], padded(page.header));
    for (int c = 1; c <= static_cast<int>(page.header.size()); ++c) EXPECT_EQ(snap.colour(1, c), 'b');
    for (int row = 2; row <= 4; ++row) EXPECT_EQ(snap.rows[row - 1], std::string(80, ' '));
    for (std::size_t i = 0; i < page.body.size(); ++i) {
      const int row = static_cast<int>(i) + 5;
      EXPECT_EQ(snap.rows[row - 1], padded(page.body[i])) << "row " << row;
      if (!page.body[i].empty()) EXPECT_EQ(snap.colour(row, 1), 'f') << "row " << row;
    }
    for (int row = static_cast<int>(page.body.size()) + 5; row <= 30; ++row) {
      EXPECT_EQ(snap.rows[row - 1], std::string(80, ' ')) << "row " << row;
    }
  }
  // One wait per page, each without a time limit.
  const auto waits = r.events("wait");
  ASSERT_EQ(waits.size(), 3u);
  for (const LogEvent& w : waits) EXPECT_EQ(w.value, "0");
}

TEST_P(EachProgram, MenuTextsAndColours) {
  const Texts& t = texts_of(GetParam());
  const RunResult r = run({.program = GetParam(), .keys = kPastHelp});
  EXPECT_EQ(r.exit_code, 3);
  const Snapshot& s = r.screen;
  EXPECT_EQ(s.rows[0], padded(t.menu_title));
  EXPECT_EQ(s.colour(1, 5), 'b');
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.rows[static_cast<std::size_t>(4 + i)], padded(t.menu_options[static_cast<std::size_t>(i)]));
    EXPECT_EQ(s.colour(5 + i, 7), 'f');
  }
  for (int row : {2, 3, 4, 9, 10, 11}) EXPECT_EQ(s.rows[static_cast<std::size_t>(row - 1)], std::string(80, ' '));
  EXPECT_EQ(s.rows[11], padded(t.menu_prompt));
  EXPECT_EQ(s.colour(12, 7), 'b');
}

TEST_P(EachProgram, EmptyAnswerPlaysTheStopTuneAndEndsWithTheMenuShown) {
  const Texts& t = texts_of(GetParam());
  const RunResult r = run({.program = GetParam(), .keys = kPastHelp + "<Enter>"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.tunes().back(), "l12c+egb->d");
  EXPECT_EQ(r.screen.rows[0], padded(t.menu_title));
  ASSERT_FALSE(r.log.empty());
  EXPECT_EQ(r.log.back().kind, "exit");
  EXPECT_EQ(r.log.back().value, "0");
}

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

TEST(Menu, AnswerWithBlanksCountsAndChoiceTwoAsksBelowTheMenu) {
  const RunResult r = run({.keys = kPastHelp + " 2 <Enter>"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.screen.rows[19], padded(kEnglishTexts.ask_nx));
  EXPECT_EQ(r.screen.colour(20, 2), 'b');
  EXPECT_EQ(r.screen.rows[0], padded(kEnglishTexts.menu_title));
  EXPECT_EQ(r.tunes().back(), "o4l12d");
}

TEST(Menu, CommaAnswerIsAskedAgainWithoutRedrawingTheMenu) {
  const RunResult r = run({.keys = kPastHelp + "1,2<Enter>"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.screen.text(12, 18, 3), "1,2");
  EXPECT_EQ(r.screen.text(13, 1, 15), "Redo from start");
  EXPECT_EQ(r.screen.text(14, 1, 17), shown(kEnglishTexts.menu_prompt));
  EXPECT_EQ(r.tunes().size(), 4u);  // no second "l6b-"
}

TEST(Menu, ChoiceThreeShowsTheHelpPagesAgainThenTheMenu) {
  const RunResult first = run({.keys = "<snap page1>"});
  const RunResult r = run({.keys = kPastHelp + "3<Enter><snap again>   "});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.snaps.at("again").rows, first.snaps.at("page1").rows);
  const std::vector<std::string> expected = {"o2l6a>l12fedc+", "l6d", "<l6a", "l6b-",
                                             "o2l6a>l12fedc+", "l6d", "<l6a", "l6b-"};
  EXPECT_EQ(r.tunes(), expected);
  EXPECT_EQ(r.screen.rows[0], padded(kEnglishTexts.menu_title));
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

TEST(Errors, CtrlBreakAtAPromptShowsTheReport) {
  for (const std::string& program : kPrograms) {
    SCOPED_TRACE(program);
    const RunResult r = run({.program = program, .keys = kPastHelp + "<Ctrl+Break>k"});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.screen.text(13, 1, 7), "*Break*");
    EXPECT_EQ(r.screen.text(15, 1, 31), "Hit any key to return to system");
    ASSERT_GE(r.log.size(), 2u);
    EXPECT_EQ(r.log[r.log.size() - 2].kind, "error");
    EXPECT_EQ(r.log.back().value, "4");
  }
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
