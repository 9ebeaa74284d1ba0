// SPDX-License-Identifier: MIT
// The figures across scales as the summary, the CSV and the chart show
// them, on tallies made by hand: which cell sides and distances have a row,
// what a figure without runs shows, the columns of a run, and where the
// chart puts its bars and its line at random.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/batch_statistics.h"
#include "app/batch/chart_drawing.h"
#include "app/batch/scales_chart.h"
#include "app/batch/scales_report.h"
#include "texts/texts.h"

namespace spredix {
namespace {

// The first word of every line of a table that starts with a number,
// between the line that starts with `heading` and the next empty line.
std::vector<std::string> row_keys(const std::string& text, std::string_view heading) {
  std::istringstream in(text);
  std::vector<std::string> keys;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(heading)) inside = true;
    if (!inside) continue;
    if (line.empty()) break;
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (!first.empty() && first[0] >= '0' && first[0] <= '9') keys.push_back(first);
  }
  return keys;
}

// A run with `occupations` on the field and, at each distance, the pairs
// that random placement expects times g.
ScaleCounts made_run(const ExperimentParameters& p, long long occupations,
                     const std::vector<double>& g) {
  ScaleCounts c;
  c.occupations = occupations;
  for (int r = 0; r <= kFarthestPairs; ++r) {
    const double expected = expected_pairs(placement_of(p.choice), occupations, p.nx, p.ny, r);
    c.pairs[static_cast<std::size_t>(r)] = std::llround(expected * g[static_cast<std::size_t>(r)]);
  }
  for (std::size_t s = 0; s < kCellSideCount; ++s) {
    const CellTiling tiling = cell_tiling(p.nx, p.ny, kCellSides[s]);
    if (!tiling.used()) continue;
    // Every cell alike but one, which holds one more.
    const long long each = occupations / tiling.cells();
    c.cells[s] = {each * tiling.cells() + 1, each * each * tiling.cells() + 2 * each + 1};
  }
  return c;
}

BatchTally tally_of(const ExperimentParameters& p, int runs) {
  BatchTally tally(p);
  for (int i = 0; i < runs; ++i)
    tally.scales->add(made_run(p, 300 + i, std::vector<double>(kFarthestPairs + 1, 1.0)));
  return tally;
}

TEST(ScalesReport, RowsForTheCellSidesWithFourWholeCellsAndTheFieldsDistances) {
  struct Case {
    int choice, nx, ny;
    std::vector<std::string> sides;
    std::string first_r, last_r;
  };
  const std::vector<Case> cases = {
      {1, 65, 40, {"1", "2", "4", "8", "16"}, "0", "20"},
      {2, 65, 40, {"1", "2", "4", "8", "16"}, "1", "20"},
      {1, 64, 16, {"1", "2", "4", "8", "16"}, "0", "20"},  // 4 x 1 cells of 16
      {1, 48, 16, {"1", "2", "4", "8"}, "0", "20"},        // 3 x 1
      {2, 200, 150, {"1", "2", "4", "8", "16", "32"}, "1", "20"},
      {2, 10, 5, {"1", "2"}, "1", "9"},  // no pair beyond 9
      {1, 21, 5, {"1", "2", "4"}, "0", "20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny) + ", choice " +
                 std::to_string(c.choice));
    const ExperimentParameters p{
        .choice = c.choice, .nx = c.nx, .ny = c.ny, .min_distance = 1, .scales = true};
    const std::string text = scales_tables(tally_of(p, 3), kEnglishTexts.batch);
    EXPECT_EQ(row_keys(text, kEnglishTexts.batch.cells_heading[0]), c.sides);
    const std::vector<std::string> distances = row_keys(text, kEnglishTexts.batch.pairs_heading[0]);
    ASSERT_FALSE(distances.empty());
    EXPECT_EQ(distances.front(), c.first_r);
    EXPECT_EQ(distances.back(), c.last_r);
    EXPECT_EQ(distances.size(),
              static_cast<std::size_t>(std::stoi(c.last_r) - std::stoi(c.first_r) + 1));
  }
}

TEST(ScalesReport, BothLanguagesGiveTheSameLinesAndNumbers) {
  const ExperimentParameters p{.choice = 1, .scales = true};
  const BatchTally tally = tally_of(p, 5);
  const std::string en = scales_tables(tally, kEnglishTexts.batch),
                    nl = scales_tables(tally, kDutchTexts.batch);
  const auto numbers = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream words(text);
    for (std::string w; words >> w;) {
      if (w.find_first_not_of("0123456789.+-") == std::string::npos &&
          w.find_first_of("0123456789") == 0) {
        out.push_back(w);
      }
    }
    return out;
  };
  EXPECT_EQ(numbers(en), numbers(nl));
  EXPECT_EQ(std::count(en.begin(), en.end(), '\n'), std::count(nl.begin(), nl.end(), '\n'));
  EXPECT_TRUE(en.starts_with("\nCounts in cells")) << en;
}

TEST(ScalesReport, WithoutRunsEveryFigureIsADash) {
  const ExperimentParameters p{.choice = 2, .scales = true};
  const std::string text = scales_tables(BatchTally(p), kEnglishTexts.batch);
  std::istringstream in(text);
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string key, rest;
    words >> key;
    if (key.empty() || key[0] < '0' || key[0] > '9') continue;
    ++rows;
    if (line.find(" x ") != std::string::npos)
      words >> rest >> rest >> rest;  // the cells "65 x 40"
    for (std::string w; words >> w;) EXPECT_EQ(w, "-") << line;
  }
  EXPECT_EQ(rows, 5 + 20);
}

TEST(ScalesReport, CsvValuesOfARun) {
  // 10 x 5: cells of 1 (50) and of 2 (5 x 2); 4 tosses, two on one
  // position, one beside it, one 3 away.
  const ExperimentParameters p{.choice = 1, .nx = 10, .ny = 5, .scales = true};
  ScaleCounts c;
  c.occupations = 4;
  c.cells[0] = {4, 4 + 1 + 1};
  c.cells[1] = {4, 9 + 1};
  c.pairs[0] = 1;
  c.pairs[1] = 2;
  c.pairs[3] = 3;
  const std::vector<std::string> names = scales_csv_names(1);
  const std::vector<std::string> values = scales_csv_values(p, c);
  ASSERT_EQ(names.size(), values.size());
  const auto value = [&](const std::string& name) {
    return values[static_cast<std::size_t>(std::find(names.begin(), names.end(), name) -
                                           names.begin())];
  };
  EXPECT_EQ(value("cell_mean_s1"), "0.08");
  EXPECT_EQ(std::stod(value("cell_variance_s1")), (50.0 * 6 - 16) / (50 * 49));
  EXPECT_EQ(value("cell_mean_s2"), "0.4");
  EXPECT_EQ(std::stod(value("cell_variance_s2")), (10.0 * 10 - 16) / (10 * 9));
  EXPECT_EQ(value("cell_mean_s4"), "");  // 2 x 1 cells
  EXPECT_EQ(value("pair_correlation_r2"), "0");
  // At r = 0: 1 pair against C(4,2) / 50 expected.
  EXPECT_EQ(std::stod(value("pair_correlation_r0")), 1 / (6.0 / 50));
  EXPECT_EQ(value("pair_correlation_r10"), "");  // no position pair at 10
  EXPECT_EQ(scales_csv_names(2).front(), "cell_mean_s1");
  EXPECT_EQ(scales_csv_names(2).back(), "pair_correlation_r20");
  EXPECT_EQ(scales_csv_names(2).size(), names.size() - 1);  // no r = 0
  for (const std::string& v : scales_csv_values(p, std::nullopt)) EXPECT_EQ(v, "");
}

// The colours in one pixel column between two rows.
std::vector<int> colours_down(const Screen& screen, int x, int y_top, int y_bottom) {
  std::vector<int> out;
  for (int y = y_top; y <= y_bottom; ++y) out.push_back(screen.pixel(x, y));
  return out;
}

bool holds(const std::vector<int>& colours, int colour) {
  return std::find(colours.begin(), colours.end(), colour) != colours.end();
}

TEST(ScalesChart, BarsWhereTheFiguresAreAndTheLineAtRandom) {
  // Choice 2 at distance 3: no pair below 3, twice the pairs at 3.
  const ExperimentParameters p{.choice = 2, .nx = 65, .ny = 40, .min_distance = 3, .scales = true};
  std::vector<double> g(kFarthestPairs + 1, 1.0);
  g[0] = g[1] = g[2] = 0;
  g[3] = 2;
  BatchTally tally(p);
  for (int i = 0; i < 4; ++i) tally.scales->add(made_run(p, 300, g));
  Screen screen;
  draw_scales_chart(screen, tally, kEnglishTexts.batch);
  // The distances from x = 336, 14 pixels each; the middle of a bar.
  const auto bar = [&](int r) {
    return colours_down(screen, 336 + 14 * r + 4, kChartTop, kChartBottom);
  };
  for (const int r : {0, 1, 2}) EXPECT_FALSE(holds(bar(r), colour::kCyan)) << r;
  for (const int r : {3, 4, 20}) EXPECT_TRUE(holds(bar(r), colour::kCyan)) << r;
  // The bar at 3 is twice as high as the one at 4, which reaches the
  // line at random.
  const auto top_of = [&](int r) {
    const std::vector<int> c = bar(r);
    return static_cast<int>(std::find(c.begin(), c.end(), colour::kCyan) - c.begin());
  };
  EXPECT_NEAR(kChartBottom - kChartTop - top_of(3), 2 * (kChartBottom - kChartTop - top_of(4)), 2);
  const std::vector<int> between = colours_down(screen, 336 + 14 * 4 + 1, kChartTop, kChartBottom);
  EXPECT_NEAR(static_cast<int>(std::find(between.begin(), between.end(), colour::kLightRed) -
                               between.begin()),
              top_of(4), 2);
  // Cell sides from x = 48, 32 pixels each: 32 has no bar at 65 x 40.
  const auto side = [&](int s) {
    return colours_down(screen, 48 + 32 * s + 12, kChartTop, kChartBottom);
  };
  for (const int s : {0, 1, 2, 3, 4}) EXPECT_TRUE(holds(side(s), colour::kCyan)) << s;
  EXPECT_FALSE(holds(side(5), colour::kCyan));
  std::string title;
  for (int column = 1; column <= Screen::kColumns; ++column)
    title += static_cast<char>(screen.cell(1, column).character);
  EXPECT_NE(title.find("Across scales: 4 runs of 65 x 40, min. distance 3"), std::string::npos)
      << title;
}

// The chart's texts whole on the screen in both languages, at the widest
// title the options allow.
TEST(ScalesChart, TextsFitTheScreenInBothLanguages) {
  const ExperimentParameters p{
      .choice = 2, .nx = 200, .ny = 150, .min_distance = 150, .scales = true};
  for (const Texts* texts : {&kEnglishTexts, &kDutchTexts}) {
    const BatchTexts& t = texts->batch;
    BatchTally tally(p);
    for (int i = 0; i < 3; ++i)
      tally.scales->add(made_run(p, 2, std::vector<double>(kFarthestPairs + 1, 1.0)));
    Screen screen;
    draw_scales_chart(screen, tally, t);
    const auto row = [&](int r) {
      std::string text;
      for (int column = 1; column <= Screen::kColumns; ++column) {
        text += static_cast<char>(screen.cell(r, column).character);
      }
      return text;
    };
    for (const std::string_view legend : t.scales_chart_legend) {
      EXPECT_NE(row(2).find(legend), std::string::npos) << legend;
    }
    for (const std::string_view name : {t.cells_chart_y, t.pairs_chart_y}) {
      EXPECT_NE(row(2).find(name), std::string::npos) << name;
    }
    for (const std::string_view name : {t.cells_chart_x, t.pairs_chart_x}) {
      EXPECT_NE(row(30).find(name), std::string::npos) << name;
    }
    EXPECT_NE(row(1).find("3 runs "), std::string::npos) << row(1);
    EXPECT_NE(row(1).find(" 150"), std::string::npos) << row(1);
  }
}

}  // namespace
}  // namespace spredix
