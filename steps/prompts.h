// SPDX-License-Identifier: MIT
// The parameter prompts of menu choices 1 and 2. Each asks until the answer
// is in range; 0 or an empty answer stands for the default.
#pragma once

#include "steps/program.h"

namespace spredix {

// Their rows, defaults and ranges are in steps/parameters.h.
void ask_nx(Program& program);
void ask_ny(Program& program);
void ask_fill_density(Program& program);
void ask_min_distance(Program& program);  // at most Nx and Ny

}  // namespace spredix
