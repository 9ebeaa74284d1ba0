// Program flow: start-up, main menu, parameter prompts and help pages.
#pragma once

#include "steps/program.h"

namespace spredix {

// Seeds the random source, opens the screen, shows the help pages and runs
// the main menu until the program ends.
void start_up(Program& program);
[[noreturn]] void main_menu(Program& program);
void show_help_pages(Program& program);

void ask_nx(Program& program);
void ask_ny(Program& program);
void ask_fill_density(Program& program);
void ask_min_distance(Program& program);

}  // namespace spredix
