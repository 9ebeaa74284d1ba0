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

}  // namespace spredix
