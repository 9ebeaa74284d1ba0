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
constexpr int kLanes = 32;

std::size_t whole_blocks(int positions) {
  return static_cast<std::size_t>((positions + kLanes - 1) / kLanes) * kLanes;
}

// The sum of weight[i] (near[i] - far[i]) for i below `positions`. The
// weights are not negative, the differences not positive and the sum at
// least -kMostOccupations^2: within 32 bits, as is every partial sum.
SPREDIX_VECTOR_CLONES
std::int32_t weighted_differences(const std::int16_t* __restrict weight, const std::int16_t* near,
                                  const std::int16_t* far, std::size_t positions) {
  std::int32_t sum = 0;
  for (std::size_t i = 0; i < positions; ++i) {
    sum += weight[i] * static_cast<std::int16_t>(near[i] - far[i]);
  }
  return sum;
}

// weighted_differences for four pairs of rows at once, each weight read
// once for all four.
constexpr int kTogetherApart = 4;
SPREDIX_VECTOR_CLONES
void weighted_differences_of_four(const std::int16_t* __restrict weight,
                                  const std::array<const std::int16_t*, kTogetherApart>& near,
                                  const std::array<const std::int16_t*, kTogetherApart>& far,
                                  std::size_t positions, std::int32_t* sums) {
  const std::int16_t *n0 = near[0], *n1 = near[1], *n2 = near[2], *n3 = near[3];
  const std::int16_t *f0 = far[0], *f1 = far[1], *f2 = far[2], *f3 = far[3];
  std::int32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  for (std::size_t i = 0; i < positions; ++i) {
    s0 += weight[i] * static_cast<std::int16_t>(n0[i] - f0[i]);
    s1 += weight[i] * static_cast<std::int16_t>(n1[i] - f1[i]);
    s2 += weight[i] * static_cast<std::int16_t>(n2[i] - f2[i]);
    s3 += weight[i] * static_cast<std::int16_t>(n3[i] - f3[i]);
  }
  sums[0] = s0;
  sums[1] = s1;
  sums[2] = s2;
  sums[3] = s3;
}

// Each of `rows` rows of `width` replaced by its sums from the end, x
// below nx; four rows at a time, each a chain of additions of its own.
void sum_rows_from_end(std::int16_t* first, std::size_t width, int rows, int nx) {
  constexpr int kTogether = 4;
  int y = 0;
  for (; y + kTogether <= rows; y += kTogether) {
    std::int16_t* r0 = first + static_cast<std::size_t>(y) * width;
    std::int16_t* r1 = r0 + width;
    std::int16_t* r2 = r1 + width;
    std::int16_t* r3 = r2 + width;
    std::int16_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int x = nx - 1; x >= 0; --x) {
      r0[x] = s0 = static_cast<std::int16_t>(s0 + r0[x]);
      r1[x] = s1 = static_cast<std::int16_t>(s1 + r1[x]);
      r2[x] = s2 = static_cast<std::int16_t>(s2 + r2[x]);
      r3[x] = s3 = static_cast<std::int16_t>(s3 + r3[x]);
    }
  }
  for (; y < rows; ++y) {
    std::int16_t* row = first + static_cast<std::size_t>(y) * width;
    std::int16_t sum = 0;
    for (int x = nx - 1; x >= 0; --x) row[x] = sum = static_cast<std::int16_t>(sum + row[x]);
  }
}

// Rows of `width` from the last of `rows` up: each the row after it (the
// row after the last 0) with every occupation of the row added at the
// positions up to its x. The occupations of row y, x and times, are
// by_row[starts[y]] up to by_row[starts[y + 1]]; each is added over the
// whole blocks of the row before its x, then over the block of its x
// where the lane is at most x.
SPREDIX_VECTOR_CLONES
void sums_from_points(std::int16_t* first, std::size_t width, int rows,
                      const std::array<std::int16_t, 2>* by_row, const int* starts) {
  for (int y = rows - 1; y >= 0; --y) {
    std::int16_t* row = first + static_cast<std::size_t>(y) * width;
    const std::int16_t* after = row + width;
    for (std::size_t x = 0; x < width; ++x) row[x] = after[x];
    for (int i = starts[y]; i < starts[y + 1]; ++i) {
      const int up_to = by_row[i][0];
      const std::int16_t added = by_row[i][1];
      const std::size_t before = static_cast<std::size_t>(up_to / kLanes) * kLanes;
      for (std::size_t x = 0; x < before; ++x) row[x] = static_cast<std::int16_t>(row[x] + added);
      std::int16_t* block = row + before;
      const int last = up_to % kLanes;
      for (int x = 0; x < kLanes; ++x)
        block[x] = static_cast<std::int16_t>(block[x] + (x <= last ? added : 0));
    }
  }
}

// Rows of `width` from the last of `rows` up: each the same row of the
// field with the row after it added (the row after the last 0).
SPREDIX_VECTOR_CLONES
void sum_columns_from_end(std::int16_t* __restrict first, const std::int16_t* __restrict field,
                          std::size_t width, int rows) {
  for (int y = rows - 1; y >= 0; --y) {
    const std::size_t at = static_cast<std::size_t>(y) * width;
    for (std::size_t x = 0; x < width; ++x) {
      first[at + x] = static_cast<std::int16_t>(field[at + x] + first[at + width + x]);
    }
  }
}

// The sum, the count of values not 0 and the least of n values (at most
// 32000 x 32768 in all: within 32 bits).
struct Totals {
  std::int32_t sum = 0, nonzero = 0, least = 0;
};
SPREDIX_VECTOR_CLONES
Totals totals_of(const std::int16_t* values, std::size_t n) {
  std::int32_t sum = 0, nonzero = 0, least = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += values[i];
    nonzero += values[i] != 0 ? 1 : 0;
    least = std::min<std::int32_t>(least, values[i]);
  }
  return {sum, nonzero, least};
}

// The rows before the first: copies of it.
void copy_first_row(std::int16_t* first, std::size_t width, int rows) {
  for (int y = 1; y <= rows; ++y) std::copy(first, first + width, first - y * width);
}

// The sum of lines[i] lines[i + gap]: at most kMostOccupations^2.
std::int32_t products_apart(const std::vector<std::int32_t>& lines, int gap) {
  std::int32_t sum = 0;
  const int size = static_cast<int>(lines.size());
  for (int i = 0; i + gap < size; ++i) {
    sum += lines[static_cast<std::size_t>(i)] * lines[static_cast<std::size_t>(i + gap)];
  }
  return sum;
}

// Ordered pairs of occupations within r of each other along one axis, for
// r = 0 to kFarthestPairs, from the occupations of each line across it.
std::array<long long, kFarthestPairs + 1> within_along(const std::vector<std::int32_t>& lines) {
  const int size = static_cast<int>(lines.size());
  std::array<long long, kFarthestPairs + 1> within{};
  within[0] = products_apart(lines, 0);
  for (int r = 1; r <= kFarthestPairs; ++r) {
    within[static_cast<std::size_t>(r)] =
        within[static_cast<std::size_t>(r) - 1] + (r < size ? 2LL * products_apart(lines, r) : 0);
  }
  return within;
}

}  // namespace

OccupationGrid::OccupationGrid(int nx, int ny) { start(nx, ny); }

void OccupationGrid::start(int nx, int ny) {
  nx_ = nx;
  ny_ = ny;
  width_ = whole_blocks(nx + kFarthestPairs + 2);
  occupations_ = 0;
  held_ = Held::Listed;
  listed_ = 0;
  if (BitField::fits(nx, ny)) {
    bits_.shape(nx, ny);
    bit_counts_.fill(0);
    occupied_bits_ = repeated_bits_ = 0;
    held_ = Held::Bits;
  }
}

void OccupationGrid::refuse() { throw std::length_error("occupation grid full"); }

// The listed positions into the list of occupied ones.
void OccupationGrid::to_points() {
  points_.resize(kMostOccupations);
  for (int i = 0; i < listed_; ++i) {
    const Listed& at = listed_positions_[static_cast<std::size_t>(i)];
    points_[static_cast<std::size_t>(i)] = {static_cast<std::int16_t>(at.x),
                                            static_cast<std::int16_t>(at.y),
                                            static_cast<std::int16_t>(at.times)};
  }
  points_held_ = listed_;
  held_ = Held::Points;
}

// The occupations held so far into the cleared field, and the field from
// then on.
void OccupationGrid::to_field() {
  if (held_ == Held::Field) return;
  if (held_ == Held::Listed) to_points();
  clear_field();
  for (int i = 0; i < points_held_; ++i) {
    const Point& at = points_[static_cast<std::size_t>(i)];
    std::int16_t& cell = field_row(at.y)[at.x];
    cell = static_cast<std::int16_t>(cell + at.times);
  }
  held_ = Held::Field;
}

OccupationGrid::FieldTotals OccupationGrid::field_totals() const {
  const Totals t = totals_of(field_row(0), index(0, ny_));
  return {t.sum, t.nonzero, t.least < 0};
}

// A field of few occupied positions into the list, counted pair by pair.
void OccupationGrid::to_list() {
  listed_ = 0;
  for (int y = 0; y < ny_; ++y) {
    for (int x = 0; x < nx_; ++x) {
      const int times = field_row(y)[x];
      listed_positions_[static_cast<std::size_t>(listed_)] = {x, y, times};
      listed_ += times != 0 ? 1 : 0;
    }
  }
  held_ = Held::Listed;
}

// The field for a grid with nothing added, every position to be written:
// cleared only where its zeros past nx may not hold.
void OccupationGrid::reuse_field() {
  if (field_nx_ != nx_ || field_ny_ != ny_) clear_field();
  held_ = Held::Field;
}

void OccupationGrid::clear_field() {
  field_.assign(index(0, ny_), 0);
  field_nx_ = nx_;
  field_ny_ = ny_;
}

// A run of few occupied positions reads its sums from them alone: on the
// largest fields that is the quicker way below one position in this many.
constexpr int kFewPositionsFrom = 32;

void OccupationGrid::count(ScaleCounts& out) {
  if (held_ == Held::Bits) {
    // Writes every count.
    out.occupations = occupations_;
    bits_.count(occupied_bits_, repeated_bits_, bit_counts_.data(), out);
    return;
  }
  out = {};
  out.occupations = occupations_;
  if (held_ == Held::Listed) {
    count_listed(out);
    return;
  }
  const bool from_points = held_ == Held::Points && points_held_ * kFewPositionsFrom <= nx_ * ny_;
  if (!from_points) to_field();
  prepare_sums();
  if (from_points) {
    sum_up_points();
  } else {
    sum_up_field();
  }
  count_pairs(out, from_points);
  if (from_points) {
    count_cells_of_points(out);
  } else {
    count_cells_of_field(out);
  }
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
// pairs at distance 0 with each occupation itself. The cells of 2 from the
// field.
void OccupationGrid::count_cells_of_field(ScaleCounts& out) {
  const int along_x = nx_ / 2, along_y = ny_ / 2;
  cells_.resize(static_cast<std::size_t>(along_x) * static_cast<std::size_t>(along_y));
  for (int y = 0; y < along_y; ++y) {
    const std::int16_t* low = field_row(2 * y);
    const std::int16_t* high = low + width_;
    std::int16_t* cells = &cells_[static_cast<std::size_t>(y * along_x)];
    for (int x = 0; x < along_x; ++x) {
      cells[x] =
          static_cast<std::int16_t>(low[2 * x] + low[2 * x + 1] + high[2 * x] + high[2 * x + 1]);
    }
  }
  count_cells(out);
}

// The same cells of 2 from the occupied positions.
void OccupationGrid::count_cells_of_points(ScaleCounts& out) {
  const int along_x = nx_ / 2, along_y = ny_ / 2;
  cells_.assign(static_cast<std::size_t>(along_x) * static_cast<std::size_t>(along_y), 0);
  for (int i = 0; i < points_held_; ++i) {
    const Point& at = points_[static_cast<std::size_t>(i)];
    const int cx = at.x / 2, cy = at.y / 2;
    if (cx < along_x && cy < along_y) {
      std::int16_t& c = cells_[static_cast<std::size_t>(cy * along_x + cx)];
      c = static_cast<std::int16_t>(c + at.times);
    }
  }
  count_cells(out);
}

// The cells of side 2 and up from those of 2 (cells_, nx / 2 x ny / 2 of
// them, row by row): the cells of side 2s are made of four cells of side s,
// each side's counts come from the one before, over the whole cells only.
SPREDIX_VECTOR_CLONES
void OccupationGrid::count_cells(ScaleCounts& out) {
  out.cells[0] = {occupations_, 2 * out.pairs[0] + occupations_};
  int along_x = nx_ / 2, along_y = ny_ / 2;
  for (std::size_t s = 1; s < kCellSideCount; ++s) {
    if (s > 1) {
      // In place: the cell written lies at or before every cell read later.
      const int half_x = along_x / 2, half_y = along_y / 2;
      for (int y = 0; y < half_y; ++y) {
        const std::int16_t* low = &cells_[static_cast<std::size_t>(2 * y * along_x)];
        const std::int16_t* high = low + along_x;
        std::int16_t* cells = &cells_[static_cast<std::size_t>(y * half_x)];
        for (int x = 0; x < half_x; ++x) {
          cells[x] = static_cast<std::int16_t>(low[2 * x] + low[2 * x + 1] + high[2 * x] +
                                               high[2 * x + 1]);
        }
      }
      along_x = half_x;
      along_y = half_y;
    }
    if (!cell_tiling(nx_, ny_, kCellSides[s]).used()) continue;
    std::int32_t count = 0, squares = 0;  // each at most kMostOccupations^2
    for (int i = 0; i < along_x * along_y; ++i) {
      const std::int32_t c = cells_[static_cast<std::size_t>(i)];
      count += c;
      squares += c * c;
    }
    out.cells[s] = {count, squares};
  }
}

// Room for the sums, its zeros past the field made once per shape.
void OccupationGrid::prepare_sums() {
  if (sums_nx_ != nx_ || sums_ny_ != ny_) {
    constexpr std::size_t kLine = 64 / sizeof(std::int16_t);  // a cache line's worth
    sums_.assign(index(0, kRowsBefore + ny_ + kRowsAfter) + kLine, 0);
    const auto misaligned =
        reinterpret_cast<std::uintptr_t>(sums_.data()) / sizeof(std::int16_t) % kLine;
    sums_first_ = sums_.data() + (kLine - misaligned) % kLine + index(0, kRowsBefore);
    sums_nx_ = nx_;
    sums_ny_ = ny_;
  }
}

// The field into its sums: at each position the occupations at or beyond
// it in x and in y (0 past the field).
void OccupationGrid::sum_up_field() {
  std::int16_t* sums = sums_first_;
  sum_columns_from_end(sums, field_row(0), width_, ny_);
  sum_rows_from_end(sums, width_, ny_, nx_);
  copy_first_row(sums, width_, kRowsBefore);
}

// The same sums from the occupied positions, sorted by row.
void OccupationGrid::sum_up_points() {
  row_starts_.assign(static_cast<std::size_t>(ny_) + 1, 0);
  for (int i = 0; i < points_held_; ++i)
    ++row_starts_[static_cast<std::size_t>(points_[static_cast<std::size_t>(i)].y) + 1];
  for (std::size_t y = 1; y < row_starts_.size(); ++y) row_starts_[y] += row_starts_[y - 1];
  row_next_.assign(row_starts_.begin(), row_starts_.end() - 1);
  by_row_.resize(static_cast<std::size_t>(points_held_));
  for (int i = 0; i < points_held_; ++i) {
    const Point& at = points_[static_cast<std::size_t>(i)];
    by_row_[static_cast<std::size_t>(row_next_[static_cast<std::size_t>(at.y)]++)] = at;
  }
  occupied_.resize(by_row_.size());
  for (std::size_t i = 0; i < by_row_.size(); ++i) occupied_[i] = {by_row_[i].x, by_row_[i].times};
  sums_from_points(sums_first_, width_, ny_, occupied_.data(), row_starts_.data());
  copy_first_row(sums_first_, width_, kRowsBefore);
}

// The sums of count_pairs at the occupied positions, taken row by row
// (sum_up_points sorted them) so that the rows read for one row's
// positions are read again for the next, within the first-level cache. Each sum at least
// -kMostOccupations^2, as weighted_differences.
void OccupationGrid::weigh_points(int farthest,
                                  std::array<std::int32_t, kFarthestPairs + 2>& weighted) {
  std::array<std::ptrdiff_t, kFarthestPairs + 2> near{}, far{};
  for (int s = 1; s <= farthest; ++s) {
    near[static_cast<std::size_t>(s)] = static_cast<std::ptrdiff_t>(index(s, s));
    far[static_cast<std::size_t>(s)] = s - static_cast<std::ptrdiff_t>(index(0, s - 1));
  }
  for (const Point& p : by_row_) {
    const std::int16_t* at = sums_first_ + index(p.x, p.y);
    for (std::size_t s = 1; s <= static_cast<std::size_t>(farthest); ++s)
      weighted[s] += p.times * (at[near[s]] - at[far[s]]);
  }
}

// With U(x, y) the occupations at or beyond (x, y) in x and in y, and the
// distance between occupations b and a taken apart as dx = a_x - b_x and
// dy = a_y - b_y, the ordered pairs within r (each occupation with itself
// included) are those with |dy| <= r less those with |dx| > r and
// |dy| <= r, which by the symmetry of ordered pairs are twice those with
// dx >= s = r + 1 and |dy| < s: over the occupations b, the sum of
// U(b_x + s, b_y - s + 1) - U(b_x + s, b_y + s), the rows before the first
// reading as the first. The pairs with |dy| <= r come from the rows'
// totals. The sums past the field are 0, and so are the field's own past
// nx: every row is read whole, in one pass for up to four distances.
void OccupationGrid::count_pairs(ScaleCounts& out, bool from_points) {
  const std::int16_t* sums = sums_first_;
  // From the field's width on no pair is that far apart in x.
  const int farthest = std::min(kFarthestPairs + 1, nx_ - 1);
  const auto near_of = [&](int s) { return sums + index(s, s); };
  const auto far_of = [&](int s) { return sums - index(0, s - 1) + static_cast<std::size_t>(s); };
  std::array<std::int32_t, kFarthestPairs + 2> weighted{};
  if (from_points) {
    weigh_points(farthest, weighted);
  } else {
    int s = 1;
    for (; s + kTogetherApart - 1 <= farthest; s += kTogetherApart) {
      std::array<const std::int16_t*, kTogetherApart> near{}, far{};
      for (int k = 0; k < kTogetherApart; ++k) {
        near[static_cast<std::size_t>(k)] = near_of(s + k);
        far[static_cast<std::size_t>(k)] = far_of(s + k);
      }
      weighted_differences_of_four(field_row(0), near, far, index(0, ny_),
                                   &weighted[static_cast<std::size_t>(s)]);
    }
    for (; s <= farthest; ++s) {
      weighted[static_cast<std::size_t>(s)] =
          weighted_differences(field_row(0), near_of(s), far_of(s), index(0, ny_));
    }
  }
  totals_.resize(static_cast<std::size_t>(ny_));
  for (int y = 0; y < ny_; ++y) {
    totals_[static_cast<std::size_t>(y)] = sums[index(0, y)] - sums[index(0, y + 1)];
  }
  const std::array<long long, kFarthestPairs + 1> along_y = within_along(totals_);
  long long pairs_before = 0;
  for (std::size_t r = 0; r <= static_cast<std::size_t>(kFarthestPairs); ++r) {
    // weighted[s] is the sum of U(b_x + s, b_y + s) - U(b_x + s, b_y - s + 1).
    const long long within = along_y[r] + 2LL * weighted[r + 1];
    const long long pairs_within = (within - occupations_) / 2;
    out.pairs[r] = pairs_within - pairs_before;
    pairs_before = pairs_within;
  }
}

}  // namespace spredix
