// SPDX-License-Identifier: MIT
// The pure parts of the batch mode: running figures, the binomial
// expectation, CSV fields and the summary's number texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/batch/batch_chart.h"
#include "app/batch/chart_drawing.h"
#include "app/batch/batch_csv.h"
#include "app/batch/batch_report.h"
#include "app/batch/batch_statistics.h"
#include "app/batch/scales_report.h"
#include "texts/texts.h"

namespace spredix {
namespace {

TEST(BatchFigures, RunningFigureMatchesTheTwoPassFormulas) {
  // Halves: a grid of 2^-1.
  const std::vector<double> values = {3, 1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16, -2.5};
  RunningFigure f(1);
  double sum = 0;
  for (double v : values) {
    f.add(v);
    sum += v;
  }
  const double mean = sum / static_cast<double>(values.size());
  double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  const double sd = std::sqrt(squares / static_cast<double>(values.size() - 1));
  EXPECT_EQ(f.count(), 6);
  EXPECT_NEAR(f.mean(), mean, 1e-6);
  EXPECT_NEAR(f.standard_deviation(), sd, sd * 1e-12);
  EXPECT_NEAR(f.standard_error(), sd / std::sqrt(6.0), sd * 1e-12);
  EXPECT_EQ(f.min(), -2.5);
  EXPECT_EQ(f.max(), 1e9 + 16);

  RunningFigure one;
  one.add(4);
  EXPECT_EQ(one.standard_deviation(), 0);
  EXPECT_EQ(one.min(), 4);
  EXPECT_EQ(RunningFigure{}.standard_error(), 0);
  EXPECT_EQ(RunningFigure{}.mean(), 0);
}

TEST(BatchFigures, RunningFigureRoundsToItsGridAndRefusesValuesOffItsRange) {
  struct Case {
    int bits;
    double value, kept;
  };
  for (const Case c :
       {Case{0, 0.49, 0}, Case{0, 0.5, 1}, Case{0, -0.5, -1}, Case{0, 2.5, 3}, Case{0, -7.2, -7},
        Case{2, 0.3, 0.25}, Case{kSingleBits, 1.0f / 3.0f, 1.0f / 3.0f},
        Case{kSingleBits, 0x1p-9f * 1.5f, 0x1p-9f * 1.5f},
        Case{kSingleBits, 173.20508f, 173.20508f}}) {
    RunningFigure f(c.bits);
    f.add(c.value);
    EXPECT_EQ(f.min(), c.kept) << c.value << " at 2^-" << c.bits;
    EXPECT_EQ(f.mean(), c.kept);
  }
  RunningFigure whole;
  whole.add(0x1p43 - 1);
  EXPECT_EQ(whole.max(), 0x1p43 - 1);
  EXPECT_THROW(whole.add(0x1p43), std::out_of_range);
  EXPECT_THROW(whole.add(-0x1p43), std::out_of_range);
  EXPECT_THROW(RunningFigure(kSingleBits).add(2048), std::out_of_range);
  EXPECT_THROW(whole.add(std::nan("")), std::out_of_range);
}

// Single-precision shares as a run makes them: a count over N / 100.
std::vector<double> sample_shares(int count) {
  std::vector<double> out;
  for (int i = 0; i < count; ++i) {
    const int positions = 50 + (i * 7919) % 29951;
    out.push_back(static_cast<double>(static_cast<float>((i * 104729) % positions) /
                                      (static_cast<float>(positions) * 0.01f)));
  }
  return out;
}

TEST(BatchFigures, RunningFigureMergedFromAnySplitIsTheSumOfAllValues) {
  const std::vector<double> values = sample_shares(1000);
  RunningFigure all(kSingleBits);
  for (double v : values) all.add(v);
  for (const std::size_t block :
       {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{999}}) {
    RunningFigure merged(kSingleBits);
    for (std::size_t from = 0; from < values.size(); from += block) {
      RunningFigure part(kSingleBits);
      for (std::size_t i = from; i < std::min(values.size(), from + block); ++i)
        part.add(values[i]);
      merged.merge(part);
    }
    // Backwards too: merging is order-free.
    RunningFigure backwards(kSingleBits);
    for (std::size_t i = values.size(); i-- > 0;) {
      RunningFigure one(kSingleBits);
      one.add(values[i]);
      backwards.merge(one);
    }
    for (const RunningFigure* f : {&merged, &backwards}) {
      EXPECT_EQ(f->count(), all.count()) << block;
      EXPECT_EQ(f->mean(), all.mean()) << block;
      EXPECT_EQ(f->standard_deviation(), all.standard_deviation()) << block;
      EXPECT_EQ(f->min(), all.min()) << block;
      EXPECT_EQ(f->max(), all.max()) << block;
    }
  }
  // An empty part leaves the figures alone.
  RunningFigure with_empty = all;
  with_empty.merge(RunningFigure(kSingleBits));
  EXPECT_EQ(with_empty.min(), all.min());
  RunningFigure empty_first(kSingleBits);
  empty_first.merge(all);
  EXPECT_EQ(empty_first.max(), all.max());
}

TEST(BatchFigures, RunningFigureStaysExactAtTheMostRunsAndWidestValues) {
  // 2^20 values, half at the top of the range and half at its bottom: the
  // squares and the spread use all 128 bits.
  RunningFigure f;
  RunningFigure half_high, half_low;
  half_high.add(0x1p43 - 1);
  half_low.add(-(0x1p43 - 1));
  for (int doubling = 0; doubling < 19; ++doubling) {
    RunningFigure copy = half_high;
    half_high.merge(copy);
    copy = half_low;
    half_low.merge(copy);
  }
  f.merge(half_high);
  f.merge(half_low);
  ASSERT_EQ(f.count(), kMostRunsSummed);
  EXPECT_EQ(f.mean(), 0);
  const double n = static_cast<double>(kMostRunsSummed);
  EXPECT_DOUBLE_EQ(f.standard_deviation(), (0x1p43 - 1) * std::sqrt(n / (n - 1)));
}

// Figures made from the seed; every eleventh run ends with an error.
ExperimentOutcome sample_outcome(int choice, std::uint32_t seed, bool scales = false) {
  ExperimentOutcome o;
  o.seed = seed;
  if (seed % 11 == 0) {
    o.error = seed % 2 == 0 ? ErrorKind::Overflow : ErrorKind::SubscriptOutOfRange;
    return o;
  }
  if (choice == 1) {
    o.occupancy.density = 0.25f;
    o.occupancy.tosses_made = 650;
    for (std::size_t k = 0; k < o.occupancy.share.size(); ++k) {
      o.occupancy.share[k] = static_cast<float>((seed * (k + 3)) % 2600) / (65 * 0.01f * 40);
    }
    o.occupancy.share_above_shown = static_cast<float>(seed % 3) / 26.0f;
  } else {
    const int total = 2290 + static_cast<int>(seed * 37 % 90);
    o.fill = {.positions = 30000,
              .min_distance = 3,
              .max_occupancy = 3450,
              .by_tossing = total - static_cast<int>(seed % 400),
              .by_filling_in = static_cast<int>(seed % 400),
              .total = total,
              .equivalent_distance = std::sqrt(30000.0f / static_cast<float>(total - seed % 400)),
              .tosses_made = 9000 + seed * 13 % 4000};
  }
  if (scales) {
    ScaleCounts c;
    c.occupations = choice == 1 ? 650 : o.fill.total;
    for (std::size_t side = 0; side < c.cells.size(); ++side) {
      c.cells[side] = {c.occupations - static_cast<long long>(seed % 7),
                       c.occupations * (2 + static_cast<long long>(side + seed % 5))};
    }
    for (std::size_t r = 0; r < c.pairs.size(); ++r) c.pairs[r] = (seed * (r + 1)) % 97;
    o.scales = c;
  }
  return o;
}

TEST(BatchFigures, TalliesOfBlocksMergedInOrderGiveTheTallyOfAllRuns) {
  const BatchTexts& texts = kEnglishTexts.batch;
  const BatchFacts facts{.runs_asked = 300, .first_seed = 5};
  for (const auto& [choice, scales] :
       {std::pair{1, false}, std::pair{2, false}, std::pair{1, true}, std::pair{2, true}}) {
    const ExperimentParameters parameters{
        .choice = choice, .nx = 200, .ny = 150, .min_distance = 3, .scales = scales};
    BatchTally all(parameters);
    for (std::uint32_t run = 0; run < 300; ++run) all.add(sample_outcome(choice, 5 + run, scales));
    const std::string expected = serialise(all);
    for (const std::uint32_t block : {1u, 7u, 100u, 300u}) {
      SCOPED_TRACE("choice " + std::to_string(choice) + (scales ? " across scales" : "") +
                   ", blocks of " + std::to_string(block));
      BatchTally merged(parameters);
      std::string blocks;
      for (std::uint32_t from = 0; from < 300; from += block) {
        BatchTally part(parameters);
        for (std::uint32_t run = from; run < std::min(300u, from + block); ++run) {
          part.add(sample_outcome(choice, 5 + run, scales));
        }
        // Through the serialised form, as from another process.
        const std::optional<BatchTally> read = parse_tally(serialise(part));
        ASSERT_TRUE(read.has_value()) << serialise(part);
        merged.merge(*read);
        blocks += serialise(part);
      }
      EXPECT_EQ(serialise(merged), expected);
      // The blocks' sums one after another, as the page's workers hand them over.
      const std::optional<BatchTally> read_all = parse_merged_tallies(blocks, parameters);
      ASSERT_TRUE(read_all.has_value());
      EXPECT_EQ(serialise(*read_all), expected);
      EXPECT_EQ(batch_summary(merged, facts, texts), batch_summary(all, facts, texts));
      EXPECT_EQ(scales_tables(merged, texts), scales_tables(all, texts));
      if (scales) {
        EXPECT_NE(scales_tables(all, texts), "");
      }
      ASSERT_EQ(merged.first_errors.size(), BatchTally::kErrorsKept);
      EXPECT_EQ(merged.first_errors[0].seed, 11u);
      EXPECT_EQ(merged.first_errors[4].seed, 55u);
    }
  }
}

TEST(BatchFigures, SerialisedSumsReadBackOnlyWhenWhole) {
  BatchTally tally({.choice = 2});
  for (std::uint32_t run = 1; run <= 20; ++run) tally.add(sample_outcome(2, run));
  const std::string text = serialise(tally);
  ASSERT_TRUE(parse_tally(text).has_value()) << text;
  EXPECT_TRUE(
      text.starts_with("spredix-sums 1\nparameters 2 65 40 0.25 3 0\nruns 20 1\nerror 11 2\n"))
      << text;
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string out = text;
    out.replace(out.find(from), from.size(), to);
    return out;
  };
  const std::string last_figure = text.substr(text.rfind("figure"));
  for (const std::string& bad :
       {std::string(), std::string("spredix-sums 2\n"), replaced("parameters 2", "parameters 3"),
        replaced("3 0\nruns", "3 2\nruns"), replaced("runs 20 1", "runs 20"),
        replaced("runs 20 1", "runs 2x 1"), replaced("error 11 2", "error 11 9"),
        replaced(last_figure, ""), replaced("totals", "totals x"), text + "figure 1 1 1 1 1\n",
        replaced("figure ", "figure -"), text + "extra\n"}) {
    EXPECT_FALSE(parse_tally(bad).has_value()) << bad;
  }
  // Across scales: cut short anywhere in the scales lines.
  BatchTally across({.choice = 2, .scales = true});
  for (std::uint32_t run = 1; run <= 20; ++run) across.add(sample_outcome(2, run, true));
  const std::string whole = serialise(across);
  ASSERT_TRUE(parse_tally(whole).has_value()) << whole;
  for (const std::string& cut :
       {whole.substr(0, whole.find("scales")), whole.substr(0, whole.find("pairs")),
        whole.substr(0, whole.rfind("pairs"))}) {
    EXPECT_FALSE(parse_tally(cut).has_value()) << cut;
  }
}

TEST(BatchFigures, MergedSumsOnlyOfTheBatchsParametersAndWithinTheRunsSummedExactly) {
  const ExperimentParameters parameters{.choice = 2};
  BatchTally tally(parameters);
  for (std::uint32_t run = 1; run <= 20; ++run) tally.add(sample_outcome(2, run));
  const std::string text = serialise(tally);
  const auto merged = [&](const std::string& blocks,
                          const ExperimentParameters& p = {.choice = 2}) {
    return parse_merged_tallies(blocks, p);
  };
  // No block: no run, as a batch stopped before its first run ends.
  ASSERT_TRUE(merged("").has_value());
  EXPECT_EQ(serialise(*merged("")), serialise(BatchTally(parameters)));
  ASSERT_TRUE(merged(text + text).has_value());
  EXPECT_EQ(merged(text + text)->runs, 40);
  const std::string huge =
      text.substr(0, text.find("runs ")) + "runs 1048576 1" + text.substr(text.find("\nerror"));
  ASSERT_TRUE(merged(huge).has_value());
  for (const auto& [blocks, p] :
       std::initializer_list<std::pair<std::string, ExperimentParameters>>{
           {"\n" + text, {.choice = 2}},
           {text + "\n" + "spredix-sums 1 \n", {.choice = 2}},
           {text + text.substr(0, text.size() / 2), {.choice = 2}},
           {text, {.choice = 2, .scales = true}},
           {text, {.choice = 2, .nx = 64}},
           {text, {.choice = 2, .min_distance = 4}},
           {text, {.choice = 1}},
           {huge + text, {.choice = 2}}}) {
    EXPECT_FALSE(merged(blocks, p).has_value()) << blocks;
  }
}

// C(T,k) p^k (1-p)^(T-k) by products, for small T.
double direct_share(int tosses, int positions, int k) {
  double c = 1;
  for (int i = 0; i < k; ++i) c = c * (tosses - i) / (i + 1);
  const double p = 1.0 / positions;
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
      EXPECT_NEAR(share, direct_share(c.tosses, c.positions, k), 1e-9 * std::max(1.0, share));
      total += share;
    }
    EXPECT_NEAR(total + binomial_share_above(c.tosses, c.positions, 20), 100.0, 1e-9);
  }
  // Large T in log space: 32000 tosses on 3200 positions, a mean of 10.
  double total = binomial_share_above(32000, 3200, 20);
  for (int k = 0; k <= 20; ++k) total += binomial_share(32000, 3200, k);
  EXPECT_NEAR(total, 100.0, 1e-8);
  EXPECT_NEAR(binomial_share(32000, 3200, 10), 100 * std::exp(-10.0) * std::pow(10.0, 10) / 3628800,
              0.01);
  EXPECT_EQ(binomial_share(5, 10, 6), 0);
  EXPECT_EQ(binomial_share(5, 10, -1), 0);
}

TEST(BatchFigures, CsvFieldsQuotedOnlyWhereNeeded) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : {Case{"Overflow", "Overflow"}, Case{"", ""}, Case{"a,b", "\"a,b\""},
                        Case{"say \"x\"", "\"say \"\"x\"\"\""},
                        Case{"two\r\nlines", "\"two\r\nlines\""}, Case{"lf\n", "\"lf\n\""}}) {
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
  for (const Case c : {Case{0.3, false, 0.5}, Case{7.9, false, 10}, Case{15.6, false, 20},
                       Case{2.1, false, 2.5}, Case{0.01, true, 1}, Case{2.1, true, 5},
                       Case{10, true, 10}, Case{10.5, true, 20}, Case{230, true, 250}}) {
    EXPECT_DOUBLE_EQ(nice_step(c.raw, c.whole), c.step) << c.raw;
  }
}

}  // namespace
}  // namespace spredix
