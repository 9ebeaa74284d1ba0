// SPDX-License-Identifier: MIT
// The arithmetic of the homogeneous distribution: the sizing of a run, a
// toss position from a random value, the equivalent distance of the page,
// and the blocking scan over the occupations made so far.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "services/basic_types.h"
#include "services/random_source.h"

namespace spredix {

// Occupations allowed along one axis: extent / distance as a real, plus the
// integer remainder, rounded half to even (11 / 2 gives 5.5 + 1, so 6).
inline Int16 max_along(Int16 extent, Int16 distance) {
  const float quotient = static_cast<float>(extent.get()) / static_cast<float>(distance.get());
  const int remainder = extent.get() % distance.get();
  return Int16::round_from(static_cast<double>(quotient + static_cast<float>(remainder)));
}

// A position from 1 to extent: random * (extent - 1) + 1 rounded to the
// nearest (a half to the even neighbour), so the edge positions come up
// half as often as the inner ones. For a random value k 2^-24, given as
// its steps k (below 2^24), the value is n / 2^24 with n = k (extent - 1) + 2^24, and the
// rounding is done on n in integers, with no branch and no library call:
// adding 2^23 - 1, and 1 more when n's whole part is odd, carries into the
// whole part exactly when the rest is above a half, or a half with an odd
// whole part. That is exactly the rounding of the value formed in double
// (it needs at most 40 bits). For an extent of 1 to 32767 the result lies
// in 1 to extent, so it fits 16 bits.
inline Int16 toss_coordinate(std::uint32_t steps, Int16 extent) {
  constexpr std::uint64_t kOne = std::uint64_t{1} << kRandomStepBits;
  const std::uint64_t n =
      std::uint64_t{steps} * static_cast<std::uint64_t>(extent.get() - 1) + kOne;
  const std::uint64_t odd = (n >> kRandomStepBits) & 1;
  return Int16::unchecked(static_cast<int>((n + kOne / 2 - 1 + odd) >> kRandomStepBits));
}

// The square root of N / occupations by tossing, in single precision.
inline float equivalent_distance(Int16 positions, Int16 occupations_by_tossing) {
  return std::sqrt(static_cast<float>(positions.get()) /
                   static_cast<float>(occupations_by_tossing.get()));
}

namespace detail {

inline std::int16_t clamp_to_int16(int v) {
  return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
}

}  // namespace detail

// True when one of the first `count` occupations (xs[j], ys[j]) lies closer
// than `distance` to (x, y) on both axes. |x - xs[j]| < distance is tested as
// xs[j] in [x - distance + 1, x + distance - 1], which gives the same answer
// for every 16-bit value and keeps the comparisons in 16 bits, so the inner
// loop over a block is branch-free and vectorises.
inline bool blocked_by_any(const Int16* xs, const Int16* ys, std::size_t count, std::int16_t x,
                           std::int16_t y, std::int16_t distance) {
  const std::int16_t x_low = detail::clamp_to_int16(x - distance + 1);
  const std::int16_t x_high = detail::clamp_to_int16(x + distance - 1);
  const std::int16_t y_low = detail::clamp_to_int16(y - distance + 1);
  const std::int16_t y_high = detail::clamp_to_int16(y + distance - 1);
  auto blocks = [&](std::size_t j) -> int {
    const std::int16_t xj = xs[j].get();
    const std::int16_t yj = ys[j].get();
    return (xj >= x_low) & (xj <= x_high) & (yj >= y_low) & (yj <= y_high);
  };

  constexpr std::size_t kBlock = 64;
  std::size_t j = 0;
  for (; j + kBlock <= count; j += kBlock) {
    int hits = 0;
    for (std::size_t i = 0; i < kBlock; ++i) hits |= blocks(j + i);
    if (hits != 0) return true;
  }
  for (; j < count; ++j) {
    if (blocks(j) != 0) return true;
  }
  return false;
}

}  // namespace spredix
