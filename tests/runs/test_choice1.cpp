// Menu choice 1 as the three programs run it: the picture's status row, the
// overflow message, the statistics page and the keys typed ahead.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "texts/texts.h"

namespace spredix::test {
namespace {

// The texts that carry numbers, as each language shows them at the defaults
// and after the cap of a 200 x 150 field.
struct Shown {
  std::string title_defaults;
  std::string page_title_defaults;
  std::string message_capped;
  std::string page_title_capped;
  std::string times;     // between the share and the k field
  int k_width;
  std::string selected;  // after the k field
};

const Shown& shown_by(const std::string& program) {
  static const Shown dutch{"dichth= 0.25,   2600 =  65 X  40 posities",
                           "Vulstatistiek van de  2600 posities (  650 worpen)",
                           ">>> Overflow >>> maximum dichtheid  1.07 nemen",
                           "Vulstatistiek van de 30000 posities (32000 worpen)",
                           " percent ",
                           4,
                           "  maal geselecteerd"};
  static const Shown english{"dens.=  0.25,   2600 =  65 X  40 positions",
                             "Fill stats. about the  2600 positions (  650 tosses)",
                             ">>> Overflow >>> taken maximum density  1.07 ",
                             "Fill stats. about the 30000 positions (32000 tosses)",
                             " %  ",
                             5,
                             "  times selected"};
  return program == "spredix_nl" ? dutch : english;
}

const Texts& texts_of(const std::string& program) {
  return program == "spredix_nl" ? kDutchTexts : kEnglishTexts;
}

std::string blank(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

std::string field(int value, int width) {
  std::string s = std::to_string(value);
  return blank(width - static_cast<int>(s.size())) + s;
}

std::string choice1(const std::string& nx, const std::string& ny, const std::string& d) {
  return kPastHelp + "1<Enter>" + nx + "<Enter>" + ny + "<Enter>" + d + "<Enter>";
}

std::vector<std::string> values_of(const std::vector<LogEvent>& events) {
  std::vector<std::string> out;
  for (const LogEvent& e : events) out.push_back(e.value);
  return out;
}

// Checks the 21 lines of the page and returns the shares they show.
std::vector<double> page_shares(const Snapshot& page, const Shown& shown) {
  std::vector<double> shares;
  const int k_column = 5 + static_cast<int>(shown.times.size());
  for (int k = 0; k <= 20; ++k) {
    const int row = 4 + k;
    SCOPED_TRACE("row " + std::to_string(row));
    const std::string share = page.text(row, 1, 4);
    EXPECT_EQ(share[2], '.');
    EXPECT_EQ(page.text(row, 5, static_cast<int>(shown.times.size())), shown.times);
    EXPECT_EQ(page.text(row, k_column, shown.k_width), field(k, shown.k_width));
    EXPECT_EQ(page.text(row, k_column + shown.k_width, static_cast<int>(shown.selected.size()) + 1),
              shown.selected + " ");
    EXPECT_EQ(page.colour(row, 1), 'f');
    shares.push_back(std::stod(share));
  }
  return shares;
}

double sum(const std::vector<double>& values) {
  double s = 0;
  for (double v : values) s += v;
  return s;
}

void expect_page_frame(const Snapshot& page, const Texts& t, const std::string& title) {
  EXPECT_EQ(page.text(1, 1, static_cast<int>(title.size()) + 1), title + " ");
  EXPECT_EQ(page.colour(1, 1), 'b');
  for (int row : {2, 3, 25, 26, 27, 29, 30}) EXPECT_EQ(page.rows[static_cast<std::size_t>(row - 1)], blank(80)) << row;
  EXPECT_EQ(page.text(28, 1, 13), std::string(t.page_key_prompt) + " ");
  EXPECT_EQ(page.colour(28, 2), 'b');
}

class Choice1InEachProgram : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(Programs, Choice1InEachProgram, ::testing::ValuesIn(kPrograms));

TEST_P(Choice1InEachProgram, DefaultsShowCounterPromptTitleAndPage) {
  const Shown& shown = shown_by(GetParam());
  const Texts& t = texts_of(GetParam());
  const RunResult r = run({.program = GetParam(), .keys = choice1("", "", "") + "<snap picture>x", .seed = 7});
  EXPECT_EQ(r.exit_code, 3);  // the script ran out at the page

  const Snapshot& pic = r.snaps.at("picture");
  EXPECT_EQ(pic.text(1, 1, 14), " 650" + blank(10));
  for (int c = 2; c <= 4; ++c) EXPECT_EQ(pic.colour(1, c), 'e');
  EXPECT_EQ(pic.text(1, 15, 15), std::string(t.picture_key_prompt) + blank(4));
  for (int c = 15; c <= 25; ++c) EXPECT_EQ(pic.colour(1, c), 'b');
  EXPECT_EQ(pic.text(1, 30, 51), shown.title_defaults + blank(51 - static_cast<int>(shown.title_defaults.size())));
  EXPECT_EQ(pic.colour(1, 30), 'c');
  const int title_end = 29 + static_cast<int>(shown.title_defaults.size());
  EXPECT_EQ(pic.colour(1, title_end), 'c');
  EXPECT_EQ(pic.colour(1, title_end + 1), '0');
  for (int row = 2; row <= 30; ++row) EXPECT_EQ(pic.rows[static_cast<std::size_t>(row - 1)], blank(80)) << row;

  expect_page_frame(r.screen, t, shown.page_title_defaults);
  const std::vector<double> shares = page_shares(r.screen, shown);
  EXPECT_NEAR(sum(shares), 100.0, 21 * 0.05);
  EXPECT_GT(shares[0], 75.0);
  EXPECT_LT(shares[0], 81.0);

  const std::vector<std::string> tunes = r.tunes();
  const std::vector<std::string> tail(tunes.end() - 6, tunes.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"l6b-", "o4l12d", "o4l12d", "o4l12d", "o2l6a>l12fedc+", "l6d<a"}));
  EXPECT_EQ(values_of(r.events("wait")), (std::vector<std::string>{"0", "0", "0", "0", "0"}));
}

TEST_P(Choice1InEachProgram, CapShowsTheMessageBelowThePromptsAndPausesTwoSeconds) {
  const Shown& shown = shown_by(GetParam());
  const Texts& t = texts_of(GetParam());
  const RunResult r = run({.program = GetParam(),
                           .keys = choice1("200", "150", "10") + "<snap message><wait 30>x",
                           .seed = 3});
  EXPECT_EQ(r.exit_code, 3);

  const Snapshot& msg = r.snaps.at("message");
  EXPECT_EQ(msg.text(20, 1, static_cast<int>(t.ask_nx.size()) + 3), std::string(t.ask_nx) + "200");
  EXPECT_EQ(msg.text(24, 1, static_cast<int>(t.ask_fill_density.size()) + 2), std::string(t.ask_fill_density) + "10");
  EXPECT_EQ(msg.rows[24], blank(80));
  EXPECT_EQ(msg.text(26, 1, static_cast<int>(shown.message_capped.size()) + 1), shown.message_capped + " ");
  for (int c = 1; c <= static_cast<int>(shown.message_capped.size()); ++c) EXPECT_EQ(msg.colour(26, c), 'c') << c;

  // The fourth prompt tune follows the message; the pause runs out after 2 s.
  const std::vector<LogEvent>& log = r.log;
  auto wait = log.begin();
  while (wait != log.end() && !(wait->kind == "wait" && wait->value == "2")) ++wait;
  ASSERT_NE(wait, log.end());
  ASSERT_NE(wait, log.begin());
  EXPECT_EQ((wait - 1)->value, "o4l12d");
  ASSERT_NE(wait + 1, log.end());
  EXPECT_EQ((wait + 1)->value, "o2l6a>l12fedc+");
  EXPECT_EQ((wait + 1)->t - wait->t, 2000);

  expect_page_frame(r.screen, t, shown.page_title_capped);
  EXPECT_NEAR(sum(page_shares(r.screen, shown)), 100.0, 21 * 0.05);
}

TEST(Choice1, ExactlyThirtyTwoThousandTossesNeedNoCap) {
  const RunResult r = run({.keys = choice1("80", "80", "5") + "<snap picture>x", .seed = 5});
  EXPECT_EQ(r.exit_code, 3);
  const Snapshot& pic = r.snaps.at("picture");
  EXPECT_EQ(pic.text(1, 1, 8), " 32000  ");
  EXPECT_EQ(pic.text(1, 30, 43), "dens.=  5.00,   6400 =  80 X  80 positions ");
  for (int row = 2; row <= 30; ++row) EXPECT_EQ(pic.rows[static_cast<std::size_t>(row - 1)], blank(80)) << row;
  EXPECT_EQ(values_of(r.events("wait")), (std::vector<std::string>{"0", "0", "0", "0", "0"}));
  expect_page_frame(r.screen, kEnglishTexts, "Fill stats. about the  6400 positions (32000 tosses)");
  EXPECT_NEAR(sum(page_shares(r.screen, shown_by("spredix_en"))), 100.0, 21 * 0.05);
}

TEST(Choice1, HalfTossGoesToTheEvenCountWhileTheTitleRoundsHalfUp) {
  const RunResult r = run({.keys = choice1("10", "5", "") + "<snap picture>x", .seed = 9});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.snaps.at("picture").text(1, 1, 5), " 12  ");
  // N x D = 12.5 in the "#####" field.
  expect_page_frame(r.screen, kEnglishTexts, "Fill stats. about the    50 positions (   13 tosses)");
  // Each of the 50 positions is 2 percent: k times the positions of k adds
  // up to the 12 tosses.
  const std::vector<double> shares = page_shares(r.screen, shown_by("spredix_en"));
  double tosses = 0;
  for (int k = 0; k <= 20; ++k) {
    const double positions = shares[static_cast<std::size_t>(k)] / 2.0;
    EXPECT_EQ(positions, std::round(positions)) << k;
    tosses += k * positions;
  }
  EXPECT_EQ(tosses, 12.0);
  EXPECT_EQ(sum(shares), 100.0);
}

TEST(Choice1, NoTossLeavesTheCounterOutAndShowsAHundredPercentWhole) {
  const RunResult r = run({.keys = choice1("10", "5", ".001") + "<snap picture>x"});
  EXPECT_EQ(r.exit_code, 3);
  const Snapshot& pic = r.snaps.at("picture");
  EXPECT_EQ(pic.text(1, 1, 14), blank(14));
  for (int c = 1; c <= 14; ++c) EXPECT_EQ(pic.colour(1, c), '0');
  expect_page_frame(r.screen, kEnglishTexts, "Fill stats. about the    50 positions (    0 tosses)");
  EXPECT_EQ(r.screen.text(4, 1, 32), "%100.0 %      0  times selected ");
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(r.screen.text(4 + k, 1, 30), " 0.0 %  " + field(k, 5) + "  times selected ") << k;
  }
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
  for (int row = 2; row <= 30; ++row) EXPECT_EQ(pic.rows[static_cast<std::size_t>(row - 1)], blank(80)) << row;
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
  for (int row = 4; row <= 24; ++row) EXPECT_EQ(dutch.screen.text(row, 1, 4), checked.screen.text(row, 1, 4)) << row;
}

}  // namespace
}  // namespace spredix::test
