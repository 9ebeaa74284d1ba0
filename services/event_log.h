// SPDX-License-Identifier: MIT
// The JSON-lines event log of a run (README.md, "--log").
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace spredix {

// One JSON object per line, {"t":MS,...}, flushed at once so that a run cut
// short keeps what it logged. `at` is the clock time in seconds; the line
// gives it in whole milliseconds. Strings are quoted with '"', '\\' and
// control bytes escaped and other bytes as they are (code page 437 text);
// numbers are fixed notation without trailing zeros. Without a stream
// nothing is written.
class EventLog {
 public:
  explicit EventLog(std::ostream* out) : out_(out) {}

  void tune(double at, std::string_view music);
  void wait(double at, double seconds);
  void error(double at, std::string_view text);
  void exit(double at, int code);

 private:
  void line(double at, const std::string& body);

  std::ostream* out_;
};

}  // namespace spredix
