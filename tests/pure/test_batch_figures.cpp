// SPDX-License-Identifier: MIT
// The pure parts of the batch mode: running figures, the binomial
// expectation, CSV fields and the summary's number texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/batch/batch_chart.h"
#include "app/batch/chart_drawing.h"
#include "app/batch/batch_csv.h"
#include "app/batch/batch_report.h"
#include "app/batch/batch_statistics.h"

namespace spredix {
namespace {

// Checks the arithmetic and the text building behind a batch by calling the functions directly,
// with no program started. Figures are held against a second way of computing them: the running
// figure against two passes over the values, the binomial shares against direct_share or against
// their sum of 100. Texts are held against literal strings, and CSV rows against the header made
// from the same parameters and scales flag. The tests share no state, so their order does not
// matter.
TEST(BatchFigures, RunningFigureMatchesTheTwoPassFormulas) {
  const std::vector<double> values = {3, 1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16, -2.5};
  RunningFigure f;
  double sum = 0;
  for (double v : values) {
    f.add(v);
    sum += v;
  }
  const double mean = sum / static_cast<double>(values.size());
  double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  // Divides by n - 1, here 5, so the running figure has to give the sample deviation and not the
  // one over n.
  const double sd = std::sqrt(squares / static_cast<double>(values.size() - 1));
  EXPECT_EQ(f.count(), 6);
  EXPECT_NEAR(f.mean(), mean, 1e-6);
  // The bound is relative because the deviation is about 5.2e8: sd * 1e-12 allows roughly 0.0005.
  EXPECT_NEAR(f.standard_deviation(), sd, sd * 1e-12);
  EXPECT_NEAR(f.standard_error(), sd / std::sqrt(6.0), sd * 1e-12);
  EXPECT_EQ(f.min(), -2.5);
  EXPECT_EQ(f.max(), 1e9 + 16);

  // With one value n - 1 is 0, and with none there is not even a mean; both must give 0 instead of
  // dividing by zero.
  RunningFigure one;
  one.add(4);
  EXPECT_EQ(one.standard_deviation(), 0);
  EXPECT_EQ(one.min(), 4);
  EXPECT_EQ(RunningFigure{}.standard_error(), 0);
}

// C(T,k) p^k (1-p)^(T-k) by products, for small T.
double direct_share(int tosses, int positions, int k) {
  double c = 1;
  // After step i, c holds C(tosses, i + 1): for 5 tosses and k = 2 it goes 5, then 5 * 4 / 2 = 10.
  for (int i = 0; i < k; ++i) c = c * (tosses - i) / (i + 1);
  const double p = 1.0 / positions;
  // On one position 1 - p is 0, and pow(0, 0) is 1, so only k = tosses gets a share, the full 100.
  return 100 * c * std::pow(p, k) * std::pow(1 - p, tosses - k);
}

TEST(BatchFigures, BinomialShareAgreesWithTheDirectFormulaAndSumsTo100) {
  struct Case {
    int tosses, positions;
  };
  for (const Case c : {Case{10, 50}, Case{650, 2600}, Case{40, 10}, Case{1, 1}, Case{5, 1}}) {
    SCOPED_TRACE(std::to_string(c.tosses) + " tosses on " + std::to_string(c.positions));
    double total = 0;
    for (int k = 0; k <= 20 && k <= c.tosses; ++k) {
      const double share = binomial_share(c.tosses, c.positions, k);
      // The bound is 1e-9 for shares below 1 percent and relative above that.
      EXPECT_NEAR(share, direct_share(c.tosses, c.positions, k), 1e-9 * std::max(1.0, share));
      total += share;
    }
    EXPECT_NEAR(total + binomial_share_above(c.tosses, c.positions, 20), 100.0, 1e-9);
  }
  // Large T in log space: 32000 tosses on 3200 positions, a mean of 10.
  double total = binomial_share_above(32000, 3200, 20);
  for (int k = 0; k <= 20; ++k) total += binomial_share(32000, 3200, k);
  EXPECT_NEAR(total, 100.0, 1e-8);
  // With so many tosses the binomial is close to a Poisson share of mean 10, 100 e^-10 10^10 /
  // 10!, about 12.51; the 0.01 covers the gap between the two.
  EXPECT_NEAR(binomial_share(32000, 3200, 10), 100 * std::exp(-10.0) * std::pow(10.0, 10) / 3628800, 0.01);
  EXPECT_EQ(binomial_share(5, 10, 6), 0);
  EXPECT_EQ(binomial_share(5, 10, -1), 0);
}

TEST(BatchFigures, CsvFieldsQuotedOnlyWhereNeeded) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : {Case{"Overflow", "Overflow"}, Case{"", ""}, Case{"a,b", "\"a,b\""},
                        Case{"say \"x\"", "\"say \"\"x\"\"\""}, Case{"two\r\nlines", "\"two\r\nlines\""},
                        Case{"lf\n", "\"lf\n\""}}) {
    EXPECT_EQ(csv_field(c.in), c.out) << c.in;
  }
}

TEST(BatchFigures, ShortestFloatTextReadsBackExactly) {
  for (const float v : {0.25f, 77.84615f, 1.0f / 3.0f, 1e-7f, 3.4e38f, 0.0f, 100.0f}) {
    const std::string text = shortest(v);
    EXPECT_EQ(std::stof(text), v) << text;
  }
  EXPECT_EQ(shortest(0.25f), "0.25");
  EXPECT_EQ(shortest(650.0f), "650");
}

TEST(BatchFigures, CsvRowsHaveTheHeaderColumnsAndCrlf) {
  for (const int choice : {1, 2}) {
    for (const bool scales : {false, true}) {
      const ExperimentParameters p{.choice = choice};
      const std::string header = csv_header(p, scales);
      const auto columns = [](const std::string& line) {
        // One more than the commas; this holds because no field of these rows contains a comma.
        return std::count(line.begin(), line.end(), ',') + 1;
      };
      ExperimentOutcome good;
      good.seed = 7;
      if (scales) good.scales = ScaleCounts{.occupations = 650};
      ExperimentOutcome bad;
      bad.seed = 7;
      bad.error = ErrorKind::SubscriptOutOfRange;
      for (const ExperimentOutcome& o : {good, bad}) {
        const std::string row = csv_row(p, scales, o);
        EXPECT_TRUE(row.ends_with("\r\n"));
        EXPECT_EQ(row.find('\n'), row.size() - 1);
        EXPECT_EQ(columns(row), columns(header)) << row;
        EXPECT_TRUE(row.starts_with("7,"));
      }
      // A failed run leaves its last figure empty, hence the two commas before the error; a good
      // run ends with an empty error field.
      EXPECT_TRUE(csv_row(p, scales, bad).ends_with(",,Subscript out of range\r\n"));
      EXPECT_TRUE(csv_row(p, scales, good).ends_with(",\r\n"));
      EXPECT_TRUE(header.starts_with("seed,"));
      EXPECT_TRUE(header.ends_with(",error\r\n"));
      EXPECT_EQ(header.find("cell_mean_s1,") != std::string::npos, scales);
    }
  }
}

TEST(BatchFigures, FillInTakesTheValuesInOrder) {
  EXPECT_EQ(fill_in("{} of {} runs", {"3", "10"}), "3 of 10 runs");
  EXPECT_EQ(fill_in("{}{}", {"a", "b"}), "ab");
  EXPECT_EQ(fill_in("no value {}", {}), "no value {}");
  EXPECT_EQ(fill_in("one", {"unused"}), "one");
}

TEST(BatchFigures, NiceStepsOfTheChartAxis) {
  struct Case {
    double raw;
    bool whole;
    double step;
  };
  // For whole axes a step of 2.5 is passed over, so 2.1 goes to 5, while 250 is whole and may
  // follow 230.
  for (const Case c : {Case{0.3, false, 0.5}, Case{7.9, false, 10}, Case{15.6, false, 20}, Case{2.1, false, 2.5},
                       Case{0.01, true, 1}, Case{2.1, true, 5}, Case{10, true, 10}, Case{10.5, true, 20},
                       Case{230, true, 250}}) {
    EXPECT_DOUBLE_EQ(nice_step(c.raw, c.whole), c.step) << c.raw;
  }
}

}  // namespace
}  // namespace spredix
