// SPDX-License-Identifier: MIT
// The statistics page of menu choice 2.
#pragma once

#include "steps/program.h"
#include "steps/homogeneous_distribution/run_state.h"

namespace spredix {

// The counts of the run and the equivalent distance of the tossed
// occupations; returns when a key has been read. The title takes the colour
// left set before it.
void show_fill_statistics(Program& program, const HomogeneousRun& run);

}  // namespace spredix
