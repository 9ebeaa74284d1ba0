// SPDX-License-Identifier: MIT
#include "app/batch/batch_statistics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace spredix {

// Keeps a batch's figures as integer sums, so that blocks of runs can be tallied apart and joined
// without rounding. BatchTally::add hands each error-free outcome to the figures, the histogram
// and the tally across scales, and BatchTally::merge joins the same parts one by one. Division and
// square roots wait until a mean or deviation is read. Those readers work on a settled copy, since
// the last repeated value may not be in the sums yet. The binomial functions hold no state.
RunningFigure::RunningFigure(int fraction_bits)
    : bits_(fraction_bits), grid_(std::ldexp(1.0, fraction_bits)) {}

void RunningFigure::merge(const RunningFigure& later) {
  // A settled copy, because `later` is const and may hold repeats outside its sums. Both figures
  // need the same fraction_bits: the integers are added without rescaling.
  const RunningFigure other = later.settled();
  if (other.count_ == 0) return;
  settle();
  // An empty figure's min_ and max_ are only placeholders: after set-up they are 0, and std::min
  // would turn a merged minimum of 5 into 0.
  if (count_ == 0) {
    min_ = other.min_;
    max_ = other.max_;
  } else {
    min_ = std::min(min_, other.min_);
    max_ = std::max(max_, other.max_);
  }
  count_ += other.count_;
  sum_ += other.sum_;
  squares_ += other.squares_;
}

void RunningFigure::set_sums(const Sums& s) {
  count_ = s.count;
  sum_ = s.sum;
  squares_ = s.squares;
  min_ = s.min;
  max_ = s.max;
  // The given sums replace everything, so repeats still waiting are dropped; the next settle would
  // otherwise add them on top.
  repeats_ = 0;
}

double RunningFigure::mean() const {
  const RunningFigure s = settled();
  if (s.count_ == 0) return 0.0;
  return static_cast<double>(s.sum_) / grid_ / static_cast<double>(s.count_);
}

double RunningFigure::standard_deviation() const {
  const RunningFigure s = settled();
  if (s.count_ < 2) return 0.0;
  // count x the sum of squared deviations from the mean, exact: the true
  // value lies in [0, 2^128), so the arithmetic modulo 2^128 gives it.
  const auto n = static_cast<UInt128>(s.count_);
  const UInt128 magnitude = static_cast<UInt128>(s.sum_ < 0 ? -s.sum_ : s.sum_);
  // The values 1, 2 and 3 on a grid of 1 give 3 * 14 - 6 * 6 = 6, and a variance of 6 / (3 * 2) =
  // 1.
  const UInt128 spread = n * s.squares_ - magnitude * magnitude;
  const double scale = grid_;
  const double variance = static_cast<double>(spread) /
                          (static_cast<double>(s.count_) * static_cast<double>(s.count_ - 1));
  return std::sqrt(variance) / scale;
}

double RunningFigure::standard_error() const {
  const long long n = count();
  return n == 0 ? 0.0 : standard_deviation() / std::sqrt(static_cast<double>(n));
}

double RunningFigure::min() const { return static_cast<double>(settled().min_) / grid_; }
double RunningFigure::max() const { return static_cast<double>(settled().max_) / grid_; }

namespace {

// log of C(T,k) p^k (1-p)^(T-k), p = 1/N.
double log_binomial_term(long long tosses, long long positions, long long k) {
  // Logarithms keep the factorials of many tosses from overflowing a double. Needs positions > 1,
  // as log1p(-1) is minus infinity.
  const double t = static_cast<double>(tosses), kk = static_cast<double>(k);
  const double p = 1.0 / static_cast<double>(positions);
  return std::lgamma(t + 1) - std::lgamma(kk + 1) - std::lgamma(t - kk + 1) + kk * std::log(p) +
         (t - kk) * std::log1p(-p);
}

}  // namespace

double binomial_share(long long tosses, long long positions, long long k) {
  if (k < 0 || k > tosses) return 0.0;
  // The only position takes every toss; the general formula would multiply 0 by minus infinity at
  // k = tosses and give NaN.
  if (positions == 1) return k == tosses ? 100.0 : 0.0;
  return 100.0 * std::exp(log_binomial_term(tosses, positions, k));
}

double binomial_share_above(long long tosses, long long positions, long long above) {
  // Summed from the top, smallest terms first.
  double sum = 0;
  for (long long k = tosses; k > above; --k) sum += binomial_share(tosses, positions, k);
  return sum;
}

void TotalsHistogram::cover(int total) {
  if (runs_.empty()) {
    lowest_ = total;
    runs_.assign(1, 0);
    tossed_.assign(1, 0);
    return;
  }
  // With lowest_ at 10, a total of 7 puts three zeros in front, so index total - lowest_ still
  // finds the old entries.
  if (total < lowest_) {
    const auto more = static_cast<std::ptrdiff_t>(lowest_ - total);
    runs_.insert(runs_.begin(), static_cast<std::size_t>(more), 0);
    tossed_.insert(tossed_.begin(), static_cast<std::size_t>(more), 0);
    lowest_ = total;
  } else if (total > highest()) {
    runs_.resize(static_cast<std::size_t>(total - lowest_ + 1), 0);
    tossed_.resize(runs_.size(), 0);
  }
}

void TotalsHistogram::add(int total, long long runs, long long by_tossing) {
  // Must come before the index is worked out, since it may move lowest_.
  cover(total);
  const auto at = static_cast<std::size_t>(total - lowest_);
  runs_[at] += runs;
  tossed_[at] += by_tossing;
}

void TotalsHistogram::merge(const TotalsHistogram& other) {
  // An empty histogram has highest() one below lowest(), so nothing is added.
  for (int total = other.lowest(); total <= other.highest(); ++total) {
    if (other.runs(total) != 0) add(total, other.runs(total), other.tossed(total));
  }
}

long long TotalsHistogram::runs(int total) const {
  return total < lowest_ || total > highest() ? 0
                                              : runs_[static_cast<std::size_t>(total - lowest_)];
}

long long TotalsHistogram::tossed(int total) const {
  return total < lowest_ || total > highest() ? 0
                                              : tossed_[static_cast<std::size_t>(total - lowest_)];
}

BatchTally::BatchTally(const ExperimentParameters& p) : parameters(p) {
  // The array's figures start with whole-number grids, which would round the shares to whole
  // percents.
  share.fill(RunningFigure(kSingleBits));
  if (p.scales) scales.emplace(p);
}

void BatchTally::add(const ExperimentOutcome& outcome) {
  ++runs;
  if (outcome.error) {
    ++error_count;
    if (first_errors.size() < kErrorsKept) first_errors.push_back({outcome.seed, *outcome.error});
    // A run with an error counts in runs and error_count but enters no figure.
    return;
  }
  if (!first) {
    first = RunConstants{outcome.occupancy.density, outcome.occupancy.capped,
                         outcome.occupancy.tosses_made, outcome.fill.max_occupancy};
  }
  if (scales && outcome.scales) scales->add(*outcome.scales);
  if (parameters.choice == 1) {
    const OccupancyOutcome& o = outcome.occupancy;
    for (std::size_t k = 0; k < o.share.size(); ++k) share[k].add(o.share[k]);
    share[kLastShownCount + 1].add(o.share_above_shown);
    return;
  }
  const FillOutcome& f = outcome.fill;
  by_tossing.add(f.by_tossing);
  by_filling_in.add(f.by_filling_in);
  total.add(f.total);
  tosses_made.add(static_cast<double>(f.tosses_made));
  equivalent_distance.add(f.equivalent_distance);
  totals.add(f.total, 1, f.by_tossing);
}

void BatchTally::merge(const BatchTally& later) {
  runs += later.runs;
  error_count += later.error_count;
  for (const ErrorRun& e : later.first_errors) {
    if (first_errors.size() < kErrorsKept) first_errors.push_back(e);
  }
  if (!first) first = later.first;
  // Figures are paired by their place in each_figure's order, so both tallies must have the same
  // choice.
  std::vector<const RunningFigure*> theirs;
  each_figure(later, [&](const RunningFigure& f) { theirs.push_back(&f); });
  std::size_t i = 0;
  each_figure(*this, [&](RunningFigure& f) { f.merge(*theirs[i++]); });
  totals.merge(later.totals);
  if (scales && later.scales) scales->merge(*later.scales);
}

}  // namespace spredix
