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

// sum[i] += more[i] over `blocks` blocks.
SPREDIX_VECTOR_CLONES
void add_blocks(std::int16_t* __restrict sum, const std::int16_t* __restrict more,
                std::size_t blocks) {
  for (std::size_t i = 0; i < blocks * kLanes; ++i)
    sum[i] = static_cast<std::int16_t>(sum[i] + more[i]);
}

// The sum of weight[i] (near[i] - far[i]) over `blocks` blocks. The weights
// are not negative, the differences not positive and the sum at least
// -kMostOccupations^2: within 32 bits, as is every partial sum.
SPREDIX_VECTOR_CLONES
std::int32_t weighted_differences(const std::int16_t* __restrict weight, const std::int16_t* near,
                                  const std::int16_t* far, std::size_t blocks) {
  std::int32_t sum = 0;
  for (std::size_t i = 0; i < blocks * kLanes; ++i) {
    sum += weight[i] * static_cast<std::int16_t>(near[i] - far[i]);
  }
  return sum;
}

// The sum of a[i] b[i + gap] for i + gap below `size`: ordered pairs of
// lines `gap` apart.
long long pairs_apart(const std::vector<std::int32_t>& a, std::size_t gap) {
  long long sum = 0;
  for (std::size_t i = 0; i + gap < a.size(); ++i) sum += static_cast<long long>(a[i]) * a[i + gap];
  return sum;
}

// Ordered pairs of occupations within r of each other along one axis, for
// r = 0 to kFarthestPairs, from the occupations of each line across it.
std::array<long long, kFarthestPairs + 1> within_along(const std::vector<std::int32_t>& lines) {
  std::array<long long, kFarthestPairs + 1> within{};
  within[0] = pairs_apart(lines, 0);
  for (std::size_t r = 1; r < within.size(); ++r)
    within[r] = within[r - 1] + 2 * pairs_apart(lines, r);
  return within;
}

}  // namespace

OccupationGrid::OccupationGrid(int nx, int ny) { start(nx, ny); }

void OccupationGrid::start(int nx, int ny) {
  nx_ = nx;
  ny_ = ny;
  width_ = whole_blocks(nx + kLanes + kMargin);
  occupations_ = 0;
  listed_ = 0;
}

void OccupationGrid::refuse() { throw std::length_error("occupation grid full"); }

// The listed positions into the cleared field, and the field from then on.
void OccupationGrid::to_field() {
  sums_.assign(width_ * static_cast<std::size_t>(ny_ + 1), 0);
  for (int i = 0; i < listed_; ++i) {
    const Listed& at = listed_positions_[static_cast<std::size_t>(i)];
    std::int16_t& cell = sums_[index(at.x, at.y)];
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
  sum_up();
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
// cell it lies in: the same sums as the field's. A position lies in whole
// cells from side 1 up to some side: the sides the field uses are the
// first ones, and a cell within a whole cell is whole. A pair shares its
// cells from the smallest side that holds both on; it adds to the squares
// of the sides from there to the last whole one, through differences from
// side to side (no branch to mispredict).
void OccupationGrid::count_listed(ScaleCounts& out) const {
  std::array<CellTiling, kCellSideCount> tilings{};
  for (std::size_t s = 1; s < kCellSideCount; ++s)
    tilings[s] = cell_tiling(nx_, ny_, kCellSides[s]);
  constexpr std::size_t kBeyond = kFarthestPairs + 1;  // a distance too far to count
  std::array<long long, kBeyond + 1> pairs{};
  std::array<long long, kCellSideCount + 1> squares_from{};  // differences from side to side
  for (int i = 0; i < listed_; ++i) {
    const Listed& a = listed_positions_[static_cast<std::size_t>(i)];
    const long long t = a.times;
    pairs[0] += t * (t - 1) / 2;
    std::size_t last_whole = 0;  // the last side of a whole cell holding a
    for (std::size_t s = 1; s < kCellSideCount; ++s) {
      const bool whole =
          tilings[s].used() && (a.x >> s) < tilings[s].across_x && (a.y >> s) < tilings[s].across_y;
      last_whole = whole && last_whole == s - 1 ? s : last_whole;
    }
    for (std::size_t s = 1; s <= last_whole; ++s) {
      out.cells[s].count += t;
      out.cells[s].squares += t * t;
    }
    for (int j = 0; j < i; ++j) {
      const Listed& b = listed_positions_[static_cast<std::size_t>(j)];
      const long long both = t * b.times;
      const auto distance =
          static_cast<std::size_t>(std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)));
      pairs[std::min(distance, kBeyond)] += both;
      const auto apart = static_cast<unsigned>((a.x ^ b.x) | (a.y ^ b.y));
      const auto shared = std::max<std::size_t>(1, static_cast<std::size_t>(std::bit_width(apart)));
      const long long counted = shared <= last_whole ? 2 * both : 0;
      squares_from[std::min(shared, kCellSideCount)] += counted;
      squares_from[last_whole + 1] -= counted;
    }
  }
  long long shared_squares = 0;
  for (std::size_t s = 1; s < kCellSideCount; ++s) {
    shared_squares += squares_from[s];
    out.cells[s].squares += shared_squares;
  }
  std::copy(pairs.begin(), pairs.begin() + kBeyond, out.pairs.begin());
  out.cells[0] = {occupations_, 2 * out.pairs[0] + occupations_};
}

// Cells of one position are the positions: their squares are the ordered
// pairs at distance 0 with each occupation itself. A larger cell holds the
// sums at its corner less those past its sides.
void OccupationGrid::count_cells(ScaleCounts& out) const {
  out.cells[0] = {occupations_, 2 * out.pairs[0] + occupations_};
  const auto at = [&](int x, int y) -> long long { return sums_[index(x, y)]; };
  for (std::size_t s = 1; s < kCellSideCount; ++s) {
    const CellTiling tiling = cell_tiling(nx_, ny_, kCellSides[s]);
    if (!tiling.used()) continue;
    const int side = kCellSides[s];
    CellSums& sums = out.cells[s];
    for (int y = 0; y < tiling.across_y * side; y += side) {
      for (int x = 0; x < tiling.across_x * side; x += side) {
        const long long c = at(x, y) - at(x + side, y) - at(x, y + side) + at(x + side, y + side);
        sums.count += c;
        sums.squares += c * c;
      }
    }
  }
}

// The field into its sums: at each position the occupations at or beyond
// it in x and in y (0 past the field).
void OccupationGrid::sum_up() {
  for (int y = ny_ - 1; y >= 0; --y)
    add_blocks(&sums_[index(0, y)], &sums_[index(0, y + 1)], width_ / kLanes);
  for (int y = 0; y < ny_; ++y) {
    std::int16_t* row = &sums_[index(0, y)];
    std::int16_t sum = 0;
    for (int x = nx_ - 1; x >= 0; --x) row[x] = sum = static_cast<std::int16_t>(sum + row[x]);
  }
}

// With U(x, y) the occupations at or beyond (x, y) in x and in y, and the
// distance between occupations b and a taken apart as dx = a_x - b_x and
// dy = a_y - b_y, the ordered pairs within r (each occupation with itself
// included) are
//   |dx| <= r, plus |dy| <= r, less all pairs, plus |dx| > r and |dy| > r,
// and by the symmetry of ordered pairs the last is twice the pairs with
// dx > r and dy > r, which is the sum of U(b + (r + 1, r + 1)) over the
// occupations b, plus twice the pairs with dx > r and dy < -r, the sum of
// U(b_x + r + 1, 0) - U(b_x + r + 1, b_y - r) (nothing for b_y <= r). The
// pairs along one axis come from the lines' totals. Only an occupied row
// reads the sums, row by row; past the field they are 0.
void OccupationGrid::count_pairs(ScaleCounts& out) {
  const auto row = [&](int y) { return &sums_[index(0, std::clamp(y, 0, ny_))]; };
  const std::size_t blocks = whole_blocks(nx_) / kLanes;
  // Beyond the smaller side less 1 no pair is that far on both axes.
  const int farthest = std::min({kFarthestPairs + 1, nx_ - 1, ny_ - 1});
  std::array<long long, kFarthestPairs + 2> beyond{};  // [s]: pairs with dx >= s, |dy| >= s
  occupied_row_.assign(blocks * kLanes, 0);
  for (int y = 0; y < ny_; ++y) {
    const std::int16_t* here = row(y);
    const std::int16_t* next = row(y + 1);
    if (here[0] == next[0]) continue;  // no occupation in the row
    for (int x = 0; x < nx_; ++x) {
      occupied_row_[static_cast<std::size_t>(x)] =
          static_cast<std::int16_t>(here[x] - here[x + 1] - next[x] + next[x + 1]);
    }
    for (int s = 1; s <= farthest; ++s) {
      beyond[static_cast<std::size_t>(s)] +=
          weighted_differences(occupied_row_.data(), row(y + s) + s, row(y + 1 - s) + s, blocks);
    }
  }
  const std::int16_t* first = row(0);
  totals_.resize(static_cast<std::size_t>(nx_));
  for (int x = 0; x < nx_; ++x) totals_[static_cast<std::size_t>(x)] = first[x] - first[x + 1];
  for (int s = 1; s <= farthest; ++s) {
    for (int x = 0; x + s < nx_; ++x)
      beyond[static_cast<std::size_t>(s)] +=
          static_cast<long long>(totals_[static_cast<std::size_t>(x)]) * first[x + s];
  }
  const std::array<long long, kFarthestPairs + 1> along_x = within_along(totals_);
  totals_.resize(static_cast<std::size_t>(ny_));
  for (int y = 0; y < ny_; ++y) totals_[static_cast<std::size_t>(y)] = row(y)[0] - row(y + 1)[0];
  const std::array<long long, kFarthestPairs + 1> along_y = within_along(totals_);
  long long pairs_before = 0;
  for (std::size_t r = 0; r <= static_cast<std::size_t>(kFarthestPairs); ++r) {
    const long long within =
        along_x[r] + along_y[r] - occupations_ * occupations_ + 2 * beyond[r + 1];
    const long long pairs_within = (within - occupations_) / 2;
    out.pairs[r] = pairs_within - pairs_before;
    pairs_before = pairs_within;
  }
}

}  // namespace spredix
