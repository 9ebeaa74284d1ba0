// SPDX-License-Identifier: MIT
// The figures across scales of a batch: per cell side the index of
// dispersion (the mean variance of the counts in cells over their mean
// count), per distance the pair correlation g(r) (the pairs found over the
// pairs expected), each beside its exact value for the same number of
// occupations placed at random on the same field. The sums over the runs
// are exact integers, so that a tally merged from parts in any grouping is
// the tally of all its runs added one by one.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>

#include "steps/experiment_run.h"
#include "steps/scale_counts.h"

namespace spredix {

// Sums of squares of a million runs' counts need more than 64 bits.
__extension__ using Int128 = __int128;
__extension__ using UInt128 = unsigned __int128;

// How the random placement a run is compared with puts its occupations:
// choice 1 tosses independently (a position may take several), choice 2
// takes distinct positions.
enum class Placement { IndependentTosses, DistinctPositions };
Placement placement_of(int choice);

// Ordered pairs (a, b) of positions of an nx x ny field whose distance, the
// larger of |dx| and |dy|, is r; at r = 0 each position with itself.
long long position_pairs_at(int nx, int ny, int r);

// The mean number of unordered pairs of occupations at distance r when
// `occupations` are placed at random: over the pairs of occupations, the
// share of position pairs at r (independent tosses: W_r / N^2, distinct
// positions: W_r / (N (N - 1)), 0 at r = 0).
double expected_pairs(Placement placement, long long occupations, int nx, int ny, int r);

// The expected variance over the cells (taken with C - 1) over the expected
// mean count, for `occupations` placed at random, whatever the cell side:
// independent tosses 1; distinct positions (N - K) / (N - 1). Nothing for
// no occupation.
std::optional<double> random_dispersion(Placement placement, long long occupations,
                                        long long positions);

// One run's mean count per cell and variance over the cells (with C - 1).
double cell_mean(const CellSums& sums, CellTiling tiling);
double cell_variance(const CellSums& sums, CellTiling tiling);
// One run's pair correlation at r; nothing where random placement expects
// no pair there.
std::optional<double> pair_correlation(const ScaleCounts& counts,
                                       const ExperimentParameters& parameters, int r);

struct CellFigure {
  CellTiling tiling;
  double mean_count = 0;
  double mean_variance = 0;
  std::optional<double> ratio;  // mean variance / mean count; nothing for no occupation
  double standard_error = 0;    // of the ratio (delta method); 0 for fewer than two runs
  std::optional<double> random;
};

struct PairFigure {
  long long runs = 0;          // the runs with a pair correlation at r
  double mean_pairs = 0;       // per run, over all runs
  double expected_pairs = 0;   // per run at random, over all runs
  std::optional<double> mean;  // g(r) over the runs that have it
  double standard_error = 0;
};

class ScalesTally {
 public:
  // Writes and reads the sums as text (serialise in sums_format.h).
  friend class ScalesSums;

  explicit ScalesTally(const ExperimentParameters& parameters);

  void add(const ScaleCounts& counts);
  // The runs of `later` as if added after these.
  void merge(const ScalesTally& later);

  long long runs() const { return runs_; }
  CellFigure cells(std::size_t side) const;  // side: index into kCellSides
  PairFigure pairs(int r) const;
  std::optional<double> random_ratio() const;

 private:
  // Per run: t, the occupations in the whole cells, and u = C q - t^2
  // (q the sum of the squared counts), which is C (C - 1) times the
  // variance over the cells.
  struct CellTally {
    Int128 t = 0, u = 0, tt = 0, uu = 0, tu = 0;
  };
  // Per number of occupations (fixed in choice 1, varying in choice 2):
  // the runs and the sums of their pair counts and squared pair counts.
  struct PairTally {
    long long runs = 0;
    std::array<Int128, kFarthestPairs + 1> sum{}, squares{};
  };

  ExperimentParameters parameters_;
  int farthest_apart_;  // the pairs farther apart are always 0
  long long runs_ = 0;
  std::array<CellTally, kCellSideCount> cells_{};
  std::map<long long, PairTally> by_occupations_;
};

}  // namespace spredix
