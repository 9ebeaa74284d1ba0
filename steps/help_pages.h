// SPDX-License-Identifier: MIT
// The help pages, shown at the start and from menu choice 3.
#pragma once

#include "steps/program.h"

namespace spredix {

// Shows each page of the text table with its tune; any key turns the page.
void show_help_pages(Program& program);

}  // namespace spredix
