// SPDX-License-Identifier: MIT
// Menu choice 2: the homogeneous distribution, tossing for positions that
// keep a minimum distance from each other.
#pragma once

#include "steps/program.h"

namespace spredix {

// Tosses until max_occupancy is reached or too many tosses in a row were
// vain, then switches to the filling-in phase.
void run_homogeneous_distribution(Program& program);

}  // namespace spredix
