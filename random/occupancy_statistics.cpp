#include "random/random_distribution.h"

namespace spredix {

void show_occupancy_statistics(Program& program) {
  auto scope = program.io.procedure("show_occupancy_statistics");
}

}  // namespace spredix
