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
#include "app/batch/sums_format.h"
#include "app/batch/scales_report.h"
#include "support/sums_seal.h"
#include "texts/texts.h"

namespace spredix {
namespace {

// Checks the arithmetic and the text forms that a batch's summary is built from, without running
// an experiment. Running figures are held against plain formulas, then against themselves after
// being split and merged. Made-up outcomes are then added to tallies, which go through serialise
// and read_sums and are merged, and the result must equal one tally that saw the same runs in
// order. Damaged or mismatched sums must give a stated fault at a stated line. The rest covers
// binomial shares, CSV rows, number texts and chart steps, each against small tables of expected
// values.
TEST(BatchFigures, RunningFigureMatchesTheTwoPassFormulas) {
  // Halves: a grid of 2^-1.
  const std::vector<double> values = {3, 1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16, -2.5};
  // Each value is a multiple of 0.5, so the grid loses nothing and a difference from the two-pass
  // result can come only from double arithmetic.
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
  // The mean is near 6.7e8, where neighbouring doubles lie about 1.2e-7 apart, so this absolute
  // tolerance is only a few steps wide.
  EXPECT_NEAR(f.mean(), mean, 1e-6);
  EXPECT_NEAR(f.standard_deviation(), sd, sd * 1e-12);
  EXPECT_NEAR(f.standard_error(), sd / std::sqrt(6.0), sd * 1e-12);
  EXPECT_EQ(f.min(), -2.5);
  EXPECT_EQ(f.max(), 1e9 + 16);

  // With one value the divisor n - 1 would be 0, and with none so would n. The figure has to give
  // 0 in these cases, not NaN, because the results end up in printed tables.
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
  // Halves go away from zero: 0.5 becomes 1, -0.5 becomes -1 and 2.5 becomes 3, where rounding to
  // even would give 2. With two bits the grid is quarters: 0.3 * 4 = 1.2 rounds to 1, which is
  // 0.25. The single-precision values must come through kSingleBits unchanged.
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
  // On the whole-number grid 2^43 - 1 is the largest value taken, and 2^43 is refused with either
  // sign. The finer kSingleBits grid pays with a narrower range, so 2048 is already too large
  // there. NaN needs a refusal of its own kind, since it compares false with any limit.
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
  // Both products are plain int. For the 1000 values used here the larger one stays near 1.05e8; a
  // count above 20506 would overflow i * 104729.
  for (int i = 0; i < count; ++i) {
    // Positions run from 50 to 30000, and the remainder taken next is below them, so a share stays
    // under 100. For i = 1 there are 7969 positions and a count of 104729 % 7969 = 1132, a share
    // of about 14.2.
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
  // Parts of 1, 3, 64 and 999 values. None but the first divides 1000, so the last part is
  // shorter: one value for 3 and 999, 40 values for 64.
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
    // The index is unsigned, so it is tested before it is decremented; a loop on i >= 0 would
    // never end.
    for (std::size_t i = values.size(); i-- > 0;) {
      RunningFigure one(kSingleBits);
      one.add(values[i]);
      backwards.merge(one);
    }
    // The comparison is for equality, not nearness. It holds only while the sums are kept exactly;
    // sums rounded in floating point would depend on how the values were split.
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
  // An empty figure has no minimum or maximum. If it brought in a 0 as one of them, merging would
  // change the extremes, so the test merges an empty figure both into a full one and as the
  // target.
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
  // Each pass merges a figure with a copy of itself and so doubles its count: 19 passes make 2^19
  // = 524288 values, and the two halves together 2^20. The copy keeps the source of the merge
  // apart from the figure being changed.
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
  // The mean is 0, so each of the n values deviates by 2^43 - 1. The squares add up to n times
  // that value squared, about 2^106, and dividing by n - 1 leaves the factor sqrt(n / (n - 1)).
  EXPECT_DOUBLE_EQ(f.standard_deviation(), (0x1p43 - 1) * std::sqrt(n / (n - 1)));
}

// Figures made from the seed; every eleventh run ends with an error.
ExperimentOutcome sample_outcome(int choice, std::uint32_t seed, bool scales = false) {
  ExperimentOutcome o;
  o.seed = seed;
  // Seed 11 gives SubscriptOutOfRange and seed 22 Overflow, so both kinds reach the tallies. The
  // early return leaves the figures at their defaults and sets no scale counts, even when scales
  // is true.
  if (seed % 11 == 0) {
    o.error = seed % 2 == 0 ? ErrorKind::Overflow : ErrorKind::SubscriptOutOfRange;
    return o;
  }
  if (choice == 1) {
    o.occupancy.density = 0.25f;
    o.occupancy.tosses_made = 650;
    for (std::size_t k = 0; k < o.occupancy.share.size(); ++k) {
      // The divisor is 26, a hundredth of 65 x 40 positions, so this is a count as a percentage:
      // seed 5 with k = 0 gives 15 / 26, about 0.58. The shares of one outcome are not made to add
      // up to 100.
      o.occupancy.share[k] = static_cast<float>((seed * (k + 3)) % 2600) / (65 * 0.01f * 40);
    }
    o.occupancy.share_above_shown = static_cast<float>(seed % 3) / 26.0f;
  } else {
    // The total lies between 2290 and 2379 and is split so that tossing and filling in add up to
    // it again. At most 399 is taken off, so the unsigned subtraction under the square root cannot
    // wrap.
    const int total = 2290 + static_cast<int>(seed * 37 % 90);
    o.fill = {.positions = 30000,
              .min_distance = 3,
              .max_occupancy = 2450,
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
      // The squared counts add up to at most the square of their sum.
      const long long count = c.occupations - static_cast<long long>(seed % 7);
      // The pair is a count and a sum of squared counts. For seed 8, choice 1 and side 0 the count
      // is 650 - 1 = 649 and the squares are 649 * 646 = 419254, below 649 * 649 = 421201.
      c.cells[side] = {count, count * (count - static_cast<long long>(side + seed % 5))};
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
    const std::string expected = serialise(all, 5);
    // Blocks of 7 leave a last block of 6 runs. With blocks of 1, the run with seed 11 makes a
    // block that holds an error and no figures at all, and this too must survive being written and
    // read.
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
        const std::string text = serialise(part, 5 + from);
        const SumsReading read = read_sums(text, std::nullopt);
        ASSERT_TRUE(read.tally.has_value()) << read.line << "\n" << text;
        EXPECT_EQ(read.first_seed, 5 + from);
        // Order matters here, unlike for a single figure: the tally keeps the first errors it
        // meets, so blocks merged out of order could keep other seeds.
        merged.merge(*read.tally);
        blocks += text;
      }
      EXPECT_EQ(serialise(merged, 5), expected);
      // The blocks' sums one after another, as the page's workers hand them over.
      const SumsReading read_all = read_sums(blocks, SumsBatch{parameters, 5, 300});
      ASSERT_TRUE(read_all.tally.has_value()) << read_all.line;
      EXPECT_EQ(serialise(*read_all.tally, read_all.first_seed), expected);
      EXPECT_EQ(batch_summary(merged, facts, texts), batch_summary(all, facts, texts));
      EXPECT_EQ(scales_tables(merged, texts), scales_tables(all, texts));
      if (scales) {
        EXPECT_NE(scales_tables(all, texts), "");
      }
      // Seeds 5 to 304 hold 27 multiples of 11, far more than are kept, so the list has to stop at
      // the earliest ones.
      ASSERT_EQ(merged.first_errors.size(), BatchTally::kErrorsKept);
      EXPECT_EQ(merged.first_errors[0].seed, 11u);
      EXPECT_EQ(merged.first_errors[4].seed, 55u);
    }
  }
}

// What the reader makes of a text: the fault and its line, or none.
std::pair<SumsFault, std::size_t> fault_of(const std::string& text,
                                           const std::optional<SumsBatch>& batch = std::nullopt) {
  const SumsReading r = read_sums(text, batch);
  return {r.fault, r.line};
}

TEST(BatchFigures, SerialisedSumsReadBackOnlyWhenWhole) {
  BatchTally tally({.choice = 2});
  for (std::uint32_t run = 1; run <= 20; ++run) tally.add(sample_outcome(2, run));
  const std::string text = serialise(tally, 1);
  ASSERT_EQ(fault_of(text).first, SumsFault::None) << text;
  EXPECT_TRUE(
      text.starts_with("spredix-sums 2\nparameters 2 65 40 0.25 3 0\nblock 1 20 1\nerror 11 2\n"))
      << text;
  // Replaces the first occurrence and seals the text again, so that the reader gets past the
  // checksum to the check under test. The searched words must occur in the text, otherwise replace
  // throws out_of_range.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string out = text;
    out.replace(out.find(from), from.size(), to);
    return test::sealed(out);
  };
  // This reaches from the last figure line to the end of the text, which is why the case that
  // drops the figure cuts it after its first newline.
  const std::string last_figure = text.substr(text.rfind("figure"));
  struct Case {
    std::string text;
    SumsFault fault;
    std::size_t line;
  };
  for (const Case& c : {
           Case{"spredix-sums 1\n", SumsFault::Expected, 1},
           Case{replaced("parameters 2", "parameters 3"), SumsFault::Number, 2},
           Case{replaced("3 0\nblock", "3 2\nblock"), SumsFault::Number, 2},
           Case{replaced("block 1 20 1", "block 1 20"), SumsFault::Fields, 3},
           Case{replaced("block 1 20 1", "block 1 2x 1"), SumsFault::Number, 3},
           Case{replaced("error 11 2", "error 11 9"), SumsFault::Number, 4},
           Case{replaced(last_figure.substr(0, last_figure.find('\n') + 1), ""),
                SumsFault::Expected, 10},
           Case{replaced("totals", "totals x"), SumsFault::Fields, 11},
           Case{replaced("totals ", "totals x"), SumsFault::Number, 11},
           Case{replaced("end", "figure 1 1 1 1 1\nend"), SumsFault::Expected, 12},
           Case{replaced("figure ", "figure -"), SumsFault::Number, 6},
           Case{replaced("end", "extra\nend"), SumsFault::Expected, 12},
           // Edited but not closed again: the checksum no longer matches.
           Case{text.substr(0, text.find("20 1")) + "20 2" + text.substr(text.find("20 1") + 4),
                SumsFault::Closing, 12},
       }) {
    EXPECT_EQ(fault_of(c.text), std::pair(c.fault, c.line)) << c.text;
  }
  // Across scales: cut short anywhere in the scales lines, and closed again.
  BatchTally across({.choice = 2, .scales = true});
  for (std::uint32_t run = 1; run <= 20; ++run) across.add(sample_outcome(2, run, true));
  const std::string whole = serialise(across, 1);
  ASSERT_EQ(fault_of(whole).first, SumsFault::None) << whole;
  const std::string end = whole.substr(whole.rfind("end"));
  for (const std::string& cut :
       {whole.substr(0, whole.find("scales")), whole.substr(0, whole.find("pairs")),
        whole.substr(0, whole.rfind("pairs"))}) {
    // Sealed again, the shortened text has a matching checksum, so the refusal must come from the
    // absent lines. Without its end line the same text is reported as unclosed.
    EXPECT_NE(fault_of(test::sealed(cut + end)).first, SumsFault::None) << cut;
    EXPECT_EQ(fault_of(cut).first, SumsFault::Unclosed) << cut;
  }
}

TEST(BatchFigures, MergedSumsOnlyOfTheBatchsParametersAndWithinTheRunsSummedExactly) {
  const ExperimentParameters parameters{.choice = 2};
  // Makes the sums of 20 consecutive seeds. The block from 1 has one error line and the block from
  // 21 has two, for seeds 22 and 33.
  const auto runs_from = [&](std::uint32_t first) {
    BatchTally tally(parameters);
    for (std::uint32_t run = first; run < first + 20; ++run) tally.add(sample_outcome(2, run));
    return serialise(tally, first);
  };
  const std::string text = runs_from(1), next = runs_from(21);
  // The batch asks for 100 runs by default while the texts hold at most 40, so a batch that has
  // not finished is accepted.
  const auto batch = [](const ExperimentParameters& p, long long runs = 100) {
    return SumsBatch{p, 1, runs};
  };
  // No block: no run, as a batch stopped before its first run ends.
  const SumsReading none = read_sums("", batch(parameters));
  ASSERT_TRUE(none.tally.has_value());
  EXPECT_EQ(serialise(*none.tally, 1), serialise(BatchTally(parameters), 1));
  const SumsReading two = read_sums(text + next, batch(parameters));
  ASSERT_TRUE(two.tally.has_value());
  EXPECT_EQ(two.tally->runs, 40);
  const auto with_runs = [&](const std::string& runs) {
    std::string out = text;
    // The 10 is the length of "block 1 20"; only the number of runs changes.
    out.replace(out.find("block 1 20"), 10, "block 1 " + runs);
    return test::sealed(out);
  };
  // The text cut inside its last line: the fault is at that line.
  const std::string cut = text + next.substr(0, next.size() / 2);
  ASSERT_NE(cut.back(), '\n');
  const auto last_line = static_cast<std::size_t>(std::count(cut.begin(), cut.end(), '\n')) + 1;
  struct Case {
    std::string blocks;
    SumsBatch batch;
    SumsFault fault;
    std::size_t line;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"\n" + text, batch(parameters), SumsFault::Expected, 1},
           {text + "\n" + "spredix-sums 2 \n", batch(parameters), SumsFault::Expected, 13},
           {cut, batch(parameters), SumsFault::Unclosed, last_line},
           {text, batch({.choice = 2, .scales = true}), SumsFault::Parameters, 2},
           {text, batch({.choice = 2, .nx = 64}), SumsFault::Parameters, 2},
           {text, batch({.choice = 2, .min_distance = 4}), SumsFault::Parameters, 2},
           {text, batch({.choice = 1}), SumsFault::Parameters, 2},
           {text + text, batch(parameters), SumsFault::Seeds, 15},
           {next + text, batch(parameters), SumsFault::FirstSeed, 3},
           {text + next, batch(parameters, 39), SumsFault::TooManyRuns, 15},
           {with_runs("1048577"), batch(parameters, 2000000), SumsFault::Number, 3},
       }) {
    EXPECT_EQ(fault_of(c.blocks, c.batch), std::pair(c.fault, c.line)) << c.blocks;
  }
}

// C(T,k) p^k (1-p)^(T-k) by products, for small T.
double direct_share(int tosses, int positions, int k) {
  double c = 1;
  // After each step c is the next binomial coefficient: for 5 tosses and k = 2 it goes 1, 5, 10.
  // With one position p is 1, and pow(0, 0) = 1 gives the whole 100 to k = T.
  for (int i = 0; i < k; ++i) c = c * (tosses - i) / (i + 1);
  const double p = 1.0 / positions;
  return 100 * c * std::pow(p, k) * std::pow(1 - p, tosses - k);
}

TEST(BatchFigures, BinomialShareAgreesWithTheDirectFormulaAndSumsTo100) {
  struct Case {
    int tosses, positions;
  };
  // One position is the edge case: the chance of missing it is 0, whose logarithm is not finite,
  // yet all tosses must still land there with a share of 100.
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
  // The reference is the Poisson share for a mean of 10, about 12.51, with 3628800 = 10!. The
  // tolerance leaves room for the small difference between the two distributions.
  EXPECT_NEAR(binomial_share(32000, 3200, 10), 100 * std::exp(-10.0) * std::pow(10.0, 10) / 3628800,
              0.01);
  // More hits than tosses, or fewer than none, have a share of 0 and are not an error.
  EXPECT_EQ(binomial_share(5, 10, 6), 0);
  EXPECT_EQ(binomial_share(5, 10, -1), 0);
}

TEST(BatchFigures, CsvFieldsQuotedOnlyWhereNeeded) {
  struct Case {
    std::string in, out;
  };
  // A comma, a quote or a line break calls for quotes around the field, and quotes inside it are
  // doubled. An empty field stays empty.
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
      // Counting commas gives the columns only because no field in these rows holds a comma of its
      // own.
      const auto columns = [](const std::string& line) {
        return std::count(line.begin(), line.end(), ',') + 1;
      };
      ExperimentOutcome good;
      good.seed = 7;
      // A good run carries scale counts when the columns are asked for; the run with an error has
      // none and must still fill the same number of columns with empty fields.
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
  // Values fill the placeholders from left to right. Placeholders without a value stay as they
  // are, and surplus values are dropped.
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
  // The step is the smallest of 1, 2, 2.5 or 5 times a power of ten that is not below the raw one.
  // Whole steps start at 1 and skip 2.5, so 2.1 goes to 5, but 250 is whole and serves for 230. A
  // raw step of exactly 10 stays 10.
  for (const Case c : {Case{0.3, false, 0.5}, Case{7.9, false, 10}, Case{15.6, false, 20},
                       Case{2.1, false, 2.5}, Case{0.01, true, 1}, Case{2.1, true, 5},
                       Case{10, true, 10}, Case{10.5, true, 20}, Case{230, true, 250}}) {
    EXPECT_DOUBLE_EQ(nice_step(c.raw, c.whole), c.step) << c.raw;
  }
}

}  // namespace
}  // namespace spredix
