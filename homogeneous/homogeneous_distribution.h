// Menu choice 2: the homogeneous distribution, its filling-in phase and its
// statistics page.
#pragma once

#include "flow/program.h"

namespace spredix {

void run_homogeneous_distribution(Program& program);

}  // namespace spredix
