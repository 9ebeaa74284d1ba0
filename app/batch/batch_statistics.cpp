// SPDX-License-Identifier: MIT
#include "app/batch/batch_statistics.h"

#include <algorithm>
#include <cmath>

namespace spredix {

void RunningFigure::add(double value) {
  ++count_;
  if (count_ == 1) {
    min_ = max_ = value;
  } else {
    min_ = std::min(min_, value);
    max_ = std::max(max_, value);
  }
  const double delta = value - mean_;
  mean_ += delta / static_cast<double>(count_);
  m2_ += delta * (value - mean_);
}

double RunningFigure::standard_deviation() const {
  return count_ < 2 ? 0.0 : std::sqrt(std::max(0.0, m2_) / static_cast<double>(count_ - 1));
}

double RunningFigure::standard_error() const {
  return count_ == 0 ? 0.0 : standard_deviation() / std::sqrt(static_cast<double>(count_));
}

namespace {

// log of C(T,k) p^k (1-p)^(T-k), p = 1/N.
double log_binomial_term(long long tosses, long long positions, long long k) {
  const double t = static_cast<double>(tosses), kk = static_cast<double>(k);
  const double p = 1.0 / static_cast<double>(positions);
  return std::lgamma(t + 1) - std::lgamma(kk + 1) - std::lgamma(t - kk + 1) + kk * std::log(p) +
         (t - kk) * std::log1p(-p);
}

}  // namespace

double binomial_share(long long tosses, long long positions, long long k) {
  if (k < 0 || k > tosses) return 0.0;
  if (positions == 1) return k == tosses ? 100.0 : 0.0;
  return 100.0 * std::exp(log_binomial_term(tosses, positions, k));
}

double binomial_share_above(long long tosses, long long positions, long long above) {
  // Summed from the top, smallest terms first.
  double sum = 0;
  for (long long k = tosses; k > above; --k) sum += binomial_share(tosses, positions, k);
  return sum;
}

BatchTally::BatchTally(const ExperimentParameters& p) : parameters(p) {
  if (p.scales) scales.emplace(p);
  if (p.choice == 2) {
    const auto size = static_cast<std::size_t>(p.nx) * static_cast<std::size_t>(p.ny) + 1;
    runs_by_total.assign(size, 0);
    tossed_by_total.assign(size, 0);
  }
}

void BatchTally::add(const ExperimentOutcome& outcome) {
  ++runs;
  if (outcome.error) {
    ++error_count;
    if (first_errors.size() < kErrorsKept) first_errors.push_back({outcome.seed, *outcome.error});
    return;
  }
  if (!first) first = outcome;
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
  share_of_max.add(f.max_occupancy > 0 ? 100.0 * f.total / f.max_occupancy : 0.0);
  tosses_made.add(static_cast<double>(f.tosses_made));
  equivalent_distance.add(f.equivalent_distance);
  const auto at = static_cast<std::size_t>(std::clamp<long long>(f.total, 0, static_cast<long long>(runs_by_total.size()) - 1));
  ++runs_by_total[at];
  tossed_by_total[at] += f.by_tossing;
}

}  // namespace spredix
