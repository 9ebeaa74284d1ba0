// SPDX-License-Identifier: MIT
// The program-wide values and the services that every procedure works on.
#pragma once

#include "services/services.h"
#include "steps/program_values.h"

namespace spredix {

struct Program {
  Services& io;
  ProgramValues values;
};

}  // namespace spredix
