// SPDX-License-Identifier: MIT
// The four parameter prompts at their boundaries, in both builds: each
// answer is either taken as it stands (or as the default, for 0) or asked
// again on a wiped row. The bounds below are written out, not read from the
// code, so that a wrong bound there fails here.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "steps/parameters.h"
#include "steps/prompts.h"
#include "support/scripted_services.h"
#include "texts/texts.h"

namespace spredix {
namespace {

using test::ScriptedProgram;

struct PromptCase {
  const char* prompt;
  int nx, ny;  // the field the distance prompt is asked for
  const char* answer;
  const char* expected;  // the value kept, as the program prints it; nullptr: asked again
};

// The answer typed after a rejected one, accepted by every prompt here.
constexpr const char* kFallback = "5";

const PromptCase kCases[] = {
    {"nx", 0, 0, "9", nullptr},
    {"nx", 0, 0, "10", "10"},
    {"nx", 0, 0, "200", "200"},
    {"nx", 0, 0, "201", nullptr},
    {"nx", 0, 0, "0", "65"},
    {"nx", 0, 0, "", "65"},
    {"nx", 0, 0, "-5", nullptr},
    {"nx", 0, 0, "65", "65"},
    {"ny", 0, 0, "4", nullptr},
    {"ny", 0, 0, "5", "5"},
    {"ny", 0, 0, "150", "150"},
    {"ny", 0, 0, "151", nullptr},
    {"ny", 0, 0, "0", "40"},
    {"ny", 0, 0, "-1", nullptr},
    {"ny", 0, 0, "40", "40"},
    {"d", 0, 0, "-0.5", nullptr},
    {"d", 0, 0, "-.001", nullptr},
    {"d", 0, 0, ".001", ".001"},
    {"d", 0, 0, "10", "10"},
    {"d", 0, 0, "10.00001", nullptr},
    {"d", 0, 0, "10.5", nullptr},
    {"d", 0, 0, "0", ".25"},
    {"d", 0, 0, "-0", ".25"},
    {"d", 0, 0, ".25", ".25"},
    {"dist", 65, 40, "1", "1"},
    {"dist", 65, 40, "40", "40"},
    {"dist", 65, 40, "41", nullptr},
    {"dist", 65, 40, "0", "3"},
    {"dist", 65, 40, "-1", nullptr},
    {"dist", 65, 40, "3", "3"},
    {"dist", 10, 5, "5", "5"},
    {"dist", 10, 5, "6", nullptr},
    {"dist", 5, 10, "6", nullptr},
    {"dist", 200, 150, "150", "150"},
    {"dist", 200, 150, "151", nullptr},
};

std::string kept_value(const PromptCase& c, ScriptedProgram& run) {
  const ProgramValues& v = run.program.values;
  const std::string name = c.prompt;
  if (name == "nx") return std::to_string(v.Nx.get());
  if (name == "ny") return std::to_string(v.Ny.get());
  if (name == "dist") return std::to_string(v.min_distance.get());
  std::string shown = format_free(v.D);
  return shown.substr(1, shown.size() - 2);
}

void ask(const PromptCase& c, Program& program) {
  const std::string name = c.prompt;
  if (name == "nx") return ask_nx(program);
  if (name == "ny") return ask_ny(program);
  if (name == "d") return ask_fill_density(program);
  program.values.Nx = c.nx;
  program.values.Ny = c.ny;
  ask_min_distance(program);
}

// How often the prompt was shown: its tune before each showing, and twice
// between a rejected answer and the next showing.
int prompt_tunes(const std::string& log) {
  int tunes = 0;
  for (auto at = log.find("\"tune\":\"o4l12d\""); at != std::string::npos;
       at = log.find("\"tune\":\"o4l12d\"", at + 1)) {
    ++tunes;
  }
  return tunes;
}

TEST(Prompts, EachTakesItsRangeAndAsksAgainOutsideIt) {
  for (const PromptCase& c : kCases) {
    SCOPED_TRACE(std::string(c.prompt) + " answer \"" + c.answer + "\"");
    const std::string plain_fallback = kFallback;
    const std::string fallback =
        std::string(c.prompt) == "nx" ? "1" + plain_fallback : plain_fallback;
    ScriptedProgram run(std::string(c.answer) + "<Enter>" + fallback + "<Enter>");
    ASSERT_EQ(run.run([&] { ask(c, run.program); }), -1);
    if (c.expected) {
      EXPECT_EQ(kept_value(c, run), c.expected);
      EXPECT_EQ(prompt_tunes(run.log()), 1);
    } else {
      EXPECT_EQ(kept_value(c, run), fallback);
      EXPECT_EQ(prompt_tunes(run.log()), 3);
    }
  }
}

TEST(Prompts, ARejectedAnswerWipesItsOwnRowOnly) {
  struct Row {
    std::function<void(Program&)> ask;
    int row;
    std::string taken;
  };
  for (const Row& r :
       {Row{ask_nx, 20, "12"}, Row{ask_ny, 22, "12"}, Row{ask_fill_density, 24, "2"}}) {
    ScriptedProgram run("999<Enter>" + r.taken + "<Enter>");
    run.io.move_cursor(r.row - 1, 1);
    run.io.print_text("above", true);
    run.io.move_cursor(r.row + 1, 1);
    run.io.print_text("below", true);
    run.run([&] { r.ask(run.program); });
    EXPECT_EQ(run.text(r.row - 1, 1, 5), "above");
    EXPECT_EQ(run.text(r.row + 1, 1, 5), "below");
    const std::string shown = run.text(r.row, 1, 80);
    EXPECT_EQ(shown.substr(shown.rfind(':') + 1),
              " " + r.taken + std::string(78 - shown.rfind(':') - r.taken.size(), ' '))
        << "row " << r.row;
  }
}

// "(default=65, 10 thru 200)", "(default=.25, 0+ tot 10)": the numbers a
// prompt names, in both languages, are the ones its code uses.
TEST(Prompts, TheirTextsNameTheDefaultAndRangeTheCodeUses) {
  const std::regex named(
      R"(\(default=([.0-9]+), ([0-9+]+) (?:thru|tot) ([0-9]+|Nx (?:or|of) Ny)\))");
  for (const Texts* t : {&kEnglishTexts, &kDutchTexts}) {
    std::smatch m;
    const std::string nx(t->ask_nx), ny(t->ask_ny), d(t->ask_fill_density),
        dist(t->ask_min_distance);
    ASSERT_TRUE(std::regex_search(nx, m, named)) << nx;
    EXPECT_EQ(m[1], std::to_string(kNxPrompt.default_value));
    EXPECT_EQ(m[2], std::to_string(kNxPrompt.min));
    EXPECT_EQ(m[3], std::to_string(kNxPrompt.max));
    ASSERT_TRUE(std::regex_search(ny, m, named)) << ny;
    EXPECT_EQ(m[1], std::to_string(kNyPrompt.default_value));
    EXPECT_EQ(m[2], std::to_string(kNyPrompt.min));
    EXPECT_EQ(m[3], std::to_string(kNyPrompt.max));
    ASSERT_TRUE(std::regex_search(d, m, named)) << d;
    EXPECT_EQ(std::stof(m[1]), kDensityPrompt.default_value);
    EXPECT_EQ(m[2], "0+");
    EXPECT_EQ(std::stof(m[3]), kDensityPrompt.max);
    ASSERT_TRUE(std::regex_search(dist, m, named)) << dist;
    EXPECT_EQ(m[1], std::to_string(kDistancePrompt.default_value));
    EXPECT_EQ(m[2], std::to_string(kDistancePrompt.min));
  }
}

}  // namespace
}  // namespace spredix
