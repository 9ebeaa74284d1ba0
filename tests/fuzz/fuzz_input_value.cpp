// SPDX-License-Identifier: MIT
// The answer parsers on arbitrary lines: each result checked against the
// rules of typed answers, and the three parsers against one another.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "formats/line_input.h"
#include "formats/text_format.h"
#include "support/fuzz_support.h"

namespace spredix::fuzz {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Blanks around an answer are dropped; a tab (which the keyboard never
// puts into an answer) counts as one.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string status_name(AnswerStatus s) {
  switch (s) {
    case AnswerStatus::Accepted: return "Accepted";
    case AnswerStatus::RedoFromStart: return "RedoFromStart";
    case AnswerStatus::Overflow: return "Overflow";
  }
  return "?";
}

std::string describe(const IntegerAnswer& a) {
  return status_name(a.status) + " " + std::to_string(a.value);
}
std::string describe(const RealAnswer& a) {
  char text[64];
  std::snprintf(text, sizeof text, " %.9g", static_cast<double>(a.value));
  return status_name(a.status) + text;
}

// ---- integers ----

// A plain decimal "-?digits(.digits)?" rounded exactly to the nearest
// integer, a half to the even neighbour; nullopt when it is not of that
// form.
struct ExactInteger {
  std::optional<long long> value;  // nullopt: far outside 16 bits
};
std::optional<ExactInteger> exact_rounded(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  for (char c : whole)
    if (!is_digit(c)) return std::nullopt;
  for (char c : fraction)
    if (!is_digit(c)) return std::nullopt;
  if (whole.empty() && fraction.empty()) return std::nullopt;

  ExactInteger out;
  std::string_view significant = whole;
  while (!significant.empty() && significant.front() == '0') significant.remove_prefix(1);
  if (significant.size() > 7) return out;  // beyond 9,999,999
  long long magnitude = 0;
  for (char c : significant) magnitude = magnitude * 10 + (c - '0');
  if (!fraction.empty()) {
    const std::string_view after_first = fraction.substr(1);
    const bool rest_zero = after_first.find_first_not_of('0') == std::string_view::npos;
    const char first = fraction.front();
    bool up = first > '5' || (first == '5' && !rest_zero);
    if (first == '5' && rest_zero) up = (magnitude % 2) == 1;
    magnitude += up ? 1 : 0;
  }
  out.value = negative ? -magnitude : magnitude;
  return out;
}

void check_integer(std::string_view line) {
  const IntegerAnswer a = parse_integer_answer(line);
  const std::string_view text = trim(line);

  if (text.empty()) {
    SPREDIX_FUZZ_CHECK(a.status == AnswerStatus::Accepted && a.value == 0,
                       "a blank line reads as 0: " + shown(line) + " -> " + describe(a));
  }
  if (const auto exact = exact_rounded(text)) {
    const bool fits = exact->value && *exact->value >= -32768 && *exact->value <= 32767;
    SPREDIX_FUZZ_CHECK(fits ? (a.status == AnswerStatus::Accepted && a.value == *exact->value)
                            : a.status == AnswerStatus::Overflow,
                       shown(line) + " -> " + describe(a) + ", expected " +
                           (fits ? std::to_string(*exact->value) : std::string("Overflow")));
  }
  if (a.status != AnswerStatus::Accepted) return;

  // An accepted value reads back as itself from its own printed forms.
  const std::int16_t v = a.value;
  for (const std::string& form :
       {std::to_string(v), format_free(v), "  " + std::to_string(v) + ".0  "}) {
    const IntegerAnswer back = parse_integer_answer(form);
    SPREDIX_FUZZ_CHECK(back.status == AnswerStatus::Accepted && back.value == v,
                       shown(line) + " -> " + std::to_string(v) + ", but " + shown(form) + " -> " +
                           describe(back));
  }
}

// ---- reals ----

// The text of the number as strtof takes it: "-?(digits)(.digits)?(e[+-]?digits)?"
// with "d"/"D" also marking the exponent and a leading "+" allowed.
std::optional<std::string> c_number(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) out += text[i++];
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) out += text[i++], ++digits;
  if (i < text.size() && text[i] == '.') {
    out += text[i++];
    while (i < text.size() && is_digit(text[i])) out += text[i++], ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    out += 'e';
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) out += text[i++];
    std::size_t exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) out += text[i++], ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  return out;
}

void check_real(std::string_view line) {
  const RealAnswer a = parse_real_answer(line);
  const std::string_view text = trim(line);
  if (text.empty()) {
    SPREDIX_FUZZ_CHECK(a.status == AnswerStatus::Accepted && a.value == 0.0f,
                       "a blank line reads as 0: " + shown(line) + " -> " + describe(a));
  }
  if (a.status == AnswerStatus::Accepted) {
    SPREDIX_FUZZ_CHECK(std::isfinite(a.value), shown(line) + " gave a non-finite real");
  }

  // Correct rounding to single precision, as the C library does it.
  {
    if (const auto c_text = c_number(text)) {
      errno = 0;
      const float expected = std::strtof(c_text->c_str(), nullptr);
      if (std::isinf(expected)) {
        SPREDIX_FUZZ_CHECK(a.status == AnswerStatus::Overflow,
                           shown(line) + " -> " + describe(a) + ", expected Overflow");
      } else if (std::fabs(expected) >= FLT_MIN || expected == 0.0f) {
        SPREDIX_FUZZ_CHECK(a.status == AnswerStatus::Accepted && a.value == expected,
                           shown(line) + " -> " + describe(a) + ", expected " +
                               describe(RealAnswer{AnswerStatus::Accepted, expected}));
      } else {
        // Below the normal range: the denormal or zero, never far off.
        SPREDIX_FUZZ_CHECK(a.status == AnswerStatus::Accepted && std::fabs(a.value) < FLT_MIN,
                           shown(line) + " -> " + describe(a));
      }
    } else if (!text.empty()) {
      SPREDIX_FUZZ_CHECK(a.status == AnswerStatus::RedoFromStart,
                         shown(line) + " is no number, yet -> " + describe(a));
    }
  }
  if (a.status != AnswerStatus::Accepted) return;

  // Nine significant digits always read back exactly.
  char nine[64];
  std::snprintf(nine, sizeof nine, "%.9g", static_cast<double>(a.value));
  const RealAnswer exact = parse_real_answer(nine);
  SPREDIX_FUZZ_CHECK(exact.status == AnswerStatus::Accepted && exact.value == a.value,
                     std::string(nine) + " -> " + describe(exact));
  // Free format keeps seven digits: read back within half a unit of the
  // seventh digit.
  const std::string free = format_free(a.value);
  const RealAnswer back = parse_real_answer(free);
  SPREDIX_FUZZ_CHECK(
      back.status == AnswerStatus::Accepted &&
          std::fabs(static_cast<double>(back.value) - static_cast<double>(a.value)) <=
              6e-7 * std::fabs(static_cast<double>(a.value)) + 1e-44,
      describe(a) + " printed as " + shown(free) + " reads back as " + describe(back));
}

// ---- integers and reals agree ----

void check_agreement(std::string_view line) {
  const IntegerAnswer i = parse_integer_answer(line);
  const RealAnswer r = parse_real_answer(line);
  SPREDIX_FUZZ_CHECK(
      (i.status == AnswerStatus::RedoFromStart) == (r.status == AnswerStatus::RedoFromStart),
      "readable as one type and not the other: " + shown(line) + " -> " + describe(i) + " / " +
          describe(r));
  if (i.status == AnswerStatus::Accepted) {
    SPREDIX_FUZZ_CHECK(r.status == AnswerStatus::Accepted &&
                           std::fabs(static_cast<double>(r.value) - i.value) <= 0.5 + 1.0 / 256,
                       shown(line) + " -> " + describe(i) + " / " + describe(r));
  }
  if (r.status == AnswerStatus::Overflow) {
    SPREDIX_FUZZ_CHECK(i.status == AnswerStatus::Overflow,
                       shown(line) + " -> " + describe(i) + " / " + describe(r));
  }
  if (r.status == AnswerStatus::Accepted) {
    const double x = static_cast<double>(r.value);
    if (std::fabs(x) <= 32000) {
      SPREDIX_FUZZ_CHECK(i.status == AnswerStatus::Accepted,
                         shown(line) + " -> " + describe(i) + " / " + describe(r));
      // Away from a half, the integer is the real's nearest.
      const double frac = std::fabs(x - std::trunc(x));
      if (std::fabs(frac - 0.5) > 1.0 / 256) {
        SPREDIX_FUZZ_CHECK(i.value == static_cast<long long>(std::llround(x)),
                           shown(line) + " -> " + describe(i) + " / " + describe(r));
      }
    } else if (std::fabs(x) >= 32768.5 + 1.0 / 128) {
      SPREDIX_FUZZ_CHECK(i.status == AnswerStatus::Overflow,
                         shown(line) + " -> " + describe(i) + " / " + describe(r));
    }
  }
}

// ---- strings ----

bool has_blank_edge(const std::string& s) {
  return !s.empty() && (is_blank(s.front()) || is_blank(s.back()));
}

void check_string(std::string_view line) {
  const StringAnswer a = parse_string_answer(line);
  SPREDIX_FUZZ_CHECK(a.status != AnswerStatus::Overflow,
                     shown(line) + ": a string never overflows");
  const std::string_view text = trim(line);
  const bool quoted = !text.empty() && text.front() == '"';

  if (a.status == AnswerStatus::Accepted) {
    SPREDIX_FUZZ_CHECK(line.find(a.value) != std::string_view::npos,
                       shown(line) + " -> " + shown(a.value) + ", which is not in the line");
  }
  if (!quoted) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
      SPREDIX_FUZZ_CHECK(a.status == AnswerStatus::Accepted && a.value == text,
                         shown(line) + " -> " + shown(a.value) + ", expected " + shown(text));
    } else if (trim(text.substr(comma + 1)).empty()) {
      const std::string_view before = trim(text.substr(0, comma));
      SPREDIX_FUZZ_CHECK(a.status == AnswerStatus::Accepted && a.value == before,
                         shown(line) + " -> " + shown(a.value) + ", expected " + shown(before));
    } else {
      SPREDIX_FUZZ_CHECK(a.status == AnswerStatus::RedoFromStart,
                         shown(line) + ": text after the comma, yet -> " + shown(a.value));
    }
  }
  if (a.status != AnswerStatus::Accepted) {
    SPREDIX_FUZZ_CHECK(line.find(',') != std::string_view::npos || quoted,
                       shown(line) + " refused without a comma or a quote");
    return;
  }
  if (quoted) {
    SPREDIX_FUZZ_CHECK(a.value.find('"') == std::string::npos,
                       shown(line) + " -> " + shown(a.value));
    // Quoting the value again gives it back.
    const std::string again = "\"" + a.value + "\"";
    const StringAnswer back = parse_string_answer(again);
    SPREDIX_FUZZ_CHECK(back.status == AnswerStatus::Accepted && back.value == a.value,
                       shown(again) + " -> " + shown(back.value));
  } else {
    SPREDIX_FUZZ_CHECK(a.value.find(',') == std::string::npos && !has_blank_edge(a.value),
                       shown(line) + " -> " + shown(a.value));
    // An accepted unquoted answer typed again is the same answer.
    const StringAnswer back = parse_string_answer(a.value);
    SPREDIX_FUZZ_CHECK(back.status == AnswerStatus::Accepted && back.value == a.value,
                       shown(a.value) + " -> " + shown(back.value));
  }
}

}  // namespace
}  // namespace spredix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace spredix::fuzz;
  if (size > 4096) return 0;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  check_integer(line);
  check_real(line);
  check_agreement(line);
  check_string(line);
  return 0;
}
