// SPDX-License-Identifier: MIT
// The figures across scales: one run's counts in cells and pairs by
// distance against a direct count, the exact expectations by hand and
// against every placement of a small field, both against a simulation of
// random placement, tallies merged from parts, and the program's own runs
// (choice 2 without a pair below its distance).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "app/batch/scales.h"
#include "steps/experiment_run.h"
#include "steps/scale_counts.h"

namespace spredix {
namespace {

struct Occupation {
  int x, y, times;
};

ScaleCounts counted(int nx, int ny, const std::vector<Occupation>& occupations) {
  OccupationGrid grid(nx, ny);
  for (const Occupation& o : occupations) grid.add(o.x, o.y, o.times);
  return grid.count();
}

// Every pair of occupations and every cell, one by one.
ScaleCounts counted_directly(int nx, int ny, const std::vector<Occupation>& occupations) {
  ScaleCounts out;
  std::vector<std::pair<int, int>> each;
  std::vector<int> at(static_cast<std::size_t>(nx * ny), 0);
  for (const Occupation& o : occupations) {
    for (int i = 0; i < o.times; ++i) each.emplace_back(o.x, o.y);
    at[static_cast<std::size_t>(o.y * nx + o.x)] += o.times;
  }
  out.occupations = static_cast<long long>(each.size());
  for (std::size_t i = 0; i < each.size(); ++i) {
    for (std::size_t j = i + 1; j < each.size(); ++j) {
      const int d = std::max(std::abs(each[i].first - each[j].first),
                             std::abs(each[i].second - each[j].second));
      if (d <= kFarthestPairs) ++out.pairs[static_cast<std::size_t>(d)];
    }
  }
  for (std::size_t s = 0; s < kCellSideCount; ++s) {
    const int side = kCellSides[s];
    const CellTiling tiling = cell_tiling(nx, ny, side);
    if (!tiling.used()) continue;
    for (int cy = 0; cy < tiling.across_y; ++cy) {
      for (int cx = 0; cx < tiling.across_x; ++cx) {
        long long c = 0;
        for (int y = cy * side; y < (cy + 1) * side; ++y) {
          for (int x = cx * side; x < (cx + 1) * side; ++x)
            c += at[static_cast<std::size_t>(y * nx + x)];
        }
        out.cells[s].count += c;
        out.cells[s].squares += c * c;
      }
    }
  }
  return out;
}

void expect_same_counts(const ScaleCounts& a, const ScaleCounts& b) {
  EXPECT_EQ(a.occupations, b.occupations);
  for (std::size_t s = 0; s < kCellSideCount; ++s) {
    EXPECT_EQ(a.cells[s].count, b.cells[s].count) << "side " << kCellSides[s];
    EXPECT_EQ(a.cells[s].squares, b.cells[s].squares) << "side " << kCellSides[s];
  }
  for (std::size_t r = 0; r < a.pairs.size(); ++r) EXPECT_EQ(a.pairs[r], b.pairs[r]) << "r = " << r;
}

// ------------------------------------------------------------ one run

TEST(ScaleCounts, SmallFieldByHand) {
  // 4 x 4: (0,0) twice, (1,0), (3,3). Pairs: the two at (0,0) at 0; each
  // of them with (1,0) at 1; each with (3,3) at 3, and (1,0)-(3,3) at 3.
  // Cells of 2: (0,0)-(1,1) holds 3, (2,2)-(3,3) holds 1; one cell of 4
  // is too few.
  const ScaleCounts c = counted(4, 4, {{0, 0, 2}, {1, 0, 1}, {3, 3, 1}});
  EXPECT_EQ(c.occupations, 4);
  EXPECT_EQ(c.pairs[0], 1);
  EXPECT_EQ(c.pairs[1], 2);
  EXPECT_EQ(c.pairs[2], 0);
  EXPECT_EQ(c.pairs[3], 3);
  EXPECT_EQ(std::accumulate(c.pairs.begin(), c.pairs.end(), 0LL), 6);
  EXPECT_EQ(c.cells[0].count, 4);
  EXPECT_EQ(c.cells[0].squares, 4 + 1 + 1);
  EXPECT_EQ(c.cells[1].count, 4);
  EXPECT_EQ(c.cells[1].squares, 9 + 1);
  EXPECT_EQ(c.cells[2].count, 0);
}

TEST(ScaleCounts, EdgeStripsAreLeftOutOfTheCells) {
  // 5 x 4 with cells of 2: the column x = 4 holds no whole cell.
  const ScaleCounts c = counted(5, 4, {{4, 0, 3}, {4, 3, 1}, {3, 3, 1}});
  EXPECT_EQ(c.cells[0].count, 5);
  EXPECT_EQ(c.cells[1].count, 1);
  EXPECT_EQ(c.cells[1].squares, 1);
}

TEST(ScaleCounts, AgreeWithADirectCountOnFieldsOfEveryShape) {
  struct Case {
    int nx, ny, occupations, most_times, fewest_times = 1;
  };
  // Narrower and wider than the pair distances, widths on and off the
  // blocks of 16, a full field and a sparse largest field; few positions
  // (counted pair by pair), positions added with no occupation among them
  // (as choice 1 adds every position), and as many as pass to the field.
  const std::vector<Case> cases = {
      {10, 5, 30, 3},     {17, 11, 60, 1},   {16, 32, 200, 4}, {33, 7, 231, 1}, {65, 40, 650, 2},
      {200, 150, 300, 1}, {48, 16, 100, 50}, {12, 12, 144, 1}, {10, 5, 12, 3},  {17, 11, 40, 2, 0},
      {65, 40, 23, 40},   {65, 40, 24, 1},   {200, 150, 20, 5}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny));
    std::uniform_int_distribution<int> x(0, c.nx - 1), y(0, c.ny - 1),
        times(c.fewest_times, c.most_times);
    // The corners first, then anywhere.
    std::vector<Occupation> occupations = {
        {0, 0, 1}, {c.nx - 1, 0, 1}, {0, c.ny - 1, 1}, {c.nx - 1, c.ny - 1, 1}};
    while (static_cast<int>(occupations.size()) < c.occupations)
      occupations.push_back({x(rng), y(rng), times(rng)});
    expect_same_counts(counted(c.nx, c.ny, occupations), counted_directly(c.nx, c.ny, occupations));
  }
}

// A whole field given at once (as choice 1 gives its counts): the same
// counts as the occupations added one by one, from a field of few occupied
// positions to a full one, and after occupations added one by one.
TEST(ScaleCounts, AWholeFieldAtOnceAgreesWithADirectCount) {
  struct Case {
    int nx, ny, occupations, most_times;
    bool one_added_first = false;
  };
  const std::vector<Case> cases = {{10, 5, 12, 3},     {10, 5, 50, 2},       {65, 40, 650, 2},
                                   {65, 40, 23, 1},    {33, 7, 231, 4},      {200, 150, 6000, 3},
                                   {200, 150, 900, 1}, {17, 11, 60, 2, true}};
  std::mt19937 rng(12);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny) + ", " +
                 std::to_string(c.occupations));
    std::uniform_int_distribution<int> at(0, c.nx * c.ny - 1), times(1, c.most_times);
    std::vector<int> field(static_cast<std::size_t>(c.nx * c.ny), 0);
    int added = 0;
    while (added < c.occupations) {
      const int t = std::min(times(rng), c.occupations - added);
      field[static_cast<std::size_t>(at(rng))] += t;
      added += t;
    }
    std::vector<Occupation> occupations;
    OccupationGrid grid(c.nx, c.ny);
    if (c.one_added_first) {
      grid.add(1, 2, 3);
      occupations.push_back({1, 2, 3});
    }
    grid.add_field([&](int p) { return field[static_cast<std::size_t>(p)]; });
    for (int p = 0; p < c.nx * c.ny; ++p) {
      if (field[static_cast<std::size_t>(p)] != 0)
        occupations.push_back({p % c.nx, p / c.nx, field[static_cast<std::size_t>(p)]});
    }
    expect_same_counts(grid.count(), counted_directly(c.nx, c.ny, occupations));
  }
  OccupationGrid too_many(10, 5);
  EXPECT_THROW(too_many.add_field([](int) { return kMostOccupations; }), std::length_error);
}

TEST(ScaleCounts, AFullFieldOfTheMostOccupations) {
  // 200 x 160 = 32000 positions each occupied once: the largest sums.
  std::vector<Occupation> all;
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 200; ++x) all.push_back({x, y, 1});
  }
  const ScaleCounts c = counted(200, 160, all);
  for (int r = 0; r <= kFarthestPairs; ++r) {
    EXPECT_EQ(2 * c.pairs[static_cast<std::size_t>(r)], r == 0 ? 0 : position_pairs_at(200, 160, r))
        << r;
  }
  EXPECT_EQ(c.cells[5].squares, 6LL * 5 * 1024 * 1024);
  // All of them on one position, and split over two neighbours.
  const ScaleCounts one = counted(200, 150, {{199, 149, kMostOccupations}});
  EXPECT_EQ(one.pairs[0], 32000LL * 31999 / 2);
  EXPECT_EQ(std::accumulate(one.pairs.begin() + 1, one.pairs.end(), 0LL), 0);
  EXPECT_EQ(one.cells[0].squares, 32000LL * 32000);
  const ScaleCounts two = counted(10, 5, {{3, 2, 16000}, {4, 3, 16000}});
  EXPECT_EQ(two.pairs[0], 2 * (16000LL * 15999 / 2));
  EXPECT_EQ(two.pairs[1], 16000LL * 16000);
  EXPECT_THROW(OccupationGrid(10, 5).add(0, 0, kMostOccupations + 1), std::length_error);
}

// Fields of at most 64 positions are counted from words of bits: at the
// limit and just past it, a row or a column of 64 (pairs farther than
// counted), an empty field, every position occupied several times, and a
// field given at once on top of occupations added one by one.
TEST(ScaleCounts, FieldsOfFewPositionsAgreeWithADirectCount) {
  struct Case {
    int nx, ny, occupations, most_times, fewest_times = 1;
  };
  const std::vector<Case> cases = {
      {10, 5, 12, 1}, {10, 5, 12, 3},  {10, 5, 50, 20, 1}, {12, 5, 60, 2}, {13, 5, 40, 2},
      {8, 8, 64, 4},  {64, 1, 30, 3},  {1, 64, 30, 3},     {4, 4, 16, 9},  {10, 6, 0, 1},
      {11, 5, 4, 1},  {2, 2, 4, 8000}, {10, 5, 30, 3, 0}};
  std::mt19937 rng(13);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny) + ", " +
                 std::to_string(c.occupations));
    std::uniform_int_distribution<int> x(0, c.nx - 1), y(0, c.ny - 1),
        times(c.fewest_times, c.most_times);
    std::vector<Occupation> occupations;
    while (static_cast<int>(occupations.size()) < c.occupations)
      occupations.push_back({x(rng), y(rng), times(rng)});
    const ScaleCounts direct = counted_directly(c.nx, c.ny, occupations);
    expect_same_counts(counted(c.nx, c.ny, occupations), direct);
    // The first occupation added alone, the others as one field.
    std::vector<int> field(static_cast<std::size_t>(c.nx * c.ny), 0);
    for (std::size_t i = 1; i < occupations.size(); ++i)
      field[static_cast<std::size_t>(occupations[i].y * c.nx + occupations[i].x)] +=
          occupations[i].times;
    OccupationGrid grid(c.nx, c.ny);
    if (!occupations.empty()) grid.add(occupations[0].x, occupations[0].y, occupations[0].times);
    grid.add_field([&](int p) { return field[static_cast<std::size_t>(p)]; });
    expect_same_counts(grid.count(), direct);
    // Each occupation listed by its position, as choice 1 lists its tosses.
    std::vector<std::uint8_t> listed;
    for (const Occupation& o : occupations) {
      for (int t = 0; t < o.times && c.nx * c.ny <= 255; ++t)
        listed.push_back(static_cast<std::uint8_t>(o.y * c.nx + o.x));
    }
    if (static_cast<long long>(listed.size()) != direct.occupations) continue;
    grid.start(c.nx, c.ny);
    grid.add_each(listed);
    expect_same_counts(grid.count(), direct);
  }
}

TEST(ScaleCounts, ACellSideNeedsFourWholeCells) {
  struct Case {
    int nx, ny, side;
    bool used;
  };
  for (const Case c : {Case{64, 16, 16, true}, Case{48, 16, 16, false}, Case{32, 32, 16, true},
                       Case{32, 31, 16, false}, Case{65, 40, 32, false}, Case{65, 40, 16, true},
                       Case{200, 150, 32, true}, Case{10, 5, 2, true}, Case{10, 5, 4, false}}) {
    EXPECT_EQ(cell_tiling(c.nx, c.ny, c.side).used(), c.used)
        << c.nx << " x " << c.ny << ", side " << c.side;
  }
}

// ------------------------------------------------------------ theory

TEST(ScalesTheory, PositionPairsByHandAndInAll) {
  // 3 x 2: 6 positions with themselves; at 2 only |dx| = 2 (2 ordered x
  // pairs times 4 ordered y pairs); the rest at 1.
  EXPECT_EQ(position_pairs_at(3, 2, 0), 6);
  EXPECT_EQ(position_pairs_at(3, 2, 1), 36 - 6 - 8);
  EXPECT_EQ(position_pairs_at(3, 2, 2), 8);
  EXPECT_EQ(position_pairs_at(3, 2, 3), 0);
  for (const auto& [nx, ny] :
       {std::pair{10, 5}, std::pair{65, 40}, std::pair{23, 23}, std::pair{200, 150}}) {
    const int n = nx * ny;
    std::vector<long long> direct(static_cast<std::size_t>(std::max(nx, ny) + 2), 0);
    if (n <= 2600) {
      for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
          ++direct[static_cast<std::size_t>(
              std::max(std::abs(a % nx - b % nx), std::abs(a / nx - b / nx)))];
        }
      }
    }
    long long all = 0;
    for (int r = 0; r < static_cast<int>(direct.size()); ++r) {
      if (n <= 2600) {
        EXPECT_EQ(position_pairs_at(nx, ny, r), direct[static_cast<std::size_t>(r)])
            << nx << " x " << ny << ", r = " << r;
      }
      all += position_pairs_at(nx, ny, r);
    }
    EXPECT_EQ(all, 1LL * nx * ny * nx * ny);
  }
}

// Every placement of a few occupations on a 5 x 4 field, equally likely:
// independent tosses (20^3) or distinct positions (C(20,3)). The exact
// means of the pair counts, the variance over the cells and the mean count.
struct Exact {
  std::array<double, kFarthestPairs + 1> pairs{};
  std::array<double, kCellSideCount> variance{}, mean{};
};

Exact every_placement(Placement placement, int nx, int ny, int occupations) {
  Exact e;
  const int n = nx * ny;
  std::vector<int> at(static_cast<std::size_t>(occupations), 0);
  long long placements = 0;
  for (;;) {
    bool counted_here = true;
    if (placement == Placement::DistinctPositions) {
      for (std::size_t i = 1; i < at.size(); ++i) counted_here = counted_here && at[i - 1] < at[i];
    }
    if (counted_here) {
      ++placements;
      std::vector<Occupation> occ;
      for (const int p : at) occ.push_back({p % nx, p / nx, 1});
      const ScaleCounts c = counted(nx, ny, occ);
      for (std::size_t r = 0; r < e.pairs.size(); ++r)
        e.pairs[r] += static_cast<double>(c.pairs[r]);
      for (std::size_t s = 0; s < kCellSideCount; ++s) {
        const CellTiling tiling = cell_tiling(nx, ny, kCellSides[s]);
        if (!tiling.used()) continue;
        e.variance[s] += cell_variance(c.cells[s], tiling);
        e.mean[s] += cell_mean(c.cells[s], tiling);
      }
    }
    std::size_t i = 0;
    while (i < at.size() && ++at[i] == n) at[i++] = 0;
    if (i == at.size()) break;
  }
  for (double& v : e.pairs) v /= static_cast<double>(placements);
  for (double& v : e.variance) v /= static_cast<double>(placements);
  for (double& v : e.mean) v /= static_cast<double>(placements);
  return e;
}

TEST(ScalesTheory, ExpectationsAreTheMeansOverEveryPlacementOfASmallField) {
  // 5 x 4, three occupations; cells of 1 (20) and of 2 (2 x 2, the
  // column x = 4 left out).
  for (const Placement placement : {Placement::IndependentTosses, Placement::DistinctPositions}) {
    SCOPED_TRACE(placement == Placement::IndependentTosses ? "independent tosses"
                                                           : "distinct positions");
    const Exact e = every_placement(placement, 5, 4, 3);
    for (int r = 0; r <= kFarthestPairs; ++r) {
      EXPECT_NEAR(expected_pairs(placement, 3, 5, 4, r), e.pairs[static_cast<std::size_t>(r)],
                  1e-12)
          << r;
    }
    // By hand: independent tosses 1, distinct positions (20 - 3) / 19.
    const double ratio = placement == Placement::IndependentTosses ? 1.0 : 17.0 / 19.0;
    EXPECT_DOUBLE_EQ(*random_dispersion(placement, 3, 20), ratio);
    for (const std::size_t s : {0u, 1u})
      EXPECT_NEAR(e.variance[s] / e.mean[s], ratio, 1e-12) << kCellSides[s];
    EXPECT_EQ(e.mean[2], 0) << "cells of 4: fewer than four";
  }
  EXPECT_FALSE(random_dispersion(Placement::IndependentTosses, 0, 20));
  EXPECT_EQ(expected_pairs(Placement::DistinctPositions, 1, 5, 4, 1), 0);
}

// Uniform placements from a generator of the test's own, `runs` of them.
ScalesTally simulated(Placement placement, const ExperimentParameters& p, int occupations, int runs,
                      std::uint32_t seed) {
  ScalesTally tally(p);
  std::mt19937 rng(seed);
  std::vector<int> positions(static_cast<std::size_t>(p.nx * p.ny));
  std::iota(positions.begin(), positions.end(), 0);
  std::uniform_int_distribution<int> any(0, p.nx * p.ny - 1);
  for (int run = 0; run < runs; ++run) {
    OccupationGrid grid(p.nx, p.ny);
    if (placement == Placement::IndependentTosses) {
      for (int i = 0; i < occupations; ++i) {
        const int at = any(rng);
        grid.add(at % p.nx, at / p.nx);
      }
    } else {
      for (int i = 0; i < occupations; ++i) {
        std::uniform_int_distribution<int> rest(i, p.nx * p.ny - 1);
        std::swap(positions[static_cast<std::size_t>(i)],
                  positions[static_cast<std::size_t>(rest(rng))]);
        grid.add(positions[static_cast<std::size_t>(i)] % p.nx,
                 positions[static_cast<std::size_t>(i)] / p.nx);
      }
    }
    tally.add(grid.count());
  }
  return tally;
}

void expect_within_four_standard_errors(const ScalesTally& tally, bool from_r0) {
  for (std::size_t s = 0; s < kCellSideCount; ++s) {
    const CellFigure f = tally.cells(s);
    if (!f.tiling.used()) continue;
    ASSERT_TRUE(f.ratio && f.random);
    if (f.standard_error == 0) {
      // Distinct positions in cells of one: counts of 0 and 1 only, the
      // variance fixed by their number.
      EXPECT_NEAR(*f.ratio, *f.random, 1e-12) << "side " << kCellSides[s];
      continue;
    }
    EXPECT_LT(std::abs(*f.ratio - *f.random), 4 * f.standard_error)
        << "side " << kCellSides[s] << ": " << *f.ratio << " against " << *f.random;
  }
  for (int r = from_r0 ? 0 : 1; r <= kFarthestPairs; ++r) {
    const PairFigure f = tally.pairs(r);
    ASSERT_TRUE(f.mean) << r;
    EXPECT_LT(std::abs(*f.mean - 1), 4 * f.standard_error) << "r = " << r << ": " << *f.mean;
    EXPECT_LT(std::abs(f.mean_pairs - f.expected_pairs), 4 * f.standard_error * f.expected_pairs)
        << r;
  }
}

TEST(ScalesTheory, RandomPlacementMeetsItsExpectations) {
  const ExperimentParameters tosses{.choice = 1, .nx = 65, .ny = 40};
  expect_within_four_standard_errors(simulated(Placement::IndependentTosses, tosses, 650, 3000, 1),
                                     true);
  const ExperimentParameters dense{.choice = 1, .nx = 40, .ny = 30};
  expect_within_four_standard_errors(simulated(Placement::IndependentTosses, dense, 6000, 800, 2),
                                     true);
  // Half the field: distinct positions are clearly more regular than
  // independent tosses ((N - K) / (N - 1) = 0.5).
  const ExperimentParameters distinct{.choice = 2, .nx = 65, .ny = 40};
  const ScalesTally half = simulated(Placement::DistinctPositions, distinct, 1300, 3000, 3);
  expect_within_four_standard_errors(half, false);
  EXPECT_NEAR(*half.random_ratio(), 1300.0 / 2599.0, 1e-12);
  EXPECT_FALSE(half.pairs(0).mean) << "distinct positions have no pair at 0";
}

TEST(ScalesTally, MergedPartsGiveTheTallyOfAllRunsWhateverTheGrouping) {
  // Choice 2's numbers of occupations vary from run to run.
  const ExperimentParameters p{.choice = 2, .nx = 40, .ny = 25, .min_distance = 2, .scales = true};
  std::vector<ScaleCounts> runs;
  for (std::uint32_t seed = 0; seed < 60; ++seed) runs.push_back(*run_experiment(p, seed).scales);
  ScalesTally whole(p);
  for (const ScaleCounts& c : runs) whole.add(c);
  for (const std::size_t part : {1u, 7u, 25u, 59u}) {
    ScalesTally merged(p);
    for (std::size_t first = 0; first < runs.size(); first += part) {
      ScalesTally piece(p);
      for (std::size_t i = first; i < std::min(runs.size(), first + part); ++i) piece.add(runs[i]);
      merged.merge(piece);
    }
    EXPECT_EQ(merged.runs(), whole.runs());
    for (std::size_t s = 0; s < kCellSideCount; ++s) {
      EXPECT_EQ(merged.cells(s).ratio, whole.cells(s).ratio) << part;
      EXPECT_EQ(merged.cells(s).standard_error, whole.cells(s).standard_error) << part;
    }
    for (int r = 0; r <= kFarthestPairs; ++r) {
      EXPECT_EQ(merged.pairs(r).mean, whole.pairs(r).mean) << part;
      EXPECT_EQ(merged.pairs(r).standard_error, whole.pairs(r).standard_error) << part;
    }
    EXPECT_EQ(merged.random_ratio(), whole.random_ratio());
  }
}

// ------------------------------------------------------------ the program's runs

TEST(ScalesOfRuns, OnlyWhenAskedFor) {
  EXPECT_FALSE(run_experiment({.choice = 1}, 1).scales);
  EXPECT_FALSE(run_experiment({.choice = 2}, 1).scales);
  const ExperimentOutcome o = run_experiment({.choice = 1, .scales = true}, 1);
  ASSERT_TRUE(o.scales);
  EXPECT_EQ(o.scales->occupations, 650);
  EXPECT_EQ(o.scales->cells[0].count, 650);
}

// At distance 1 the filling-in occupies every position left: the counts
// are those of the full field, the same for every run.
// Choice 1 on a field of few positions hands its tosses to the grid one by
// one: every pair of them is counted within the field's reach, and the
// pairs on one position agree with the run's own counts of the positions
// selected k times.
TEST(ScalesOfRuns, ChoiceOneOnAFieldOfFewPositionsCountsEveryToss) {
  for (const auto& [nx, ny] : {std::pair{10, 5}, std::pair{12, 5}}) {
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
      const ExperimentOutcome o =
          run_experiment({.choice = 1, .nx = nx, .ny = ny, .density = .25F, .scales = true}, seed);
      ASSERT_TRUE(o.scales);
      const long long k = o.occupancy.tosses_made;
      long long on_one = 0;
      for (std::size_t times = 2; times < o.occupancy.share.size(); ++times) {
        const long long positions =
            std::lround(static_cast<double>(o.occupancy.share[times]) * (nx * ny) / 100);
        on_one += positions * static_cast<long long>(times * (times - 1) / 2);
      }
      EXPECT_EQ(o.scales->occupations, k);
      EXPECT_EQ(std::accumulate(o.scales->pairs.begin(), o.scales->pairs.end(), 0LL),
                k * (k - 1) / 2);
      EXPECT_EQ(o.scales->pairs[0], on_one) << nx << "x" << ny << ", seed " << seed;
      EXPECT_EQ(o.scales->cells[0], (CellSums{k, k + 2 * on_one}));
    }
  }
}

TEST(ScalesOfRuns, ChoiceTwoAtDistanceOneCountsTheFullField) {
  for (const auto& [nx, ny] : {std::pair{10, 5}, std::pair{65, 40}, std::pair{200, 150}}) {
    OccupationGrid full;
    full.start(nx, ny);
    for (int y = 0; y < ny; ++y) {
      for (int x = 0; x < nx; ++x) full.add(x, y);
    }
    const ScaleCounts expected = full.count();
    for (std::uint32_t seed = 0; seed < 3; ++seed) {
      const ExperimentOutcome o = run_experiment(
          {.choice = 2, .nx = nx, .ny = ny, .min_distance = 1, .scales = true}, seed);
      ASSERT_TRUE(o.scales);
      EXPECT_EQ(o.fill.total, nx * ny);
      EXPECT_EQ(o.scales->occupations, nx * ny);
      EXPECT_EQ(o.scales->cells, expected.cells) << nx << "x" << ny;
      EXPECT_EQ(o.scales->pairs, expected.pairs) << nx << "x" << ny;
    }
  }
}

TEST(ScalesOfRuns, ChoiceTwoHasNoPairBelowItsDistanceInAnyRun) {
  struct Case {
    int nx, ny, distance;
  };
  for (const Case c :
       {Case{65, 40, 2}, Case{65, 40, 3}, Case{50, 30, 7}, Case{10, 5, 5}, Case{200, 150, 21}}) {
    const ExperimentParameters p{
        .choice = 2, .nx = c.nx, .ny = c.ny, .min_distance = c.distance, .scales = true};
    long long at_distance = 0;
    for (std::uint32_t seed = 0; seed < 40; ++seed) {
      const ScaleCounts counts = *run_experiment(p, seed).scales;
      for (int r = 0; r < std::min(c.distance, kFarthestPairs + 1); ++r) {
        ASSERT_EQ(counts.pairs[static_cast<std::size_t>(r)], 0)
            << "distance " << c.distance << ", r = " << r;
      }
      if (c.distance <= kFarthestPairs)
        at_distance += counts.pairs[static_cast<std::size_t>(c.distance)];
    }
    if (c.distance <= kFarthestPairs) {
      EXPECT_GT(at_distance, 0) << "distance " << c.distance;
    }
  }
}

}  // namespace
}  // namespace spredix
