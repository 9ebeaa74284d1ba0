// The program's pseudo-random numbers.
#pragma once

#include <cstdint>

namespace spredix {

// Uniform pseudo-random reals in [0, 1) in steps of 2^-24.
class RandomSource {
 public:
  void seed(std::uint32_t seed);
  float next();

 private:
  std::uint64_t state_ = 0x853c49e6748fea9bULL;
};

// The seed taken from the clock: the time of day in seconds, rounded to
// hundredths of a second and stored as a single-precision real, then folded
// from its double-precision bits to 32 bits.
std::uint32_t clock_seed(double time_of_day);

}  // namespace spredix
