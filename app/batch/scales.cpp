// SPDX-License-Identifier: MIT
#include "app/batch/scales.h"

#include <algorithm>
#include <cmath>

namespace spredix {

namespace {

// Ordered pairs of positions on a line of n with |dx| <= d.
long long line_pairs_within(long long n, long long d) {
  // Lets position_pairs_at ask for r - 1 at r = 0.
  if (d < 0) return 0;
  const long long m = std::min(d, n - 1);
  // n pairs have dx = 0, and each distance k from 1 to m adds 2 (n - k). For n = 4 and d = 1 that
  // is 4 + 2 * 3 = 10. The cap at n - 1 keeps out distances that would add negative terms.
  return n + 2 * (m * n - m * (m + 1) / 2);
}

long long position_pairs_within(int nx, int ny, int r) {
  // Both |dx| and |dy| must be within r, so the axes' counts multiply; distance here is the larger
  // of the two.
  return line_pairs_within(nx, r) * line_pairs_within(ny, r);
}

double as_double(Int128 value) { return static_cast<double>(value); }

// The standard error of a mean of `count` values from the sum of their
// squared deviations from it (rounding may leave that a little below 0).
double standard_error_of_mean(double squared_deviations, double count) {
  if (count < 2) return 0;
  return std::sqrt(std::max(0.0, squared_deviations) / (count - 1) / count);
}

}  // namespace

Placement placement_of(int choice) {
  return choice == 1 ? Placement::IndependentTosses : Placement::DistinctPositions;
}

long long position_pairs_at(int nx, int ny, int r) {
  // Ordered pairs at exactly r: a 3 by 3 field at r = 1 has 7 * 7 - 3 * 3 = 40.
  return position_pairs_within(nx, ny, r) - position_pairs_within(nx, ny, r - 1);
}

double expected_pairs(Placement placement, long long occupations, int nx, int ny, int r) {
  if (occupations < 2) return 0;
  const double positions = static_cast<double>(nx) * ny;
  // Unordered pairs of occupations, each then weighted by the chance that an ordered pair of
  // positions lies at distance r.
  const double occupation_pairs =
      static_cast<double>(occupations) * static_cast<double>(occupations - 1) / 2;
  const auto w = static_cast<double>(position_pairs_at(nx, ny, r));
  if (placement == Placement::DistinctPositions) {
    // Distinct positions are never at distance 0, and they leave positions * (positions - 1)
    // ordered pairs to choose from. Independent tosses may hit one position twice, so the divisor
    // below is the full square.
    return r == 0 ? 0 : occupation_pairs * w / (positions * (positions - 1));
  }
  return occupation_pairs * w / (positions * positions);
}

std::optional<double> random_dispersion(Placement placement, long long occupations,
                                        long long positions) {
  if (occupations <= 0) return std::nullopt;
  if (placement == Placement::IndependentTosses) return 1.0;
  // Occupations without repeats spread more evenly than tosses: 25 on 101 positions give 76 / 100
  // = 0.76, and a full field gives 0.
  return static_cast<double>(positions - occupations) / static_cast<double>(positions - 1);
}

double cell_mean(const CellSums& sums, CellTiling tiling) {
  return static_cast<double>(sums.count) / tiling.cells();
}

double cell_variance(const CellSums& sums, CellTiling tiling) {
  const long long c = tiling.cells();
  // The integer numerator is c times the sum of squared deviations. Counts of 1 and 3 in two cells
  // give (2 * 10 - 16) / 2 = 2. A single cell would make the divisor 0.
  return static_cast<double>(c * sums.squares - sums.count * sums.count) /
         static_cast<double>(c * (c - 1));
}

std::optional<double> pair_correlation(const ScaleCounts& counts, const ExperimentParameters& p,
                                       int r) {
  const double expected = expected_pairs(placement_of(p.choice), counts.occupations, p.nx, p.ny, r);
  // No pair can be expected at this distance, so there is no ratio to give.
  if (expected <= 0) return std::nullopt;
  return static_cast<double>(counts.pairs[static_cast<std::size_t>(r)]) / expected;
}

namespace {

// No two positions of the field are farther apart than this.
int farthest_apart(const ExperimentParameters& p) {
  return std::min(kFarthestPairs, std::max(p.nx, p.ny) - 1);
}

}  // namespace

ScalesTally::ScalesTally(const ExperimentParameters& parameters)
    : parameters_(parameters), farthest_apart_(farthest_apart(parameters)) {}

void ScalesTally::add(const ScaleCounts& counts) {
  ++runs_;
  for (std::size_t s = 0; s < kCellSideCount; ++s) {
    const CellTiling tiling = cell_tiling(parameters_.nx, parameters_.ny, kCellSides[s]);
    if (!tiling.used()) continue;
    const Int128 t = counts.cells[s].count;
    // The run's cell variance times cells * (cells - 1), left undivided so that the sums stay
    // whole numbers; cells() does the division. Widening to Int128 comes before the
    // multiplication.
    const Int128 u = Int128{tiling.cells()} * counts.cells[s].squares - t * t;
    CellTally& c = cells_[s];
    c.t += t;
    c.u += u;
    // The squares and the product let cells() work out the ratio's standard error without keeping
    // the single runs.
    c.tt += t * t;
    c.uu += u * u;
    c.tu += t * u;
  }
  // Runs are grouped by their number of occupations because the expected pairs depend on it;
  // pairs() divides each group by its own expectation.
  PairTally& p = by_occupations_[counts.occupations];
  ++p.runs;
  for (std::size_t r = 0; r <= static_cast<std::size_t>(farthest_apart_); ++r) {
    const Int128 pairs = counts.pairs[r];
    p.sum[r] += pairs;
    p.squares[r] += pairs * pairs;
  }
}

void ScalesTally::merge(const ScalesTally& later) {
  runs_ += later.runs_;
  // Cell sums are matched by side index alone, so both tallies must be for the same field size.
  for (std::size_t s = 0; s < kCellSideCount; ++s) {
    CellTally& c = cells_[s];
    const CellTally& l = later.cells_[s];
    c.t += l.t;
    c.u += l.u;
    c.tt += l.tt;
    c.uu += l.uu;
    c.tu += l.tu;
  }
  for (const auto& [occupations, l] : later.by_occupations_) {
    PairTally& p = by_occupations_[occupations];
    p.runs += l.runs;
    for (std::size_t r = 0; r < p.sum.size(); ++r) {
      p.sum[r] += l.sum[r];
      p.squares[r] += l.squares[r];
    }
  }
}

std::optional<double> ScalesTally::random_ratio() const {
  // Over the runs, the expected variance and the expected mean count are
  // both sums over the runs' numbers of occupations K: K p f(K) and K p.
  const Placement placement = placement_of(parameters_.choice);
  const long long positions = static_cast<long long>(parameters_.nx) * parameters_.ny;
  double variance = 0, mean = 0;
  for (const auto& [occupations, p] : by_occupations_) {
    const std::optional<double> ratio = random_dispersion(placement, occupations, positions);
    if (!ratio) continue;
    const double count = static_cast<double>(p.runs) * static_cast<double>(occupations);
    // Weighted by occupations, not by runs: one run of 10 and one of 30 at distinct positions out
    // of 101 give (10 * 0.91 + 30 * 0.71) / 40 = 0.76.
    variance += count * *ratio;
    mean += count;
  }
  if (mean <= 0) return std::nullopt;
  return variance / mean;
}

CellFigure ScalesTally::cells(std::size_t side) const {
  CellFigure f;
  f.tiling = cell_tiling(parameters_.nx, parameters_.ny, kCellSides[side]);
  if (runs_ == 0 || !f.tiling.used()) return f;
  const CellTally& c = cells_[side];
  const double n = static_cast<double>(runs_);
  const double cells = f.tiling.cells();
  f.mean_count = as_double(c.t) / (n * cells);
  f.mean_variance = as_double(c.u) / (n * cells * (cells - 1));
  f.random = random_ratio();
  // Without any occupation the mean count is 0, so the ratio and its error are not worked out.
  if (c.t == 0) return f;
  f.ratio = f.mean_variance / f.mean_count;
  // The ratio's deviations per run: V - ratio M = (u - k t) / (C (C - 1))
  // with k = sum u / sum t; their mean is 0.
  const double k = as_double(c.u) / as_double(c.t);
  // The sum over the runs of (u - k t)^2, multiplied out into the stored sums.
  const double squared = as_double(c.uu) - 2 * k * as_double(c.tu) + k * k * as_double(c.tt);
  const double scale = cells * (cells - 1);
  f.standard_error = standard_error_of_mean(squared / (scale * scale), n) / f.mean_count;
  return f;
}

PairFigure ScalesTally::pairs(int r) const {
  PairFigure f;
  const Placement placement = placement_of(parameters_.choice);
  const auto at = static_cast<std::size_t>(r);
  double g = 0, gg = 0, found = 0, expected_all = 0;
  for (const auto& [occupations, p] : by_occupations_) {
    const double expected =
        expected_pairs(placement, occupations, parameters_.nx, parameters_.ny, r);
    found += as_double(p.sum[at]);
    expected_all += static_cast<double>(p.runs) * expected;
    // Runs with too few occupations for a pair still count in the mean numbers of pairs, but not
    // in f.runs or the mean ratio.
    if (expected <= 0) continue;
    f.runs += p.runs;
    g += as_double(p.sum[at]) / expected;
    // All runs of a group share one expectation, so their summed squares can be divided by its
    // square at once.
    gg += as_double(p.squares[at]) / (expected * expected);
  }
  if (runs_ > 0) {
    f.mean_pairs = found / static_cast<double>(runs_);
    f.expected_pairs = expected_all / static_cast<double>(runs_);
  }
  if (f.runs == 0) return f;
  const double n = static_cast<double>(f.runs);
  f.mean = g / n;
  // The sum of the squared ratios less n times the squared mean is the sum of squared deviations
  // the helper takes.
  f.standard_error = standard_error_of_mean(gg - n * *f.mean * *f.mean, n);
  return f;
}

}  // namespace spredix
