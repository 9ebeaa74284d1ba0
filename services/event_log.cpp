// SPDX-License-Identifier: MIT
#include "services/event_log.h"

#include <cmath>
#include <ostream>

#include "formats/ascii.h"

namespace spredix {

namespace {

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += "\\u00";
      out += ascii::kHexDigits[u >> 4];
      out += ascii::kHexDigits[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string json_number(double v) {
  std::string s = std::to_string(v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

void EventLog::tune(double at, std::string_view music) {
  line(at, "\"tune\":" + json_string(music));
}

void EventLog::wait(double at, double seconds) { line(at, "\"wait\":" + json_number(seconds)); }

void EventLog::error(double at, std::string_view text) {
  line(at, "\"error\":" + json_string(text));
}

void EventLog::exit(double at, int code) { line(at, "\"exit\":" + std::to_string(code)); }

void EventLog::line(double at, const std::string& body) {
  if (!out_) return;
  const auto ms = static_cast<long long>(std::llround(at * 1000.0));
  *out_ << "{\"t\":" << ms << ',' << body << "}\n";
  out_->flush();
}

}  // namespace spredix
