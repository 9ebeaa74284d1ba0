// SPDX-License-Identifier: MIT
#include "formats/line_input.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>

#include "formats/ascii.h"

namespace spredix {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_exponent_mark(char c) { return c == 'e' || c == 'E' || c == 'd' || c == 'D'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool all_blank(std::string_view text) { return std::all_of(text.begin(), text.end(), is_blank); }

// A decimal number as typed: (-1)^negative * digits * 10^exponent, where
// digits has neither leading nor trailing zeros and is empty for zero.
struct Decimal {
  bool negative = false;
  std::string digits;
  long long exponent = 0;
};

// Far beyond any exponent a finite float or double can use, yet small enough
// that adding the length of any line cannot overflow.
constexpr long long kExponentLimit = 1'000'000'000'000;

class DecimalReader {
 public:
  explicit DecimalReader(std::string_view text) : text_(text) {}

  std::optional<Decimal> read() {
    read_sign();
    const bool whole_digits = read_mantissa_digits(false);
    bool fraction_digits = false;
    if (accept('.')) fraction_digits = read_mantissa_digits(true);
    if (!whole_digits && !fraction_digits) return std::nullopt;
    if (pos_ < text_.size() && is_exponent_mark(text_[pos_])) {
      ++pos_;
      if (!read_exponent()) return std::nullopt;
    }
    if (pos_ != text_.size()) return std::nullopt;
    drop_trailing_zeros();
    return number_;
  }

 private:
  bool accept(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  void read_sign() {
    if (accept('-')) {
      number_.negative = true;
    } else {
      accept('+');
    }
  }

  // Returns whether at least one digit was read.
  bool read_mantissa_digits(bool after_point) {
    const std::size_t start = pos_;
    for (; pos_ < text_.size() && ascii::is_digit(text_[pos_]); ++pos_) {
      if (after_point) --number_.exponent;
      if (number_.digits.empty() && text_[pos_] == '0') continue;
      number_.digits.push_back(text_[pos_]);
    }
    return pos_ != start;
  }

  bool read_exponent() {
    bool negative = false;
    if (accept('-')) {
      negative = true;
    } else {
      accept('+');
    }
    const std::size_t start = pos_;
    long long value = 0;
    for (; pos_ < text_.size() && ascii::is_digit(text_[pos_]); ++pos_) {
      value = std::min(value * 10 + (text_[pos_] - '0'), kExponentLimit);
    }
    number_.exponent += negative ? -value : value;
    return pos_ != start;
  }

  void drop_trailing_zeros() {
    const std::size_t kept = number_.digits.find_last_not_of('0');
    const std::size_t size = kept == std::string::npos ? 0 : kept + 1;
    number_.exponent += static_cast<long long>(number_.digits.size() - size);
    number_.digits.resize(size);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  Decimal number_;
};

// Powers of ten beyond these are far outside the range of any target type, so
// they are decided here instead of being handed to the conversion.
constexpr long long kSurelyTooBig = 400;
constexpr long long kSurelyTooSmall = -400;

// The number correctly rounded to T; nullopt if it is too big for T. A number
// too small for T becomes zero of its sign.
template <typename T>
std::optional<T> to_binary(const Decimal& number) {
  const T zero = number.negative ? -T{0} : T{0};
  if (number.digits.empty()) return zero;
  const long long leading_power =
      number.exponent + static_cast<long long>(number.digits.size()) - 1;
  if (leading_power > kSurelyTooBig) return std::nullopt;
  if (leading_power < kSurelyTooSmall) return zero;

  std::string text = number.negative ? "-" : "";
  text += number.digits;
  text += 'e';
  text += std::to_string(number.exponent);
  T value{};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    if (leading_power >= 0) return std::nullopt;
    return zero;
  }
  return value;
}

// The nearest integer to the decimal number, an exact half going to the
// even neighbour, decided on the digits as typed (a conversion to binary
// first could move a value just off a half onto it). nullopt when the
// magnitude is 10^6 or more, far outside 16 bits.
std::optional<long long> round_half_even(const Decimal& number) {
  if (number.digits.empty()) return 0;
  const auto length = static_cast<long long>(number.digits.size());
  if (number.exponent + length > 6) return std::nullopt;
  const long long whole_length = length + number.exponent;  // digits before the point
  long long magnitude = 0;
  for (long long i = 0; i < std::min(whole_length, length); ++i) {
    magnitude = magnitude * 10 + (number.digits[static_cast<std::size_t>(i)] - '0');
  }
  for (long long i = length; i < whole_length; ++i) magnitude *= 10;
  if (whole_length < length) {
    // The fraction starts with -whole_length zeros when the point lies
    // before the first digit; digits has no trailing zeros.
    const long long first = whole_length < 0 ? -1 : whole_length;
    const char first_fraction_digit =
        first < 0 ? '0' : number.digits[static_cast<std::size_t>(first)];
    const bool more_digits = first >= 0 && first + 1 < length;
    const bool above_half =
        first_fraction_digit > '5' || (first_fraction_digit == '5' && more_digits);
    const bool exact_half = first_fraction_digit == '5' && !more_digits;
    if (above_half || (exact_half && magnitude % 2 == 1)) ++magnitude;
  }
  return number.negative ? -magnitude : magnitude;
}

}  // namespace

IntegerAnswer parse_integer_answer(std::string_view line) {
  const std::string_view text = trim_blanks(line);
  if (text.empty()) return {};
  const auto number = DecimalReader(text).read();
  if (!number) return {AnswerStatus::RedoFromStart, 0};
  const std::optional<long long> rounded = round_half_even(*number);
  if (!rounded || *rounded < -32768 || *rounded > 32767) return {AnswerStatus::Overflow, 0};
  return {AnswerStatus::Accepted, static_cast<std::int16_t>(*rounded)};
}

RealAnswer parse_real_answer(std::string_view line) {
  const std::string_view text = trim_blanks(line);
  if (text.empty()) return {};
  const auto number = DecimalReader(text).read();
  if (!number) return {AnswerStatus::RedoFromStart, 0};
  const auto value = to_binary<float>(*number);
  if (!value) return {AnswerStatus::Overflow, 0};
  return {AnswerStatus::Accepted, *value};
}

StringAnswer parse_string_answer(std::string_view line) {
  const std::string_view text = trim_blanks(line);
  if (!text.empty() && text.front() == '"') {
    // Quoted: taken literally. Without a closing quote, the rest of the line
    // as typed, trailing blanks included.
    const std::string_view after_blanks = line.substr(line.find('"') + 1);
    const std::size_t close = after_blanks.find('"');
    if (close == std::string_view::npos) return {AnswerStatus::Accepted, std::string(after_blanks)};
    const std::string_view rest = trim_blanks(after_blanks.substr(close + 1));
    if (!rest.empty() && (rest.front() != ',' || !all_blank(rest.substr(1)))) {
      return {AnswerStatus::RedoFromStart, {}};
    }
    return {AnswerStatus::Accepted, std::string(after_blanks.substr(0, close))};
  }
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return {AnswerStatus::Accepted, std::string(text)};
  if (!all_blank(text.substr(comma + 1))) return {AnswerStatus::RedoFromStart, {}};
  return {AnswerStatus::Accepted, std::string(trim_blanks(text.substr(0, comma)))};
}

}  // namespace spredix
