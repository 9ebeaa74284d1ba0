// SPDX-License-Identifier: MIT
#include "steps/scale_bits.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "services/vector_clones.h"
#include "steps/scale_counts.h"

namespace spredix {

namespace {

std::uint64_t bit(int p) { return std::uint64_t{1} << p; }

}  // namespace

void BitField::shape(int nx, int ny) {
  if (nx == nx_ && ny == ny_) return;
  nx_ = nx;
  ny_ = ny;
  // Each unordered pair of positions once: the second after the first.
  displacements_.clear();
  starts_.assign(kFarthestPairs + 2, 0);
  for (int r = 1; r <= kFarthestPairs; ++r) {
    starts_[static_cast<std::size_t>(r)] = static_cast<int>(displacements_.size());
    for (int dy = 0; dy <= std::min(r, ny - 1); ++dy) {
      for (int dx = -std::min(r, nx - 1); dx <= std::min(r, nx - 1); ++dx) {
        if (std::max(std::abs(dx), dy) != r || (dy == 0 && dx < 0)) continue;
        std::uint64_t from = 0;
        for (int y = 0; y + dy < ny; ++y) {
          for (int x = std::max(0, -dx); x < std::min(nx, nx - dx); ++x) from |= bit(y * nx + x);
        }
        displacements_.push_back({from, static_cast<std::uint32_t>(dy * nx + dx)});
      }
    }
  }
  starts_[kFarthestPairs + 1] = static_cast<int>(displacements_.size());
  cells_.clear();
  cell_starts_.assign(kCellSideCount + 1, 0);
  for (std::size_t s = 1; s < kCellSideCount; ++s) {
    cell_starts_[s] = static_cast<int>(cells_.size());
    const int side = kCellSides[s];
    const CellTiling tiling = cell_tiling(nx, ny, side);
    if (!tiling.used()) continue;
    for (int cy = 0; cy < tiling.across_y; ++cy) {
      for (int cx = 0; cx < tiling.across_x; ++cx) {
        std::uint64_t cell = 0;
        for (int y = cy * side; y < (cy + 1) * side; ++y) {
          for (int x = cx * side; x < (cx + 1) * side; ++x) cell |= bit(y * nx + x);
        }
        cells_.push_back(cell);
      }
    }
  }
  cell_starts_[kCellSideCount] = static_cast<int>(cells_.size());
}

int BitField::distance(int p, int q) const {
  return std::max(std::abs(p % nx_ - q % nx_), std::abs(p / nx_ - q / nx_));
}

void BitField::count(std::uint64_t occupied, std::uint64_t repeated, const std::int16_t* counts,
                     ScaleCounts& out) const {
  count_pairs(occupied, repeated, counts, out);
  count_cells(occupied, repeated, counts, out);
}

// The pairs of single occupations from the displacements; an occupation
// past the first of its position (an excess) pairs with every other
// occupied position, and with the excess of every other position once.
SPREDIX_POPCOUNT_CLONES
void BitField::count_pairs(std::uint64_t occupied, std::uint64_t repeated,
                           const std::int16_t* counts, ScaleCounts& out) const {
  for (std::size_t r = 1; r <= kFarthestPairs; ++r) {
    long long pairs = 0;
    for (int i = starts_[r]; i < starts_[r + 1]; ++i) {
      const Displacement& d = displacements_[static_cast<std::size_t>(i)];
      pairs += std::popcount(occupied & (occupied >> d.shift) & d.from);
    }
    out.pairs[r] = pairs;
  }
  out.pairs[0] = 0;
  for (std::uint64_t left = repeated; left != 0; left &= left - 1) {
    const int p = std::countr_zero(left);
    const long long excess = counts[p] - 1;
    out.pairs[0] += (excess + 1) * excess / 2;
    for (std::uint64_t others = occupied & ~bit(p); others != 0; others &= others - 1) {
      const int q = std::countr_zero(others);
      const int d = distance(p, q);
      const long long both = bit(q) & repeated & (bit(p) - 1) ? excess * (counts[q] - 1) : 0;
      if (d <= kFarthestPairs) out.pairs[static_cast<std::size_t>(d)] += excess + both;
    }
  }
}

SPREDIX_POPCOUNT_CLONES
void BitField::count_cells(std::uint64_t occupied, std::uint64_t repeated,
                           const std::int16_t* counts, ScaleCounts& out) const {
  out.cells[0] = {out.occupations, 2 * out.pairs[0] + out.occupations};
  for (std::size_t s = 1; s < kCellSideCount; ++s) {
    long long count = 0, squares = 0;
    for (int i = cell_starts_[s]; i < cell_starts_[s + 1]; ++i) {
      const std::uint64_t cell = cells_[static_cast<std::size_t>(i)];
      long long in_cell = std::popcount(occupied & cell);
      for (std::uint64_t left = repeated & cell; left != 0; left &= left - 1)
        in_cell += counts[std::countr_zero(left)] - 1;
      count += in_cell;
      squares += in_cell * in_cell;
    }
    out.cells[s] = {count, squares};
  }
}

}  // namespace spredix
