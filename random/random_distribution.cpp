#include "random/random_distribution.h"

namespace spredix {

void run_random_distribution(Program& program) {
  auto scope = program.io.procedure("run_random_distribution");
}

}  // namespace spredix
