// SPDX-License-Identifier: MIT
// Menu choice 1: the random distribution.
#pragma once

#include "steps/program.h"

namespace spredix {

// Tosses N x D times (capped) for a position of the Nx x Ny field, draws
// each toss and counts it, then shows the occupancy statistics.
void run_random_distribution(Program& program);

}  // namespace spredix
