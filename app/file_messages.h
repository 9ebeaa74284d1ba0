// SPDX-License-Identifier: MIT
// The one-line report of a file the program could not read or write: the
// program, the option (or variable) that named the file, the file as given
// and the system's reason.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/files/file_error.h"
#include "platform/files/output_file.h"

namespace spredix {

// A name as an error line shows it: in double quotes, its control
// characters escaped (\n, \t, other C0 bytes and DEL as \xHH, so \x1b for
// ESC), so that a name cannot end the line or command the terminal; UTF-8
// and every other byte as it is.
std::string quoted_name(std::string_view name);
// The same without the quotes, for a name at the head of FILE:LINE.
std::string escaped_name(std::string_view name);

// "PROGRAM: OPTION: cannot write "PATH": REASON" and a line end.
void report_file_error(std::ostream& err, std::string_view program, std::string_view option,
                       const FileError& error);

// Standard output (std::cout) written through an OutputFile, which keeps
// the first failure and its reason, for the scope.
class StandardOutput {
 public:
  StandardOutput();
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // The process's exit code once standard output and standard error are
  // flushed and closed: `code`, or 2 when a write to either failed (a full
  // disk, a closed descriptor, the file size limit), with one line on
  // standard error ("PROGRAM: cannot write standard output: REASON") while
  // it still takes one.
  int exit_code(int code, std::string_view program);

 private:
  OutputFile file_;
  OutputFileBuffer buffer_{file_};
  std::streambuf* before_ = nullptr;
};

}  // namespace spredix
