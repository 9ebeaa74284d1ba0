// SPDX-License-Identifier: MIT
// The numbers that the prompts, the experiments, their statistics pages and
// the batch all depend on: the values the prompts ask for (where, their
// default, what they take) and the fixed sizes of the experiments. Plain
// numbers, so that the options and the batch read the same ones.
#pragma once

namespace spredix {

// Nx and Ny: whole numbers from min to max; 0 (or an empty answer) gives the
// default.
struct ExtentPrompt {
  int row;
  int default_value;
  int min;
  int max;
};
inline constexpr ExtentPrompt kNxPrompt{.row = 20, .default_value = 65, .min = 10, .max = 200};
inline constexpr ExtentPrompt kNyPrompt{.row = 22, .default_value = 40, .min = 5, .max = 150};

// D: above 0 and at most max; 0 gives the default, a negative answer is
// asked again.
struct DensityPrompt {
  int row;
  float default_value;
  float max;
};
inline constexpr DensityPrompt kDensityPrompt{.row = 24, .default_value = 0.25f, .max = 10.0f};

// min_distance: from min to the smaller of Nx and Ny; 0 gives the default.
// It shares its row with the density, which the same visit never asks.
struct DistancePrompt {
  int row;
  int default_value;
  int min;
};
inline constexpr DistancePrompt kDistancePrompt{.row = 24, .default_value = 3, .min = 1};

// Choice 1: N x D is capped at this many tosses (the density lowered to
// match).
inline constexpr float kMaxTosses = 32000.0f;
// Choice 1: the histogram counts the positions selected 0 to this many
// times; a position selected more often is a subscript error.
inline constexpr int kHistogramLastBin = 50;
// Choice 1: the statistics page shows share(k) for k = 0 to this.
inline constexpr int kLastShownCount = 20;
// Choice 2: more vain tosses in a row than this switch to filling in.
inline constexpr int kMostVainTosses = 100;

}  // namespace spredix
