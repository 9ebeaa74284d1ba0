// SPDX-License-Identifier: MIT
// The parameter prompts of menu choices 1 and 2. Each asks until the answer
// is in range; 0 or an empty answer stands for the default.
#pragma once

#include "steps/program.h"

namespace spredix {

void ask_nx(Program& program);            // 10 to 200, default 65
void ask_ny(Program& program);            // 5 to 150, default 40
void ask_fill_density(Program& program);  // 0 to 10, default 0.25
void ask_min_distance(Program& program);  // at most Nx and Ny, default 3

}  // namespace spredix
