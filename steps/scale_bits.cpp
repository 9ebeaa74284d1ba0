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
  for (int p = 0; p < nx * ny; ++p) {
    at_[static_cast<std::size_t>(p)] = {static_cast<std::int8_t>(p % nx),
                                        static_cast<std::int8_t>(p / nx)};
  }
  within_x_.assign(static_cast<std::size_t>(2 * nx - 1), 0);
  for (int dx = -(nx - 1); dx < nx; ++dx) {
    for (int y = 0; y < ny; ++y) {
      for (int x = std::max(0, -dx); x < std::min(nx, nx - dx); ++x)
        within_x_[static_cast<std::size_t>(dx + nx - 1)] |= bit(y * nx + x);
    }
  }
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
  const std::array<std::int8_t, 2> a = at_[static_cast<std::size_t>(p)];
  const std::array<std::int8_t, 2> b = at_[static_cast<std::size_t>(q)];
  return std::max(std::abs(a[0] - b[0]), std::abs(a[1] - b[1]));
}

void BitField::count(std::uint64_t occupied, std::uint64_t repeated, const std::int16_t* counts,
                     ScaleCounts& out) const {
  count_pairs(occupied, repeated, counts, out);
  count_cells(occupied, repeated, counts, out);
}

// The pairs of single occupations from the displacements (dx, dy), each
// unordered pair once: dy > 0, or dy = 0 and dx > 0. The positions at
// (dx, dy) from the occupied ones are the bits of `occupied` shifted by
// dy Nx + dx, taken where x + dx lies in the field (y + dy past the field
// shifts out). An occupation past the first of its position (an excess)
// pairs with every other occupied position, and with the excess of every
// other position once.
SPREDIX_POPCOUNT_CLONES
void BitField::count_pairs(std::uint64_t occupied, std::uint64_t repeated,
                           const std::int16_t* counts, ScaleCounts& out) const {
  // occupied_at[dx + Nx - 1]: the occupied positions whose x + dx lies in
  // the field.
  std::array<std::uint64_t, 2 * kMostPositions - 1> occupied_at;  // read only where written
  const int farthest_x = std::min(nx_ - 1, kFarthestPairs);
  const auto at = [&](int dx) { return occupied_at[static_cast<std::size_t>(dx + nx_ - 1)]; };
  for (int dx = -farthest_x; dx <= farthest_x; ++dx) {
    const auto i = static_cast<std::size_t>(dx + nx_ - 1);
    occupied_at[i] = occupied & within_x_[i];
  }
  for (std::size_t r = 0; r <= kFarthestPairs; ++r) out.pairs[r] = 0;
  for (int k = 1; k <= farthest_x; ++k) {
    out.pairs[static_cast<std::size_t>(k)] += std::popcount(at(k) & (occupied >> k));
  }
  for (int dy = 1; dy <= std::min(ny_ - 1, kFarthestPairs); ++dy) {
    const std::uint64_t rows_on = occupied >> (dy * nx_);
    long long within = std::popcount(occupied & rows_on);
    for (int k = 1; k <= std::min(dy, farthest_x); ++k) {
      within += std::popcount(at(k) & (rows_on >> k)) + std::popcount(at(-k) & (rows_on << k));
    }
    out.pairs[static_cast<std::size_t>(dy)] += within;
    for (int k = dy + 1; k <= farthest_x; ++k) {
      out.pairs[static_cast<std::size_t>(k)] +=
          std::popcount(at(k) & (rows_on >> k)) + std::popcount(at(-k) & (rows_on << k));
    }
  }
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
