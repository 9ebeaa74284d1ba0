// SPDX-License-Identifier: MIT
#include "app/file_messages.h"

#include <cstring>
#include <ostream>
#include <string>

namespace spredix {

namespace {

// Puts a file error on one line: its kind picks the verb, and either a size limit or the system's
// error code gives the reason.
constexpr std::size_t kMebibyte = 1024 * 1024;

// Exact multiples are given in MiB: 2097152 becomes "2 MiB", while 1536 stays "1536 bytes".
std::string size_text(std::size_t bytes) {
  if (bytes % kMebibyte == 0) return std::to_string(bytes / kMebibyte) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// The code is read only for kinds other than TooLong, which quotes the limit instead.
std::string reason(const FileError& error) {
  if (error.kind == FileError::Kind::TooLong) return "longer than " + size_text(error.limit);
  return std::strerror(error.code);
}

}  // namespace

void report_file_error(std::ostream& err, std::string_view program, std::string_view option,
                       const FileError& error) {
  const char* verb = error.kind == FileError::Kind::Write    ? "cannot write"
                     : error.kind == FileError::Kind::Create ? "cannot create"
                                                             : "cannot read";
  err << program << ": " << option << ": " << verb << " \"" << error.path << "\": " << reason(error)
      << '\n';
}

}  // namespace spredix
