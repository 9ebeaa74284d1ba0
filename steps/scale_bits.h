// SPDX-License-Identifier: MIT
// The counts across scales of a field of at most 64 positions, held as one
// word of bits: the occupied positions, counted pair by pair in one
// population count per displacement, and the few positions occupied more
// than once counted apart.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace spredix {

struct ScaleCounts;

class BitField {
 public:
  static constexpr int kMostPositions = 64;
  static bool fits(int nx, int ny) { return nx * ny <= kMostPositions; }

  // The tables of an nx x ny field that fits, made again only for another
  // shape.
  void shape(int nx, int ny);
  // The counts of the occupations counts[Nx y + x] (none negative, at most
  // kMostOccupations in all), the positions of counts above 0 and above 1
  // the bits of `occupied` and `repeated`, written over `out` but for its
  // occupations, which are set.
  void count(std::uint64_t occupied, std::uint64_t repeated, const std::int16_t* counts,
             ScaleCounts& out) const;

 private:
  void count_pairs(std::uint64_t occupied, std::uint64_t repeated, const std::int16_t* counts,
                   ScaleCounts& out) const;
  void count_cells(std::uint64_t occupied, std::uint64_t repeated, const std::int16_t* counts,
                   ScaleCounts& out) const;
  int distance(int p, int q) const;

  int nx_ = 0, ny_ = 0;
  std::array<std::array<std::int8_t, 2>, kMostPositions> at_{};  // x and y of each position
  // Per displacement dx along x, from -(nx - 1) at 0: the positions whose
  // x + dx lies in the field.
  std::vector<std::uint64_t> within_x_;
  // The whole cells of each cell side used, by side from side 2: their
  // positions, and the first cell of each side (a side not used has none).
  std::vector<std::uint64_t> cells_;
  std::vector<int> cell_starts_;
};

}  // namespace spredix
