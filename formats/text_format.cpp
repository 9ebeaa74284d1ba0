// SPDX-License-Identifier: MIT
#include "formats/text_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "formats/errors.h"

namespace spredix {
namespace {

constexpr int kSignificantDigits = 7;

// A real rounded to 7 significant digits: value = d.dddddd x 10^exponent.
// digits is empty for zero; otherwise it holds exactly 7 digits.
struct SevenDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// Adds one unit in the last place of a digit string; returns true when the
// carry runs out of the front ("999" becomes "000").
bool increment_digits(std::string& digits) {
  // Walks from the last digit: each 9 turns to 0 and carries left, and the first other digit takes
  // the unit, so "1299" becomes "1300".
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return false;
    }
    *it = '0';
  }
  // An empty string also ends here, which round_to_decimals relies on to turn .5 into 1.
  return true;
}

SevenDigits seven_digits(float value) {
  // Non-finite values do not arise in the program; show them as the
  // largest or the zero real instead of failing.
  if (std::isnan(value)) value = 0.0f;
  if (std::isinf(value)) value = std::copysign(std::numeric_limits<float>::max(), value);
  SevenDigits result;
  // Zero of either sign leaves digits empty and negative false, so -0 prints without a minus.
  if (value == 0.0f) return result;
  // Enough digits to hold a float's binary value exactly, so that the
  // half-up decision below sees the true value and not a rounded one.
  char buffer[200];
  // The longest result has 127 characters (sign, digit, point, 120 decimals, exponent such as
  // e-45), so it fits the buffer.
  const auto conversion =
      std::to_chars(std::begin(buffer), std::end(buffer), static_cast<double>(value),
                    std::chars_format::scientific, 120);
  const std::string text(std::begin(buffer), conversion.ptr);
  const std::size_t e_pos = text.find('e');
  std::string mantissa;
  for (char c : text.substr(0, e_pos)) {
    if (c == '-')
      result.negative = true;
    else if (c != '.')
      mantissa += c;
  }
  result.exponent = std::atoi(text.c_str() + e_pos + 1);
  result.digits = mantissa.substr(0, kSignificantDigits);
  // mantissa holds 121 digits, so the eighth exists. A carry out of 9999999 leaves 0000000, which
  // is rewritten as 1000000 with the exponent one higher to keep the first digit nonzero.
  if (mantissa[kSignificantDigits] >= '5' && increment_digits(result.digits)) {
    result.digits = "1000000";
    ++result.exponent;
  }
  return result;
}

// Needs a nonzero digit to keep at least one character; seven_digits provides it as the first
// digit, which lets exponent_form read significant[0].
std::string without_trailing_zeros(std::string digits) {
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

std::string two_digit_exponent(int exponent) {
  const int magnitude = std::abs(exponent);
  std::string text = exponent < 0 ? "E-" : "E+";
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

std::string exponent_form(const SevenDigits& number) {
  const std::string significant = without_trailing_zeros(number.digits);
  std::string text(1, significant[0]);
  if (significant.size() > 1) {
    text += '.';
    text.append(significant, 1);
  }
  text += two_digit_exponent(number.exponent);
  return text;
}

// The number without sign in fixed or exponent form.
std::string free_real_text(const SevenDigits& number) {
  if (number.digits.empty()) return "0";
  const std::string significant = without_trailing_zeros(number.digits);
  const int count = static_cast<int>(significant.size());
  // Either count can be negative: 0.0015 has significant digits 15 and exponent -3, giving
  // before_point -2 and after_point 4; 1500 gives 4 and -2.
  const int before_point = number.exponent + 1;
  const int after_point = count - before_point;
  // Seven places still fit: 1e-7 prints as ".0000001" and 1234567 in full, while 1e7 needs eight
  // digits and becomes "1E+07".
  if (before_point > kSignificantDigits || after_point > kSignificantDigits) {
    return exponent_form(number);
  }
  if (before_point <= 0) {
    std::string text = ".";
    text.append(static_cast<std::size_t>(-before_point), '0');
    text += significant;
    return text;
  }
  const auto split = static_cast<std::size_t>(std::min(before_point, count));
  std::string text = significant.substr(0, split);
  // Restores zeros stripped from a whole number: 1500 has split 2 and before_point 4, so "15"
  // gains "00".
  text.append(static_cast<std::size_t>(before_point) - split, '0');
  if (after_point > 0) {
    text += '.';
    text.append(significant, split);
  }
  return text;
}

// ---- templates ----

}  // namespace

std::vector<TemplateField> find_template_fields(std::string_view tmpl) {
  std::vector<TemplateField> fields;
  std::size_t i = 0;
  while (i < tmpl.size()) {
    if (tmpl[i] != '#') {
      ++i;
      continue;
    }
    TemplateField field;
    field.begin = i;
    while (i < tmpl.size() && tmpl[i] == '#') ++i;
    field.integer_positions = i - field.begin;
    // A point joins the field only if a # follows; in "##." it stays literal text, as does the
    // point in front of ".##".
    if (i + 1 < tmpl.size() && tmpl[i] == '.' && tmpl[i + 1] == '#') {
      field.has_point = true;
      ++i;
      const std::size_t first_decimal = i;
      while (i < tmpl.size() && tmpl[i] == '#') ++i;
      field.decimals = i - first_decimal;
    }
    field.end = i;
    fields.push_back(field);
  }
  return fields;
}

namespace {

// A value as decimal text: integer digits without leading zeros (empty for
// an integer part of 0) and any number of fraction digits.
struct FixedDecimal {
  bool negative = false;
  std::string integer_digits;
  std::string fraction_digits;
};

FixedDecimal fixed_from_integer(double value) {
  const long long whole = std::llround(value);
  FixedDecimal result;
  result.negative = whole < 0;
  if (whole != 0) result.integer_digits = std::to_string(whole < 0 ? -whole : whole);
  return result;
}

FixedDecimal fixed_from_real(float value) {
  // Reals are rounded to seven digits before the template rounds them again, so 2.4999998 becomes
  // 2.500000 and then 3 in a "#" field.
  const SevenDigits number = seven_digits(value);
  FixedDecimal result;
  result.negative = number.negative;
  if (number.digits.empty()) return result;
  if (number.exponent < 0) {
    result.fraction_digits =
        std::string(static_cast<std::size_t>(-number.exponent - 1), '0') + number.digits;
    return result;
  }
  const auto before_point = static_cast<std::size_t>(number.exponent) + 1;
  std::string digits = number.digits;
  if (digits.size() < before_point) digits.append(before_point - digits.size(), '0');
  result.integer_digits = digits.substr(0, before_point);
  result.fraction_digits = digits.substr(before_point);
  return result;
}

// Rounds half up to the given number of fraction digits (padding with zeros).
void round_to_decimals(FixedDecimal& number, std::size_t decimals) {
  std::string& fraction = number.fraction_digits;
  // Decided before resize, which discards the deciding digit.
  const bool round_up = fraction.size() > decimals && fraction[decimals] >= '5';
  fraction.resize(decimals, '0');
  if (!round_up) return;
  // Joining both parts lets a carry cross the point: 9.96 to one decimal makes "99", then "00",
  // then "100", split again into 10 and 0.
  std::string all = number.integer_digits + fraction;
  if (increment_digits(all)) all = "1" + all;
  number.integer_digits = all.substr(0, all.size() - decimals);
  number.fraction_digits = all.substr(all.size() - decimals);
}

std::string format_field(const TemplateField& field, const UsingValue& value) {
  FixedDecimal number = value.is_integer ? fixed_from_integer(value.value)
                                         : fixed_from_real(static_cast<float>(value.value));
  round_to_decimals(number, field.decimals);
  std::string text = number.negative ? "-" : "";
  text += number.integer_digits;
  if (field.has_point) {
    text += '.';
    text += number.fraction_digits;
  }
  const bool integer_part_is_zero = number.integer_digits.empty();
  // Without a point a zero must show a digit; with one, the 0 appears only if it fits: in "#.##",
  // 0.5 gives "0.50" but -0.5 gives "-.50".
  if (integer_part_is_zero && (!field.has_point || text.size() < field.width())) {
    text.insert(text.begin() + (number.negative ? 1 : 0), '0');
  }
  // Too wide a number is printed whole behind a %, overrunning its field: 123 in "##" gives
  // "%123".
  if (text.size() > field.width()) return "%" + text;
  return std::string(field.width() - text.size(), ' ') + text;
}

}  // namespace

std::string format_free(std::int16_t value) {
  const std::string sign = value < 0 ? "-" : " ";
  // int holds 32768, the magnitude of -32768, which std::int16_t cannot.
  const int magnitude = value < 0 ? -int{value} : int{value};
  return sign + std::to_string(magnitude) + " ";
}

std::string format_free(float value) {
  const SevenDigits number = seven_digits(value);
  std::string text = number.negative ? "-" : " ";
  text += free_real_text(number);
  text += ' ';
  return text;
}

std::string format_using(std::string_view tmpl, std::span<const UsingValue> values) {
  const std::vector<TemplateField> fields = find_template_fields(tmpl);
  if (fields.empty()) throw RuntimeError(ErrorKind::IllegalFunctionCall);
  std::string out;
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const TemplateField& field = fields[i % fields.size()];
    // More values than fields start the template over, after the text behind the last field is
    // written out.
    if (i > 0 && i % fields.size() == 0) {
      out += tmpl.substr(cursor);
      cursor = 0;
    }
    out += tmpl.substr(cursor, field.begin - cursor);
    out += format_field(field, values[i]);
    cursor = field.end;
  }
  const std::size_t next = values.size() % fields.size();
  // The output stops before the first unused field: "A# B#C" with 1, 2, 3 gives "A1 B2CA3 B". A
  // completed round runs to the template's end, and no values at all yield just the text before
  // the first field.
  const std::size_t stop = (next == 0 && !values.empty()) ? tmpl.size() : fields[next].begin;
  out += tmpl.substr(cursor, stop - cursor);
  return out;
}

}  // namespace spredix
