// SPDX-License-Identifier: MIT
#include "app/file_messages.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <ostream>
#include <string>

#include "formats/errors.h"

namespace spredix {

namespace {

constexpr std::size_t kMebibyte = 1024 * 1024;

// The unit changes only for exact multiples, so the limit shown is never rounded: 1048576 gives "1
// MiB" and 1048577 gives "1048577 bytes".
std::string size_text(std::size_t bytes) {
  if (bytes % kMebibyte == 0) return std::to_string(bytes / kMebibyte) + " MiB";
  return std::to_string(bytes) + " bytes";
}

char hex_digit(unsigned value) { return "0123456789abcdef"[value & 0xf]; }

// The kind is tested first because a TooLong error is explained by its limit; the errno in `code`
// is used for the other kinds.
std::string reason(const FileError& error) {
  if (error.kind == FileError::Kind::TooLong) return "longer than " + size_text(error.limit);
  return std::strerror(error.code);
}

}  // namespace

std::string quoted_name(std::string_view name) { return '"' + escaped_name(name) + '"'; }

std::string escaped_name(std::string_view name) {
  constexpr unsigned char kDelete = 0x7f, kFirstPrintable = 0x20;
  std::string out;
  for (const char c : name) {
    // Where char is signed, a UTF-8 byte from 0x80 up would be negative, compare below 0x20 and be
    // escaped; the cast lets it through as it is.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < kFirstPrintable || byte == kDelete) {
      // The high half comes first: 0x1b gives '1', then 'b'.
      out += {'\\', 'x', hex_digit(byte >> 4), hex_digit(byte)};
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// 0, or the errno of closing `descriptor`: a file system may report a
// failed write only then. A descriptor that was never open is no error.
int close_descriptor(int descriptor) {
#ifndef __EMSCRIPTEN__
  if (::close(descriptor) != 0 && errno != EBADF && errno != EINTR) return errno;
#else
  static_cast<void>(descriptor);
#endif
  return 0;
}

}  // namespace

StandardOutput::StandardOutput() {
#ifndef __EMSCRIPTEN__  // the browser's standard output is the page's
  // Text already written leaves through the old buffer before the new one takes over, which keeps
  // the output in order.
  std::cout.flush();
  // With standard output closed (>&-), a write is the error.
  if (file_.open("-")) before_ = std::cout.rdbuf(&buffer_);
#endif
}

StandardOutput::~StandardOutput() {
  // Runs only when exit_code has not put the old buffer back already; std::cout must not keep
  // pointing at buffer_, which ends with this object.
  if (before_) std::cout.rdbuf(before_);
}

int StandardOutput::exit_code(int code, std::string_view program) {
  // Must come before the commit, so that text still held by the stream reaches file_ first.
  std::cout.flush();
  int out = 0;
  if (before_) {
    std::cout.rdbuf(before_);
    before_ = nullptr;
    out = file_.commit() ? 0 : file_.error()->code;
  } else if (std::cout.fail()) {
    // A failed stream keeps no errno, so EBADF supplies the reason.
    out = EBADF;
  }
  // Each later step runs only while `out` is 0, so the first failure is the one reported.
  if (out == 0 && std::fflush(stdout) != 0) out = errno;
  if (out == 0) out = close_descriptor(STDOUT_FILENO);
  if (out != 0) {
    std::cerr << program << ": cannot write standard output: " << std::strerror(out) << '\n';
  }
  std::cerr.flush();
  // Standard error is checked last because the line above may still be written to it. Its
  // descriptor is closed only if the earlier tests found no failure.
  const bool err_failed = std::fflush(stderr) != 0 || std::ferror(stderr) || std::cerr.fail() ||
                          close_descriptor(STDERR_FILENO) != 0;
  return out != 0 || err_failed ? exit_code::kUsage : code;
}

void report_file_error(std::ostream& err, std::string_view program, std::string_view option,
                       const FileError& error) {
  // Every kind but Write and Create, TooLong included, reads as "cannot read".
  const char* verb = error.kind == FileError::Kind::Write    ? "cannot write"
                     : error.kind == FileError::Kind::Create ? "cannot create"
                                                             : "cannot read";
  err << program << ": " << option << ": " << verb << ' ' << quoted_name(error.path) << ": "
      << reason(error) << '\n';
}

}  // namespace spredix
