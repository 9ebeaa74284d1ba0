// Menu choice 2, the homogeneous distribution, as the three programs run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/text_format.h"
#include "support/run_program.h"
#include "texts/texts.h"

namespace spredix::test {
namespace {

const Texts& texts_of(const std::string& program) {
  return program == "spredix_nl" ? kDutchTexts : kEnglishTexts;
}

// Choice 2 with the three answers, then a snapshot over the finished
// picture and one on the statistics page, each dismissed by a key.
std::string choice_two(const std::string& answers) {
  return kPastHelp + "2<Enter>" + answers + "<snap field>x<snap page>x";
}
const std::string kDefaults = "<Enter><Enter><Enter>";

std::string right_aligned(int value, std::size_t width) {
  std::string s = std::to_string(value);
  return std::string(width - std::min(width, s.size()), ' ') + s;
}

// A value of the statistics page, printed behind its 35-character label.
int page_value(const Snapshot& page, int row) { return std::stoi(page.text(row, 36, 10)); }

// The tunes from the menu prompt of choice 2 up to the pause over the
// finished picture: the three prompts, the announcement of the filling in
// and one per filled position.
long fill_phase_prompt_tunes(const RunResult& r) {
  const std::vector<std::string> tunes = r.tunes();
  const auto menu = std::find(tunes.begin(), tunes.end(), "l6b-");
  const auto picture = std::find(menu, tunes.end(), "o2l6a>l12fedc+");
  EXPECT_NE(picture, tunes.end());
  EXPECT_TRUE(std::all_of(std::next(menu), picture, [](const std::string& t) { return t == "o4l12d"; }));
  return std::distance(menu, picture) - 1;
}

std::string equivalent_distance_shown(const Texts& t, int positions, int by_tossing) {
  const float d = std::sqrt(static_cast<float>(positions) / static_cast<float>(by_tossing));
  if (t.equivalent_distance_plain) return format_free(d);
  const UsingValue v = UsingValue::real(d);
  return format_using(t.equivalent_distance_template, {&v, 1}) + " ";
}

class Choice2InEachProgram : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(Programs, Choice2InEachProgram, ::testing::ValuesIn(kPrograms));

TEST_P(Choice2InEachProgram, DefaultRunStatusLinePictureAndPage) {
  const Texts& t = texts_of(GetParam());
  const RunResult r = run({.program = GetParam(), .keys = choice_two(kDefaults), .seed = 7});
  EXPECT_EQ(r.exit_code, 3);  // back at the menu prompt
  const Snapshot& field = r.snaps.at("field");
  const Snapshot& page = r.snaps.at("page");

  const std::string status = GetParam() == "spredix_nl"
                                 ? "Plaatsen: 2600 /Afstand: 3 /Max.:  336 /Bezet:"
                                 : "Posns. :  2600 /Dist. :  3 /Max.:  336 /Fill: ";
  EXPECT_EQ(field.text(1, 1, 46), status);
  const int total = page_value(page, 9);
  EXPECT_EQ(field.text(1, 47, 5), right_aligned(total, 5));
  for (int c = 1; c <= 51; ++c) EXPECT_EQ(field.colour(1, c), 'e') << c;
  EXPECT_EQ(field.text(1, 60, 16), std::string(t.field_key_prompt));
  EXPECT_EQ(field.colour(1, 60), 'b');

  std::string title(t.fill_title);
  title.replace(title.find("#####"), 5, right_aligned(total, 5));
  EXPECT_EQ(page.text(1, 1, static_cast<int>(title.size())), title);
  EXPECT_EQ(page.colour(1, 1), 'b');
  for (int row = 4; row <= 10; ++row) {
    EXPECT_EQ(page.text(row, 1, 35), std::string(t.fill_labels[static_cast<std::size_t>(row - 4)]));
    EXPECT_EQ(page.colour(row, 1), 'f') << row;
  }
  EXPECT_EQ(page_value(page, 4), 2600);
  EXPECT_EQ(page_value(page, 5), 3);
  EXPECT_EQ(page_value(page, 6), 336);
  const int by_tossing = page_value(page, 7);
  EXPECT_GT(by_tossing, 0);
  EXPECT_EQ(page_value(page, 8), total - by_tossing);
  const std::string distance = equivalent_distance_shown(t, 2600, by_tossing);
  EXPECT_EQ(page.text(10, 36, static_cast<int>(distance.size())), distance);
  EXPECT_EQ(page.text(14, 1, static_cast<int>(t.page_key_prompt.size())), std::string(t.page_key_prompt));
  EXPECT_EQ(page.colour(14, 2), 'b');

  EXPECT_EQ(fill_phase_prompt_tunes(r), 3 + 1 + page_value(page, 8));
  const std::vector<std::string> tunes = r.tunes();
  const auto menu = std::find(tunes.begin(), tunes.end(), "l6b-");
  const auto picture = std::find(menu, tunes.end(), "o2l6a>l12fedc+");
  ASSERT_GE(std::distance(picture, tunes.end()), 3);
  EXPECT_EQ(*std::next(picture), "l6d<a");
  EXPECT_EQ(*std::next(picture, 2), "l6b-");
  const auto waits = r.events("wait");
  ASSERT_EQ(waits.size(), 5u);  // three help pages, the picture, the page
  for (const LogEvent& w : waits) EXPECT_EQ(w.value, "0");
}

TEST_P(Choice2InEachProgram, DistanceFiveOnTenByFiveTossesTheTwoThatFitAndFillsNothing) {
  const Texts& t = texts_of(GetParam());
  const RunResult r = run({.program = GetParam(), .keys = choice_two("10<Enter>5<Enter>5<Enter>"), .seed = 7});
  EXPECT_EQ(r.exit_code, 3);
  const Snapshot& page = r.snaps.at("page");
  ASSERT_EQ(page_value(page, 7), 2);
  EXPECT_EQ(page_value(page, 4), 50);
  EXPECT_EQ(page_value(page, 6), 2);
  EXPECT_EQ(page_value(page, 8), 0);
  EXPECT_EQ(page_value(page, 9), 2);
  // The square root of 50 / 2.
  EXPECT_EQ(page.text(10, 36, 6), t.equivalent_distance_plain ? " 5    " : "  5.0 ");
  EXPECT_EQ(fill_phase_prompt_tunes(r), 3 + 1);
}

TEST_P(Choice2InEachProgram, DistanceOneFillsEveryPosition) {
  const RunResult r = run({.program = GetParam(), .keys = choice_two("10<Enter>5<Enter>1<Enter>"), .seed = 3});
  EXPECT_EQ(r.exit_code, 3);
  const Snapshot& page = r.snaps.at("page");
  EXPECT_EQ(page_value(page, 6), 50);
  EXPECT_EQ(page_value(page, 9), 50);
  EXPECT_EQ(r.snaps.at("field").text(1, 47, 5), "   50");
  EXPECT_EQ(fill_phase_prompt_tunes(r), 3 + 1 + page_value(page, 8));
}

TEST_P(Choice2InEachProgram, KeyTypedDuringTossingPrintsStopAndEndsTheProgram) {
  const RunResult r = run({.program = GetParam(), .keys = kPastHelp + "2<Enter>" + kDefaults + "<wait 0>x"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.screen.text(2, 1, 5), "STOP ");
  EXPECT_EQ(r.screen.colour(2, 1), 'f');
  // Noticed after the first toss, which is always accepted.
  EXPECT_EQ(r.screen.text(1, 47, 5), "    1");
  EXPECT_EQ(r.events("wait").size(), 3u);  // the help pages only: no picture pause, no page
  const std::vector<std::string> tunes = r.tunes();
  EXPECT_EQ(std::count(tunes.begin(), tunes.end(), "o4l12d"), 3);
  EXPECT_EQ(tunes.back(), "o4l12d");
  ASSERT_FALSE(r.log.empty());
  EXPECT_EQ(r.log.back().kind, "exit");
}

TEST_P(Choice2InEachProgram, DistanceOverNinetyNineIsShownWiderThanItsField) {
  const RunResult r =
      run({.program = GetParam(), .keys = choice_two("200<Enter>150<Enter>101<Enter>"), .seed = 7});
  EXPECT_EQ(r.exit_code, 3);
  const Snapshot& field = r.snaps.at("field");
  if (GetParam() == "spredix_nl") {
    EXPECT_EQ(field.text(1, 1, 40), "Plaatsen:30000 /Afstand:%101 /Max.: 5050");
  } else {
    EXPECT_EQ(field.text(1, 1, 40), "Posns. : 30000 /Dist. : %101 /Max.: 5050");
  }
  const Snapshot& page = r.snaps.at("page");
  EXPECT_EQ(page_value(page, 5), 101);
  EXPECT_EQ(page_value(page, 6), 5050);
  EXPECT_LE(page_value(page, 9), 4);
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Choice2, CheckedAndFastProgramsGiveTheSameRun) {
  for (const unsigned seed : {5u, 11u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string keys = choice_two("80<Enter>60<Enter>2<Enter>");
    const RunResult checked = run({.program = "spredix_en", .keys = keys, .seed = seed});
    const RunResult fast = run({.program = "spredix_en_fast", .keys = keys, .seed = seed});
    for (const char* snap : {"field", "page"}) {
      EXPECT_EQ(checked.snaps.at(snap).rows, fast.snaps.at(snap).rows) << snap;
      EXPECT_EQ(checked.snaps.at(snap).colours, fast.snaps.at(snap).colours) << snap;
    }
    auto picture = [](const RunResult& r) {
      return file_bytes(std::filesystem::path(r.png_path).parent_path() / "snaps" / "field.png");
    };
    const std::string picture_checked = picture(checked);
    EXPECT_FALSE(picture_checked.empty());
    EXPECT_EQ(picture_checked, picture(fast));
    EXPECT_EQ(checked.tunes(), fast.tunes());
  }
}

}  // namespace
}  // namespace spredix::test
