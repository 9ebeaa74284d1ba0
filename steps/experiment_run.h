// SPDX-License-Identifier: MIT
// One run of either experiment with no screen, no keyboard and no tunes, for
// batches of many runs. It makes the same tosses, in the same order, as the
// interactive program after --seed with the same answers, so its figures are
// the ones that program's statistics page shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "formats/errors.h"
#include "steps/scale_counts.h"

namespace spredix {

struct ExperimentParameters {
  int choice = 1;          // 1: random distribution, 2: homogeneous distribution
  int nx = 65;             // 10 to 200
  int ny = 40;             // 5 to 150
  float density = 0.25f;   // choice 1: above 0, at most 10
  int min_distance = 3;    // choice 2: 1 to the smaller of nx and ny
  bool scales = false;     // also count the occupations across scales
};

// Choice 1: the figures of its statistics page.
struct OccupancyOutcome {
  int positions = 0;             // N
  float tosses = 0;              // N x D after the cap, as the page title prints it
  float density = 0;             // D after the cap
  bool capped = false;
  int tosses_made = 0;           // N x D rounded, the tosses made
  std::array<float, 21> share{};  // share(k), percent, k = 0 to 20
  float share_above_20 = 0;      // percent of the positions selected more than 20 times
};

// Choice 2: the figures of its statistics page, and the tosses made.
struct FillOutcome {
  int positions = 0;
  int min_distance = 0;
  int max_occupancy = 0;
  int by_tossing = 0;
  int by_filling_in = 0;
  int total = 0;
  float equivalent_distance = 0;
  long long tosses_made = 0;     // in the tossing phase, the vain ones included
};

struct ExperimentOutcome {
  std::uint32_t seed = 0;
  std::optional<ErrorKind> error;  // the run-time error that ended the run in this build
  OccupancyOutcome occupancy;      // choice 1
  FillOutcome fill;                // choice 2
  std::optional<ScaleCounts> scales;  // when the parameters ask for them
};

// The parameters are taken as valid (the batch options check them).
ExperimentOutcome run_experiment(const ExperimentParameters& parameters, std::uint32_t seed);

}  // namespace spredix
