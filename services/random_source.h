// SPDX-License-Identifier: MIT
// The program's pseudo-random numbers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace spredix {

// The random values' steps: 2^-kRandomStepBits.
inline constexpr int kRandomStepBits = 24;
inline constexpr float kRandomStep = 0x1p-24f;
static_assert(kRandomStep * static_cast<float>(1 << kRandomStepBits) == 1.0f);

// The inverse of an odd number modulo 2^64: Newton's step x (2 - g x)
// doubles the bits that are right, from 3 for x = g.
constexpr std::uint64_t inverse_modulo_2_64(std::uint64_t g) {
  std::uint64_t x = g;
  for (int i = 0; i < 5; ++i) x *= 2 - g * x;
  return x;
}

// Uniform pseudo-random reals in [0, 1) in steps of 2^-24.
class RandomSource {
 public:
  // Each draw adds kGamma to the state. A state that grew with the seed in
  // steps of kGamma would start seed s + 1 one draw into the stream of seed
  // s; mixed, the seeds' starting points lie far apart and unrelated.
  // Inline: a batch seeds once a run.
  void seed(std::uint32_t seed) {
    state_ = mix(std::uint64_t{seed} + kGamma);
    seeded_ = state_;
  }

  // Inline: the toss loops take one or two values a pass.
  float next() { return static_cast<float>(next_steps()) * kRandomStep; }
  // The next value as its whole number of steps, below 2^24.
  // The values taken since the seed: each adds kGamma to the state, and
  // kGamma is odd, so its inverse modulo 2^64 counts them back.
  std::uint64_t values_taken() const { return (state_ - seeded_) * kGammaInverse; }

  std::uint32_t next_steps() { return steps_of(state_ += kGamma); }

  // The next `count` values' steps into `out`, as as many calls of
  // next_steps give them; each value is mixed from the state apart from the
  // others, so that a block is made in vector lanes.
  void next_steps_block(std::uint32_t* out, std::size_t count);

 private:
  static constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ULL;
  static constexpr std::uint64_t kGammaInverse = inverse_modulo_2_64(kGamma);
  static_assert(kGamma * kGammaInverse == 1);
  // splitmix64; the top 24 bits give the steps.
  static constexpr std::uint32_t steps_of(std::uint64_t state) {
    return static_cast<std::uint32_t>(mix(state) >> (64 - kRandomStepBits));
  }
  // The splitmix64 finaliser: neighbouring inputs give unrelated outputs.
  static constexpr std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::uint64_t state_ = 0x853c49e6748fea9bULL;
  std::uint64_t seeded_ = state_;
};

// The whole number of steps k of a random value k 2^-24 (k below 2^24),
// exactly: the product by 2^24 only moves the exponent.
inline std::uint32_t random_steps(float random) {
  return static_cast<std::uint32_t>(random * static_cast<float>(1 << kRandomStepBits));
}

// The seed taken from the clock: the time of day in seconds, rounded to
// hundredths of a second and stored as a single-precision real, then folded
// from its double-precision bits to 32 bits.
std::uint32_t clock_seed(double time_of_day);

}  // namespace spredix
