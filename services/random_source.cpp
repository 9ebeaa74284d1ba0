#include "services/random_source.h"

#include <bit>
#include <cmath>

namespace spredix {

void RandomSource::seed(std::uint32_t seed) { state_ = 0x9E3779B97F4A7C15ULL * (std::uint64_t{seed} + 1); }

float RandomSource::next() {
  // splitmix64; the top 24 bits give the step of 2^-24.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<float>(z >> 40) * 0x1p-24f;
}

std::uint32_t clock_seed(double time_of_day) {
  const auto timer = static_cast<float>(std::round(time_of_day * 100.0) / 100.0);
  const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(timer));
  return static_cast<std::uint32_t>(bits ^ (bits >> 32));
}

}  // namespace spredix
