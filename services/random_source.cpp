// SPDX-License-Identifier: MIT
#include "services/random_source.h"

#include <bit>
#include <cmath>

#include "services/vector_clones.h"

namespace spredix {

// Makes blocks of random steps, each from the starting state and its index alone, and folds clock
// times into seeds.
SPREDIX_WIDE_MULTIPLY_CLONES
void RandomSource::next_steps_block(std::uint32_t* out, std::size_t count) {
  const std::uint64_t before = state_;
  for (std::size_t i = 0; i < count; ++i) {
    // Counts from 1, as next_steps adds kGamma before it mixes.
    out[i] = steps_of(before + (i + 1) * kGamma);
  }
  state_ = before + count * kGamma;
}

std::uint32_t clock_seed(double time_of_day) {
  const auto timer = static_cast<float>(std::round(time_of_day * 100.0) / 100.0);
  const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(timer));
  // Widening left the low 29 bits zero, so the low half brings in just the float's last three
  // fraction bits.
  return static_cast<std::uint32_t>(bits ^ (bits >> 32));
}

}  // namespace spredix
