// SPDX-License-Identifier: MIT
// What went wrong with a file the program reads or writes, kept so that
// the process can name the file and the system's reason in one line.
#pragma once

#include <cstddef>
#include <string>

namespace spredix {

struct FileError {
  enum class Kind {
    Read,     // `code` is the errno of the failing call
    Write,    // likewise
    Create,   // a folder; likewise
    TooLong,  // a file read with a limit held more than the limit
  };
  Kind kind = Kind::Write;
  std::string path;       // as the user gave it
  int code = 0;           // Read, Write
  std::size_t limit = 0;  // TooLong: the most bytes taken
};

}  // namespace spredix
