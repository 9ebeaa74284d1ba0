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
#include "steps/parameters.h"
#include "steps/scale_counts.h"

namespace spredix {

struct ExperimentParameters {
  int choice = 1;  // 1: random distribution, 2: homogeneous distribution
  int nx = kNxPrompt.default_value;
  int ny = kNyPrompt.default_value;
  float density = kDensityPrompt.default_value;      // choice 1
  int min_distance = kDistancePrompt.default_value;  // choice 2, at most nx and ny
  bool scales = false;                               // also count the occupations across scales
};

// Choice 1: the figures of its statistics page.
struct OccupancyOutcome {
  int positions = 0;  // N
  float tosses = 0;   // N x D after the cap, as the page title prints it
  float density = 0;  // D after the cap
  bool capped = false;
  int tosses_made = 0;                             // N x D rounded, the tosses made
  std::array<float, kLastShownCount + 1> share{};  // share(k), percent, for the k shown
  float share_above_shown = 0;                     // percent of the positions selected more often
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
  long long tosses_made = 0;  // in the tossing phase, the vain ones included
};

struct ExperimentOutcome {
  // Not defaulted: a defaulted one clears the room of the scales as well,
  // which a run of a tiny field would feel.
  ExperimentOutcome() {}  // NOLINT(modernize-use-equals-default)

  std::uint32_t seed = 0;
  std::optional<ErrorKind> error;     // the run-time error that ended the run in this build
  OccupancyOutcome occupancy;         // choice 1
  FillOutcome fill;                   // choice 2
  std::optional<ScaleCounts> scales;  // when the parameters ask for them
};

// The parameters are taken as valid (the batch options check them).
ExperimentOutcome run_experiment(const ExperimentParameters& parameters, std::uint32_t seed);

}  // namespace spredix
