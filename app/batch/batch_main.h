// SPDX-License-Identifier: MIT
// The batch mode as the programs start it (--runs).
#pragma once

#include <iosfwd>

#include "app/options.h"

namespace spredix {

// Runs the batch the options describe with this build's experiment run;
// Ctrl+C and SIGTERM end it early. Returns the exit code.
int run_batch_mode(const Options& options, const char* program, std::ostream& out, std::ostream& err);

}  // namespace spredix
