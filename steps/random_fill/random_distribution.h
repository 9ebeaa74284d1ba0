// Menu choice 1: the random distribution and its statistics page.
#pragma once

#include "steps/program.h"

namespace spredix {

void run_random_distribution(Program& program);
void show_occupancy_statistics(Program& program);

}  // namespace spredix
