// SPDX-License-Identifier: MIT
// The main menu: asks for a choice and runs it, until an empty answer ends
// the program.
#pragma once

#include "steps/program.h"

namespace spredix {

[[noreturn]] void main_menu(Program& program);

}  // namespace spredix
