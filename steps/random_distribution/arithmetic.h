// SPDX-License-Identifier: MIT
// The arithmetic of the random distribution: the number of tosses and its
// cap, a toss position from a random value, and the share of the positions
// selected a given number of times.
#pragma once

#include <cstdint>

#include "services/basic_types.h"
#include "services/random_source.h"
#include "steps/parameters.h"

namespace spredix {

struct TossPlan {
  float tosses = 0;   // N x D, at most kMaxTosses
  float density = 0;  // D, lowered when the tosses were capped
  bool capped = false;
};

// N x D as a single-precision product; above kMaxTosses the tosses are
// capped and the density lowered to match.
inline TossPlan plan_tosses(Int16 positions, float density) {
  const float n = static_cast<float>(positions.get());
  TossPlan plan{n * density, density, false};
  if (plan.tosses > kMaxTosses) {
    plan.tosses = kMaxTosses;
    plan.density = kMaxTosses / n;
    plan.capped = true;
  }
  return plan;
}

// The tosses made: nearest integer, an exact half to the even neighbour.
inline Int16 toss_count(float tosses) { return Int16::round_from(static_cast<double>(tosses)); }

// The integer part of random * extent, for a random value k 2^-24 given as
// its steps k (below 2^24) and an extent of 1 to 32767: the whole part of
// k * extent / 2^24, exactly as floor(random * extent) in double, with no
// library call. It lies in 0 to extent - 1, as k * extent < 2^24 * extent.
inline Int16 toss_position(std::uint32_t steps, Int16 extent) {
  const std::uint64_t product = std::uint64_t{steps} * static_cast<std::uint64_t>(extent.get());
  return Int16::unchecked(static_cast<int>(product >> kRandomStepBits));
}

// The percentage of the Nx x Ny positions that `positions` stands for, in
// single precision from left to right.
inline float share(Int16 positions, Int16 nx, Int16 ny) {
  return static_cast<float>(positions.get()) /
         (static_cast<float>(nx.get()) * 0.01f * static_cast<float>(ny.get()));
}

}  // namespace spredix
