// SPDX-License-Identifier: MIT
#include "steps/scale_counts.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <stdexcept>

#include "services/vector_clones.h"

namespace spredix {

namespace {

// The rows are worked through in blocks of this many positions, a count
// the compiler sees as such and turns into vector instructions at any
// optimisation level.
constexpr int kLanes = 16;

std::size_t whole_blocks(int positions) {
  return static_cast<std::size_t>((positions + kLanes - 1) / kLanes) * kLanes;
}

// sum[i] = a[i] + b[i] over `blocks` blocks.
SPREDIX_VECTOR_CLONES
void add_blocks(std::int16_t* __restrict sum, const std::int16_t* __restrict a,
                const std::int16_t* __restrict b, std::size_t blocks) {
  for (std::size_t i = 0; i < blocks * kLanes; ++i) sum[i] = static_cast<std::int16_t>(a[i] + b[i]);
}

// The sums of H_r V_r over one row's positions for r = 0 to kFarthestPairs
// (see count_pairs), added to within[r]: `rows` and `columns` are the
// running sums at the row's first position, `width` apart from row to row.
SPREDIX_VECTOR_CLONES
void add_row_pairs(const std::int16_t* rows, const std::int16_t* columns, std::size_t width,
                   std::size_t positions, long long* within) {
  for (std::size_t r = 0; r <= static_cast<std::size_t>(kFarthestPairs); ++r) {
    const std::int16_t* row_high = rows + r;
    const std::int16_t* row_low = rows - r - 1;
    const std::int16_t* column_high = columns + r * width;
    const std::int16_t* column_low = columns - (r + 1) * width;
    // At most T^2 = 32000^2 pairs in all: within 32 bits.
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < positions; ++i) {
      const auto h = static_cast<std::int16_t>(row_high[i] - row_low[i]);
      const auto v = static_cast<std::int16_t>(column_high[i] - column_low[i]);
      sum += h * v;
    }
    within[r] += sum;
  }
}

}  // namespace

OccupationGrid::OccupationGrid(int nx, int ny) { start(nx, ny); }

void OccupationGrid::start(int nx, int ny) {
  nx_ = nx;
  ny_ = ny;
  width_ = whole_blocks(nx + 2 * kMargin);
  occupations_ = 0;
  listed_ = 0;
}

void OccupationGrid::refuse() { throw std::length_error("occupation grid full"); }

// The listed positions into the cleared field, and the field from then on.
void OccupationGrid::to_field() {
  padded_.assign(width_ * static_cast<std::size_t>(ny_ + 2 * kMargin), 0);
  for (int i = 0; i < listed_; ++i) {
    const Listed& at = listed_positions_[static_cast<std::size_t>(i)];
    std::int16_t& cell = padded_[index(at.x, at.y)];
    cell = static_cast<std::int16_t>(cell + at.times);
  }
  listed_ = -1;
}

ScaleCounts OccupationGrid::count() {
  ScaleCounts out;
  out.occupations = occupations_;
  if (listed_ >= 0) {
    count_listed(out);
    return out;
  }
  count_pairs(out);
  count_cells(out);
  return out;
}

// The cell sides are the powers of 2 from 1: two positions share their
// cell of side 2^s when their coordinates agree above the s lowest bits.
constexpr bool sides_are_powers_of_two() {
  for (std::size_t s = 0; s < kCellSideCount; ++s) {
    if (kCellSides[s] != 1 << s) return false;
  }
  return true;
}
static_assert(sides_are_powers_of_two());

// Every pair of listed positions, and every listed position in the whole
// cell it lies in: the same sums as the field's.
void OccupationGrid::count_listed(ScaleCounts& out) const {
  std::array<CellTiling, kCellSideCount> tilings{};
  for (std::size_t s = 1; s < kCellSideCount; ++s)
    tilings[s] = cell_tiling(nx_, ny_, kCellSides[s]);
  for (int i = 0; i < listed_; ++i) {
    const Listed& a = listed_positions_[static_cast<std::size_t>(i)];
    const long long t = a.times;
    out.pairs[0] += t * (t - 1) / 2;
    std::array<bool, kCellSideCount> whole{};
    for (std::size_t s = 1; s < kCellSideCount; ++s) {
      whole[s] =
          tilings[s].used() && (a.x >> s) < tilings[s].across_x && (a.y >> s) < tilings[s].across_y;
      if (whole[s]) {
        out.cells[s].count += t;
        out.cells[s].squares += t * t;
      }
    }
    for (int j = 0; j < i; ++j) {
      const Listed& b = listed_positions_[static_cast<std::size_t>(j)];
      const long long both = t * b.times;
      const int distance = std::max(std::abs(a.x - b.x), std::abs(a.y - b.y));
      if (distance <= kFarthestPairs) out.pairs[static_cast<std::size_t>(distance)] += both;
      // The smallest side whose cell holds both, and every larger one.
      const auto apart = static_cast<unsigned>((a.x ^ b.x) | (a.y ^ b.y));
      for (auto s = static_cast<std::size_t>(std::bit_width(apart)); s < kCellSideCount; ++s) {
        if (whole[s]) out.cells[s].squares += 2 * both;
      }
    }
  }
  out.cells[0] = {occupations_, 2 * out.pairs[0] + occupations_};
}

// Cells of one position are the positions: their squares are the ordered
// pairs at distance 0 with each occupation itself. The cells of side 2s are
// made of four cells of side s: each side's counts come from the one
// before, over the whole cells only.
void OccupationGrid::count_cells(ScaleCounts& out) {
  out.cells[0] = {occupations_, 2 * out.pairs[0] + occupations_};
  int along_x = nx_ / 2, along_y = ny_ / 2;
  cells_.resize(static_cast<std::size_t>(along_x) * static_cast<std::size_t>(along_y));
  for (int y = 0; y < along_y; ++y) {
    const std::int16_t* low = &padded_[index(0, 2 * y)];
    const std::int16_t* high = low + width_;
    for (int x = 0; x < along_x; ++x) {
      cells_[static_cast<std::size_t>(y * along_x + x)] =
          static_cast<std::int16_t>(low[2 * x] + low[2 * x + 1] + high[2 * x] + high[2 * x + 1]);
    }
  }
  for (std::size_t s = 1; s < kCellSideCount; ++s) {
    if (s > 1) {
      // In place: the cell written lies at or before every cell read later.
      const int half_x = along_x / 2, half_y = along_y / 2;
      const auto fine = [&](int fx, int fy) {
        return cells_[static_cast<std::size_t>(fy * along_x + fx)];
      };
      for (int y = 0; y < half_y; ++y) {
        for (int x = 0; x < half_x; ++x) {
          cells_[static_cast<std::size_t>(y * half_x + x)] =
              static_cast<std::int16_t>(fine(2 * x, 2 * y) + fine(2 * x + 1, 2 * y) +
                                        fine(2 * x, 2 * y + 1) + fine(2 * x + 1, 2 * y + 1));
        }
      }
      along_x = half_x;
      along_y = half_y;
    }
    if (!cell_tiling(nx_, ny_, kCellSides[s]).used()) continue;
    CellSums& sums = out.cells[s];
    for (int i = 0; i < along_x * along_y; ++i) {
      const long long c = cells_[static_cast<std::size_t>(i)];
      sums.count += c;
      sums.squares += c * c;
    }
  }
}

// Running sums along each row and down each column of the padded field.
void OccupationGrid::sum_up() {
  along_rows_.assign(padded_.size(), 0);  // the margin's rows stay 0
  down_columns_.resize(padded_.size());
  for (std::size_t start = index(0, 0) - kMargin; start < index(0, ny_) - kMargin;
       start += width_) {
    std::int16_t sum = 0;
    for (std::size_t i = start; i < start + width_; ++i) {
      along_rows_[i] = sum = static_cast<std::int16_t>(sum + padded_[i]);
    }
  }
  std::copy(padded_.begin(), padded_.begin() + static_cast<std::ptrdiff_t>(width_),
            down_columns_.begin());
  for (std::size_t start = width_; start < padded_.size(); start += width_) {
    add_blocks(&down_columns_[start], &down_columns_[start - width_], &padded_[start],
               width_ / kLanes);
  }
}

// For a position c, H_r(c) is the number of occupations in its row within
// r of it and V_r(c) the number in its column within r. Every pair (a, b)
// within r of each other meets exactly once, at the position with b's x and
// a's y, so the sum over c of H_r(c) V_r(c) counts the ordered pairs within
// r, each occupation with itself included. H and V are differences of the
// running sums, which like every count here stay within kMostOccupations
// and so within 16 bits. Positions past nx in a block read the empty right
// margin, where V is 0; a row without an occupation has H = 0 throughout.
void OccupationGrid::count_pairs(ScaleCounts& out) {
  sum_up();
  std::array<long long, kFarthestPairs + 1> within{};
  const std::size_t positions = whole_blocks(nx_);
  for (int y = 0; y < ny_; ++y) {
    const std::size_t at = index(0, y);
    if (along_rows_[at - kMargin + width_ - 1] == 0) continue;
    add_row_pairs(&along_rows_[at], &down_columns_[at], width_, positions, within.data());
  }
  long long pairs_before = 0;
  for (std::size_t r = 0; r < within.size(); ++r) {
    const long long pairs_within = (within[r] - occupations_) / 2;
    out.pairs[r] = pairs_within - pairs_before;
    pairs_before = pairs_within;
  }
}

}  // namespace spredix
