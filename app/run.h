// SPDX-License-Identifier: MIT
// One run of the program on a platform, with the scripted-run options.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string_view>

#include "app/options.h"
#include "services/platform.h"

namespace spredix {

// The longest key file taken (--keys-file): a script of keys typed by hand
// is far shorter; /dev/zero is refused rather than read for ever.
inline constexpr std::size_t kMostKeyFileBytes = 1024 * 1024;

// Returns the process exit code. Problems with the options' files are
// reported on err as one line that starts with "PROGRAM: ", with exit
// code 2.
int run_program(const Options& options, Platform& platform, std::ostream& err,
                std::string_view program);

}  // namespace spredix
