// SPDX-License-Identifier: MIT
// The one way the program reads a file (a key script): as a stream, so
// that a FIFO or a device works, and never more than a limit, so that
// /dev/zero or a huge file is an error and not a process that grows
// without end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/files/file_error.h"

namespace spredix {

// The whole of `path` ("-": standard input) into `bytes`; an error when it
// cannot be read or holds more than `limit` bytes (FileError::Kind::TooLong).
std::optional<FileError> read_whole_file(const std::string& path, std::size_t limit,
                                         std::string& bytes);

}  // namespace spredix
