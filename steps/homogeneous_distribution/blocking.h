// SPDX-License-Identifier: MIT
// The two ways of choice 2 to tell whether a position is blocked, for the
// Blocking parameter of its loops (steps/homogeneous_distribution/loops.h).
// Both answer blocked(values, x, y, count) for a position of the field and
// the first `count` occupations, and hear of each new occupation through
// occupy(x, y); the loops always pass the occupations made so far.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "steps/program_values.h"

namespace spredix {

// True when one of the occupations 1 to k lies closer than min_distance to
// (x, y) on both axes; false for k = 0. A checked build raises "Subscript
// out of range" when k runs past the arrays.
bool is_blocked(const ProgramValues& values, Int16 x, Int16 y, Int16 k);

// The ordered scan over occupations 1 to count of the program arrays, as
// the program describes it: the interactive procedures use it.
struct ScanBlocking {
  static constexpr bool kReadsArrays = true;
  ScanBlocking() = default;
  explicit ScanBlocking(const ProgramValues& /*v*/) {}
  bool blocked(const ProgramValues& v, Int16 x, Int16 y, Int16 count) const {
    return is_blocked(v, x, y, count);
  }
  void occupy(Int16 /*x*/, Int16 /*y*/) {}
};

// A map of the field with every position that an occupation blocks: the
// square of positions within min_distance - 1 of it on both axes, clipped to
// the field. A test is one look-up; an occupation marks at most
// (2 min_distance - 1)^2 positions. The same answers as the scan for every
// position of the field.
class MapBlocking {
 public:
  static constexpr bool kReadsArrays = false;
  explicit MapBlocking(const ProgramValues& v)
      : nx_(v.Nx.get()),
        ny_(v.Ny.get()),
        reach_(v.min_distance.get() - 1),
        blocked_(static_cast<std::size_t>(std::max(nx_, 0) * std::max(ny_, 0)), Cell::kFree) {}

  bool blocked(const ProgramValues& /*v*/, Int16 x, Int16 y, Int16 /*count*/) const {
    return blocked_[index(x.get(), y.get())] != Cell::kFree;
  }

  // At distance 1 an occupation blocks its own position alone.
  bool blocks_position_alone() const { return reach_ == 0; }
  // Distance 1: marks (x, y) blocked, and tells whether it was already.
  bool mark_position(Int16 x, Int16 y) {
    Cell& cell = blocked_[index(x.get(), y.get())];
    const bool was = cell != Cell::kFree;
    cell = Cell::kBlocked;
    return was;
  }

  void occupy(Int16 x, Int16 y) {
    if (reach_ < 0) return;  // a distance below 1 blocks nothing
    if (reach_ == 0) {       // distance 1, the largest runs: the position alone
      blocked_[index(x.get(), y.get())] = Cell::kBlocked;
      return;
    }
    const int x_low = std::max(1, x.get() - reach_);
    const int x_high = std::min(nx_, x.get() + reach_);
    const int y_low = std::max(1, y.get() - reach_);
    const int y_high = std::min(ny_, y.get() + reach_);
    if (x_low > x_high) return;
    for (int row = y_low; row <= y_high; ++row) {
      const auto first = blocked_.begin() + static_cast<std::ptrdiff_t>(index(x_low, row));
      std::fill(first, first + (x_high - x_low + 1), Cell::kBlocked);
    }
  }

 private:
  // One byte a position: the map of the largest field fits the first-level
  // cache.
  enum class Cell : std::uint8_t { kFree, kBlocked };

  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>((y - 1) * nx_ + (x - 1));
  }

  int nx_;
  int ny_;
  int reach_;
  std::vector<Cell> blocked_;  // row by row from (1, 1)
};

}  // namespace spredix
