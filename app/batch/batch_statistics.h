// SPDX-License-Identifier: MIT
// Running sums over the runs of a batch: flat memory whatever the number of
// runs, and the expectations the random distribution is compared with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/batch/scales.h"
#include "steps/experiment_run.h"

namespace spredix {

// Mean, standard deviation (of the sample), minimum and maximum of a
// series of values, summed one at a time (Welford), so that the result
// depends only on the values and their order.
class RunningFigure {
 public:
  void add(double value);
  long long count() const { return count_; }
  double mean() const { return mean_; }
  double standard_deviation() const;  // 0 for fewer than two values
  double standard_error() const;      // standard deviation / sqrt(count)
  double min() const { return min_; }
  double max() const { return max_; }

 private:
  long long count_ = 0;
  double mean_ = 0, m2_ = 0, min_ = 0, max_ = 0;
};

// Percent of N positions selected exactly k times by T tosses, each on
// any position at equal chance: 100 C(T,k) (1/N)^k (1 - 1/N)^(T-k).
double binomial_share(long long tosses, long long positions, long long k);
// Percent selected more than `above` times.
double binomial_share_above(long long tosses, long long positions, long long above);

struct ErrorRun {
  std::uint32_t seed;
  ErrorKind error;
};

// The figures of all runs so far, added in run order.
struct BatchTally {
  explicit BatchTally(const ExperimentParameters& parameters);
  void add(const ExperimentOutcome& outcome);

  ExperimentParameters parameters;
  long long runs = 0;  // with and without errors
  long long error_count = 0;
  std::vector<ErrorRun> first_errors;  // at most kErrorsKept
  static constexpr std::size_t kErrorsKept = 5;
  // The outcome of the first run without error: what every run shares
  // (positions, tosses, the lowered density, the maximum occupancy).
  std::optional<ExperimentOutcome> first;

  // Choice 1: share(0) to share(20), then share above 20.
  std::array<RunningFigure, kLastShownCount + 2> share;

  // Choice 2.
  RunningFigure by_tossing, by_filling_in, total, share_of_max, tosses_made, equivalent_distance;
  // For the histogram: per total occupancy, the runs and their sum of
  // occupations by tossing (index: the total, at most the positions).
  std::vector<long long> runs_by_total, tossed_by_total;

  // The figures across scales, when the parameters ask for them.
  std::optional<ScalesTally> scales;
};

}  // namespace spredix
