#include "services/random_source.h"

#include <bit>
#include <cmath>

namespace spredix {

void RandomSource::seed(std::uint32_t seed) { state_ = kGamma * (std::uint64_t{seed} + 1); }

std::uint32_t clock_seed(double time_of_day) {
  const auto timer = static_cast<float>(std::round(time_of_day * 100.0) / 100.0);
  const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(timer));
  return static_cast<std::uint32_t>(bits ^ (bits >> 32));
}

}  // namespace spredix
