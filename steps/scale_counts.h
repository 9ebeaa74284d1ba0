// SPDX-License-Identifier: MIT
// One run's occupations measured across scales: the counts in square cells
// of growing side, and the pairs of occupations at each distance, the
// distance being the larger of |dx| and |dy| (the measure by which choice 2
// blocks). A batch sums these over its runs (app/batch/scales.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "steps/scale_bits.h"

namespace spredix {

inline constexpr std::array<int, 6> kCellSides = {1, 2, 4, 8, 16, 32};
inline constexpr std::size_t kCellSideCount = kCellSides.size();
// A cell side is measured only where the field holds this many whole cells.
inline constexpr int kFewestCells = 4;
// Pairs are counted at the distances 0 to this.
inline constexpr int kFarthestPairs = 20;
// The most occupations a grid takes: choice 1's most tosses.
inline constexpr int kMostOccupations = 32000;

// Whole cells of the given side along and across the field; the cells tile
// the field from its first position, the strips at the far edges that hold
// no whole cell are left out.
struct CellTiling {
  int across_x = 0;
  int across_y = 0;
  int cells() const { return across_x * across_y; }
  bool used() const { return cells() >= kFewestCells; }
};
inline CellTiling cell_tiling(int nx, int ny, int side) { return {nx / side, ny / side}; }

// Per cell side: the occupations in the whole cells, and the sum of their
// squares over the cells (all 0 where the side is not used).
struct CellSums {
  long long count = 0;
  long long squares = 0;
  friend bool operator==(const CellSums&, const CellSums&) = default;
};

struct ScaleCounts {
  long long occupations = 0;  // in the whole field
  std::array<CellSums, kCellSideCount> cells{};
  // Unordered pairs of occupations at each distance; a position occupied m
  // times gives m (m - 1) / 2 pairs at distance 0.
  std::array<long long, kFarthestPairs + 1> pairs{};
};

// The occupations of one run, counted per position, (0, 0) the corner the
// cells tile from and x along the rows. One grid may serve run after run.
//
// Once counted, the grid holds beside the field the occupations at or
// beyond each position in x and in y; the pairs within each distance follow
// from those sums read a distance away from every position, weighted by
// its occupations.
class OccupationGrid {
 public:
  OccupationGrid() = default;
  OccupationGrid(int nx, int ny);

  // An empty field of nx x ny positions.
  void start(int nx, int ny);
  // Adds `times` occupations at (x, y), inside the field; the grid holds at
  // most kMostOccupations in all (std::length_error beyond). The first few
  // positions are kept in a list, counted pair by pair; more are listed as
  // occupied positions, a field of few of them counted from the list.
  void add(int x, int y, int times = 1) {
    if (times < 0 || occupations_ + times > kMostOccupations) refuse();
    occupations_ += times;
    // A position with no occupation is written over by the next: no
    // branch to mispredict.
    if (held_ == Held::Listed) {
      listed_positions_[static_cast<std::size_t>(listed_)] = {x, y, times};
      listed_ += times != 0 ? 1 : 0;
      if (listed_ == kMostListed) to_points();
    } else if (held_ == Held::Bits) {
      add_bits(y * nx_ + x, times);
    } else if (held_ == Held::Points) {
      points_[static_cast<std::size_t>(points_held_)] = {static_cast<std::int16_t>(x),
                                                         static_cast<std::int16_t>(y),
                                                         static_cast<std::int16_t>(times)};
      points_held_ += times != 0 ? 1 : 0;
    } else {
      std::int16_t& cell = field_row(y)[x];
      cell = static_cast<std::int16_t>(cell + times);
    }
  }
  // Adds one occupation at each position Nx y + x of the list, as add
  // does.
  void add_each(std::span<const std::uint8_t> positions) {
    if (held_ != Held::Bits ||
        occupations_ + static_cast<long long>(positions.size()) > kMostOccupations) {
      for (const std::uint8_t p : positions) add(p % nx_, p / nx_);
      return;
    }
    // The words of bits in registers, not written back at each position.
    std::uint64_t occupied = occupied_bits_, repeated = repeated_bits_;
    for (const std::uint8_t p : positions) {
      std::int16_t& count = bit_counts_[p];
      count = static_cast<std::int16_t>(count + 1);
      occupied |= std::uint64_t{1} << p;
      repeated |= std::uint64_t{count > 1} << p;
    }
    occupied_bits_ = occupied;
    repeated_bits_ = repeated;
    occupations_ += static_cast<long long>(positions.size());
  }
  // Adds count_at(Nx y + x) occupations at every (x, y), as add does; a
  // grid with nothing added yet takes them in one pass without clearing its
  // field (and after std::length_error needs to be started again).
  template <class CountAt>
  void add_field(CountAt count_at) {
    if (held_ == Held::Bits) {
      add_bits_field(count_at);
      return;
    }
    if (held_ != Held::Listed || listed_ != 0) {
      for (int p = 0; p < nx_ * ny_; ++p) add(p % nx_, p / nx_, count_at(p));
      return;
    }
    reuse_field();
    for (int y = 0; y < ny_; ++y) {
      std::int16_t* row = field_row(y);
      for (int x = 0; x < nx_; ++x) row[x] = static_cast<std::int16_t>(count_at(y * nx_ + x));
    }
    const auto [added, occupied, negative] = field_totals();
    if (negative || added > kMostOccupations) {
      held_ = Held::Listed;
      refuse();
    }
    occupations_ = added;
    if (occupied < kMostListed) to_list();
  }
  long long occupations() const { return occupations_; }

  ScaleCounts count() {
    ScaleCounts out;
    count(out);
    return out;
  }
  // The same into `out`, written over.
  void count(ScaleCounts& out);

 private:
  template <class CountAt>
  void add_bits_field(CountAt count_at) {
    long long added = 0;
    int least = 0;
    for (int p = 0; p < nx_ * ny_; ++p) {
      const int times = count_at(p);
      added += times;
      least = std::min(least, times);
      add_bits(p, times);
    }
    if (least < 0 || occupations_ + added > kMostOccupations) refuse();
    occupations_ += added;
  }
  void add_bits(int p, int times) {
    std::int16_t& count = bit_counts_[static_cast<std::size_t>(p)];
    count = static_cast<std::int16_t>(count + times);
    occupied_bits_ |= std::uint64_t{count != 0} << p;
    repeated_bits_ |= std::uint64_t{count > 1} << p;
  }

  // The sums are read up to kFarthestPairs + 1 positions past the field in
  // x and rows past it in y (0 there), and kFarthestPairs rows before it
  // (copies of the first row).
  static constexpr int kRowsBefore = kFarthestPairs;
  static constexpr int kRowsAfter = kFarthestPairs + 3;

  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x);
  }
  std::int16_t* field_row(int y) { return field_.data() + index(0, y); }
  const std::int16_t* field_row(int y) const { return field_.data() + index(0, y); }
  void clear_field();
  [[noreturn]] static void refuse();
  void to_points();
  void to_list();
  struct FieldTotals {
    long long added;
    int occupied;
    bool negative;
  };
  FieldTotals field_totals() const;
  void to_field();
  void reuse_field();
  void prepare_sums();
  void count_listed(ScaleCounts& out) const;
  void sum_up_field();
  void sum_up_points();
  void count_pairs(ScaleCounts& out, bool from_points);
  void weigh_points(int farthest, std::array<std::int32_t, kFarthestPairs + 2>& weighted);
  void count_cells_of_field(ScaleCounts& out);
  void count_cells_of_points(ScaleCounts& out);
  void count_cells(ScaleCounts& out);

  // Positions counted pair by pair: fewer than this.
  static constexpr int kMostListed = 24;
  struct Listed {
    int x, y, times;
  };
  struct Point {
    std::int16_t x, y, times;
  };
  // Where the occupations are: the list of the first few, the positions
  // occupied, the field, or for a field of few positions their counts
  // (counted by BitField).
  enum class Held { Listed, Points, Field, Bits };

  int nx_ = 0, ny_ = 0;
  std::size_t width_ = 0;  // of a row, the zeros past the field included
  long long occupations_ = 0;
  Held held_ = Held::Listed;
  int listed_ = 0;
  std::array<Listed, kMostListed> listed_positions_{};
  std::vector<Point> points_;  // room for kMostOccupations
  int points_held_ = 0;
  BitField bits_;
  std::array<std::int16_t, BitField::kMostPositions> bit_counts_{};
  std::uint64_t occupied_bits_ = 0, repeated_bits_ = 0;  // the counts above 0 and above 1
  // The field, ny rows of width_, 0 past nx; the shape its zeros are for.
  std::vector<std::int16_t> field_;
  int field_nx_ = 0, field_ny_ = 0;
  // The occupations at or beyond each position in x and in y, rows of
  // width_, with the rows before and after; the shape its zeros are for.
  std::vector<std::int16_t> sums_;
  std::int16_t* sums_first_ = nullptr;  // the first row of the field's, on a cache line
  int sums_nx_ = 0, sums_ny_ = 0;
  // While counting: the rows' totals, the points by row and the counts in
  // cells.
  std::vector<std::int32_t> totals_;
  std::vector<int> row_starts_, row_next_;  // of the points by row
  std::vector<Point> by_row_;
  std::vector<std::array<std::int16_t, 2>> occupied_;  // by row: x and times
  std::vector<std::int16_t> cells_;
};

}  // namespace spredix
