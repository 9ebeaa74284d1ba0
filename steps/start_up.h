// SPDX-License-Identifier: MIT
// The program's first procedure.
#pragma once

#include "steps/program.h"

namespace spredix {

// Seeds the random source, opens the screen, shows the help pages and runs
// the main menu until the program ends.
void start_up(Program& program);

}  // namespace spredix
