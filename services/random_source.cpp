// SPDX-License-Identifier: MIT
#include "services/random_source.h"

#include <bit>
#include <cmath>

#include "services/vector_clones.h"

namespace spredix {

// Each draw adds kGamma to the state. A state that grew with the seed in
// steps of kGamma would start seed s + 1 one draw into the stream of seed s;
// mixed, the seeds' starting points lie far apart and unrelated.
void RandomSource::seed(std::uint32_t seed) {
  state_ = mix(std::uint64_t{seed} + kGamma);
  seeded_ = state_;
}

SPREDIX_WIDE_MULTIPLY_CLONES
void RandomSource::next_steps_block(std::uint32_t* out, std::size_t count) {
  const std::uint64_t before = state_;
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = steps_of(before + (i + 1) * kGamma);
  }
  state_ = before + count * kGamma;
}

std::uint32_t clock_seed(double time_of_day) {
  const auto timer = static_cast<float>(std::round(time_of_day * 100.0) / 100.0);
  const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(timer));
  return static_cast<std::uint32_t>(bits ^ (bits >> 32));
}

}  // namespace spredix
