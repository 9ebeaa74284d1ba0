// SPDX-License-Identifier: MIT
#include "steps/start_up.h"

#include "steps/help_pages.h"
#include "steps/main_menu.h"

namespace spredix {

void start_up(Program& program) {
  SPREDIX_PROCEDURE(program.io);
  program.io.seed_random_from_clock();
  program.io.open_graphics_screen();
  show_help_pages(program);
  main_menu(program);
}

}  // namespace spredix
