// SPDX-License-Identifier: MIT
// The filling-in phase of menu choice 2.
#pragma once

#include "steps/program.h"
#include "steps/homogeneous_distribution/run_state.h"

namespace spredix {

// From the switch of strategy: fills every position still fillable, then
// shows the statistics page. Returns when the page has been dismissed.
void fill_in_phase(Program& program, HomogeneousRun& run);

}  // namespace spredix
