/*
 * Enters a named procedure scope on program.io, held until return.
 */
#include "homogeneous/homogeneous_distribution.h"

namespace spredix {

void run_homogeneous_distribution(Program& program) {
  auto scope = program.io.procedure("run_homogeneous_distribution");
}

}  // namespace spredix
