// SPDX-License-Identifier: MIT
// Sums files edited by a test or a fuzzer and closed again: every end line
// given the count and checksum of the lines before it, so that a reader
// of the edited file reaches the checks behind the checksum.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/batch/sums_format.h"

namespace spredix::test {

// The text with each block's end line (a line "end ...") made to match
// the lines since the heading before it (or since the text's start).
inline std::string sealed(std::string_view text) {
  std::string out;
  std::size_t block_start = 0, lines = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    if (line == kSumsHeading) {
      block_start = out.size();
      lines = 0;
    }
    if (line.starts_with("end ") || line == "end") {
      char digits[17];
      std::snprintf(digits, sizeof digits, "%016llx",
                    static_cast<unsigned long long>(
                        sums_checksum(std::string_view(out).substr(block_start))));
      out += "end " + std::to_string(lines) + " " + digits;
      block_start = out.size() + 1;
      lines = 0;
    } else {
      out += line;
      ++lines;
    }
    if (end < text.size()) out += '\n';
    at = end + 1;
  }
  return out;
}

}  // namespace spredix::test
