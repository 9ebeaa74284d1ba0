// SPDX-License-Identifier: MIT
// The one-line report of a file the program could not read or write: the
// program, the option (or variable) that named the file, the file as given
// and the system's reason.
#pragma once

#include <iosfwd>
#include <string_view>

#include "platform/files/file_error.h"

namespace spredix {

// "PROGRAM: OPTION: cannot write "PATH": REASON" and a line end.
void report_file_error(std::ostream& err, std::string_view program, std::string_view option,
                       const FileError& error);

}  // namespace spredix
