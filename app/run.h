// SPDX-License-Identifier: MIT
// One run of the program on a platform, with the scripted-run options.
#pragma once

#include <iosfwd>
#include <string_view>

#include "app/options.h"
#include "services/platform.h"

namespace spredix {

// Returns the process exit code. Problems with the options' files are
// reported on err as one line that starts with "PROGRAM: ", with exit
// code 2.
int run_program(const Options& options, Platform& platform, std::ostream& err,
                std::string_view program);

}  // namespace spredix
