// SPDX-License-Identifier: MIT
// Running sums over the runs of a batch: flat memory whatever the number of
// runs, exact, so that sums made per block of runs and merged give the same
// figures as one sum over all runs, for any split into blocks; and the
// expectations the random distribution is compared with.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch/scales.h"
#include "steps/experiment_run.h"

namespace spredix {

// The most runs whose sums RunningFigure keeps exactly (the batch takes
// at most 1,000,000).
inline constexpr long long kMostRunsSummed = 1LL << 20;

// Count, sum, sum of squares, minimum and maximum of a series of values,
// each value taken as a whole multiple of 2^-fraction_bits (rounded to the
// nearest one, halves away from zero), all held as integers. Adding and
// merging are then exact, so the figures depend only on which values were
// added, not on their order or grouping. A value's multiple must stay
// below 2^43 in magnitude: with at most 2^20 values, count x sum of squares
// stays within 128 bits.
class RunningFigure {
 public:
  explicit RunningFigure(int fraction_bits = 0);
  // Inline: a batch adds some twenty values a run. A value equal to the
  // one before is only counted, and the run of equal values summed when
  // another comes or the sums are read: a figure of tiny runs takes the
  // same few values again and again.
  void add(double value) {
    if (value == repeated_value_) {  // never while none is held: NaN equals nothing
      ++repeats_;
      return;
    }
    const std::int64_t multiple = multiple_of(value);
    settle();
    repeated_value_ = value;
    repeated_multiple_ = multiple;
    repeats_ = 1;
  }
  void merge(const RunningFigure& other);

  long long count() const { return count_ + repeats_; }
  double mean() const;
  double standard_deviation() const;  // of the sample; 0 for fewer than two values
  double standard_error() const;      // standard deviation / sqrt(count)
  double min() const;
  double max() const;

  int fraction_bits() const { return bits_; }
  // The integers behind the figures, for the serialised sums.
  struct Sums {
    long long count = 0;
    Int128 sum = 0;
    UInt128 squares = 0;
    std::int64_t min = 0, max = 0;
  };
  Sums sums() const {
    const RunningFigure s = settled();
    return {s.count_, s.sum_, s.squares_, s.min_, s.max_};
  }
  void set_sums(const Sums& s);

 private:
  // A value's multiple of the grid must stay below this in magnitude.
  static constexpr double kMostMultiple = 0x1p43;

  std::int64_t multiple_of(double value) const {
    const double scaled = value * grid_;
    if (!(std::fabs(scaled) < kMostMultiple))
      throw std::out_of_range("RunningFigure: value off its range");
    auto multiple = static_cast<std::int64_t>(scaled);  // towards zero
    const double rest = scaled - static_cast<double>(multiple);
    multiple += static_cast<std::int64_t>(rest >= 0.5) - static_cast<std::int64_t>(rest <= -0.5);
    return multiple;
  }
  // The equal values not yet summed, summed.
  void settle() {
    if (repeats_ == 0) return;
    const std::int64_t m = repeated_multiple_;
    min_ = count_ == 0 ? m : std::min(min_, m);
    max_ = count_ == 0 ? m : std::max(max_, m);
    count_ += repeats_;
    sum_ += static_cast<Int128>(m) * repeats_;
    squares_ += static_cast<UInt128>(static_cast<Int128>(m) * m) * static_cast<UInt128>(repeats_);
    repeats_ = 0;
  }
  RunningFigure settled() const {
    RunningFigure s = *this;
    s.settle();
    return s;
  }

  int bits_;
  double grid_;  // 2^bits
  long long count_ = 0;
  Int128 sum_ = 0;
  UInt128 squares_ = 0;
  std::int64_t min_ = 0, max_ = 0;
  // The last value added, as it was and as its multiple, and how many
  // times in a row it came, beside the sums.
  double repeated_value_ = std::numeric_limits<double>::quiet_NaN();
  std::int64_t repeated_multiple_ = 0;
  long long repeats_ = 0;
};

// Whole figures (counts, tosses) and single-precision ones: a float from
// 2^-9 to 2^11 is a whole multiple of 2^-32, so shares (0 or at least 1/3 %,
// at most 100) and equivalent distances (1 to 174) are summed exactly.
inline constexpr int kWholeBits = 0;
inline constexpr int kSingleBits = 32;

// Percent of N positions selected exactly k times by T tosses, each on
// any position at equal chance: 100 C(T,k) (1/N)^k (1 - 1/N)^(T-k).
double binomial_share(long long tosses, long long positions, long long k);
// Percent selected more than `above` times.
double binomial_share_above(long long tosses, long long positions, long long above);

struct ErrorRun {
  std::uint32_t seed;
  ErrorKind error;
};

// What every run of a batch without an error shares, taken from the first.
struct RunConstants {
  float density = 0;  // choice 1: D after the cap
  bool capped = false;
  int tosses_made = 0;    // choice 1
  int max_occupancy = 0;  // choice 2
};

// Per total occupancy of choice 2, the runs and their sum of occupations
// by tossing, over the totals from the lowest to the highest seen.
class TotalsHistogram {
 public:
  void add(int total, long long runs, long long by_tossing);
  void merge(const TotalsHistogram& other);
  int lowest() const { return lowest_; }
  int highest() const {
    return lowest_ + static_cast<int>(runs_.size()) - 1;
  }  // below lowest when empty
  long long runs(int total) const;
  long long tossed(int total) const;

 private:
  void cover(int total);
  int lowest_ = 0;
  std::vector<long long> runs_, tossed_;
};

// The figures of a block of consecutive runs. Tallies of consecutive
// blocks merged in run order give the tally of all their runs, figure for
// figure the same as when the runs were added one by one.
struct BatchTally {
  explicit BatchTally(const ExperimentParameters& parameters);
  void add(const ExperimentOutcome& outcome);
  // The runs of `later` follow this tally's runs.
  void merge(const BatchTally& later);

  ExperimentParameters parameters;
  long long runs = 0;  // with and without errors
  long long error_count = 0;
  std::vector<ErrorRun> first_errors;  // at most kErrorsKept
  static constexpr std::size_t kErrorsKept = 5;
  std::optional<RunConstants> first;  // from the first run without error

  // Choice 1: share(0) to share(20), then share above 20.
  std::array<RunningFigure, kLastShownCount + 2> share;

  // Choice 2. The total as % of the maximum occupancy is the total's
  // figures scaled (the maximum is the same in every run).
  RunningFigure by_tossing, by_filling_in, total, tosses_made, equivalent_distance{kSingleBits};
  TotalsHistogram totals;

  // The figures across scales, when the parameters ask for them.
  std::optional<ScalesTally> scales;
};

// Every figure of a tally, in the order of its serialised form (Tally:
// BatchTally, const or not).
template <class Tally, class Visit>
void each_figure(Tally& tally, Visit visit) {
  if (tally.parameters.choice == 1) {
    for (auto& f : tally.share) visit(f);
    return;
  }
  for (auto* f : {&tally.by_tossing, &tally.by_filling_in, &tally.total, &tally.tosses_made,
                  &tally.equivalent_distance}) {
    visit(*f);
  }
}

}  // namespace spredix
