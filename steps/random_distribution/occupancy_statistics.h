// SPDX-License-Identifier: MIT
// The statistics page of menu choice 1.
#pragma once

#include "steps/program.h"

namespace spredix {

// Counts how many positions were selected how often, waits over the
// picture, then shows the share of the field for each count up to 20.
void show_occupancy_statistics(Program& program);

}  // namespace spredix
