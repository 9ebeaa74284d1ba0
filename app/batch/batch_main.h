// SPDX-License-Identifier: MIT
// The batch mode as the programs start it (--runs).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>

#include "app/options.h"

namespace spredix {

// Called after each run with the runs done and the runs asked; true ends
// the batch there, as Ctrl+C does.
using BetweenRuns = std::function<bool(std::uint32_t done, std::uint32_t runs)>;

// Runs the batch the options describe with this build's experiment run;
// Ctrl+C, SIGTERM, SIGHUP and SIGQUIT end it early, and so does `between_runs` if given.
// Returns the exit code.
int run_batch_mode(const Options& options, const char* program, std::ostream& out,
                   std::ostream& err, const BetweenRuns& between_runs = {});

}  // namespace spredix
