// SPDX-License-Identifier: MIT
// Templates and free format on arbitrary input: the first byte gives the
// number of values, each value takes five bytes (its kind, then its bits),
// the rest is the template.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "formats/errors.h"
#include "formats/line_input.h"
#include "formats/text_format.h"
#include "support/fuzz_support.h"

namespace spredix::fuzz {
namespace {

// Comparing the char directly makes bytes from 0x80 up, which may be negative as char, simply
// non-digits; the C library's isdigit has undefined behaviour for negative values other than EOF.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The fields come from the program's own scanner; the checks here only
// hold it to the shape of a field, so that the rest of the oracle can rely
// on it: in order, apart, each "#"s with at most one "." between "#"s, as
// long as it can be, and every "#" of the template inside one.
std::vector<TemplateField> checked_fields(std::string_view t) {
  const std::vector<TemplateField> fields = find_template_fields(t);
  const std::string where = " in " + shown(t);
  std::size_t outside = 0;  // where the text after the last field starts
  for (const TemplateField& f : fields) {
    // Two fields that touch would pass this line, but the check at the end of the previous round,
    // that no "#" follows a field, rules them out.
    SPREDIX_FUZZ_CHECK(f.begin >= outside && f.begin < f.end && f.end <= t.size(),
                       "field out of place" + where);
    SPREDIX_FUZZ_CHECK(t.substr(outside, f.begin - outside).find('#') == std::string_view::npos,
                       "a # outside every field" + where);
    const std::string_view text = t.substr(f.begin, f.width());
    const std::size_t point = text.find('.');
    SPREDIX_FUZZ_CHECK(f.has_point == (point != std::string_view::npos),
                       "point not as found" + where);
    // Every character but the one point must be a "#", so comparing the count with the length also
    // rejects any other character inside the field.
    const std::size_t hashes = f.has_point ? text.size() - 1 : text.size();
    SPREDIX_FUZZ_CHECK(
        std::count(text.begin(), text.end(), '#') == static_cast<std::ptrdiff_t>(hashes),
        "not a field: " + shown(text) + where);
    // For "###.##" the point is at 3 and the size is 6, which gives 3 integer positions and 6 - 3
    // - 1 = 2 decimals.
    SPREDIX_FUZZ_CHECK(f.integer_positions == (f.has_point ? point : text.size()) &&
                           f.decimals == (f.has_point ? text.size() - point - 1 : 0) &&
                           f.integer_positions > 0 && (!f.has_point || f.decimals > 0),
                       "wrong positions for " + shown(text) + where);
    const std::string_view after = t.substr(f.end);
    // A field without a point must not be followed by ".#", as it should have taken that in; one
    // that has its point may be. So "#.##.#" is the field "#.##", a plain "." and the field "#",
    // while in "##." the point is ordinary text.
    SPREDIX_FUZZ_CHECK(!after.starts_with('#') && (f.has_point || !after.starts_with(".#")),
                       "field stops short: " + shown(text) + where);
    outside = f.end;
  }
  SPREDIX_FUZZ_CHECK(t.substr(outside).find('#') == std::string_view::npos,
                     "a # outside every field" + where);
  return fields;
}

// An even kind gives an integer. Of the odd ones, kind % 4 == 1 takes the bits as a raw float,
// which reaches NaNs and denormals too, and kind % 4 == 3 picks from the table of special values.
UsingValue read_value(ByteReader& in) {
  const std::uint8_t kind = in.byte();
  if (kind % 2 == 0) return UsingValue::integer(in.value<std::int16_t>());
  const auto bits = in.value<std::uint32_t>();
  static const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   FLT_MAX,
                                   -FLT_MAX,
                                   FLT_MIN,
                                   1e-45f,
                                   -0.0f,
                                   0.5f,
                                   2.5f,
                                   0.05f,
                                   0.95f,
                                   99.995f,
                                   9.995f,
                                   0.005f,
                                   1e7f,
                                   9999999.0f,
                                   32767.5f,
                                   -0.5f,
                                   1e15f,
                                   123456.7f,
                                   0.0001f,
                                   1.0666667f,
                                   32000.0f};
  if (kind % 4 == 1) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return UsingValue::real(f);
  }
  // The same bits choose both entry and scale. With bits = 0x609 = 1545 the entry is 1545 % 24 =
  // 9, which is 2.5, and the scale is 6 % 9 - 4 = 2, so the value is 250.
  const float special = kSpecial[bits % (sizeof kSpecial / sizeof kSpecial[0])];
  // Now and then scaled by a small power of ten, to reach more roundings.
  const int scale = static_cast<int>((bits >> 8) % 9) - 4;
  const double scaled = static_cast<double>(special) * std::pow(10.0, scale);
  // Converting a double beyond the float range to float is undefined behaviour, so a product such
  // as FLT_MAX * 10 falls back to the unscaled entry. Scaling down needs no such guard: the result
  // just becomes a denormal or zero.
  if (!std::isfinite(special) || std::fabs(scaled) > FLT_MAX) return UsingValue::real(special);
  return UsingValue::real(static_cast<float>(scaled));
}

std::string describe(const UsingValue& v) {
  char text[64];
  // Nine significant digits tell any two floats apart, so the value in a failure message can be
  // typed back in exactly.
  std::snprintf(text, sizeof text, "%s %.9g", v.is_integer ? "integer" : "real", v.value);
  return text;
}

// One value alone in one field: the field's text. Written apart from the
// program's formatting code on purpose: this part is the oracle.
void check_field_text(std::string_view field, const TemplateField& f, const UsingValue& v,
                      const std::string& text) {
  const std::string where = shown(field) + " with " + describe(v) + " -> " + shown(text);
  const std::size_t width = f.width();
  std::string_view body = text;
  // A leading % marks a value too wide for its field, and is not counted in the width itself: 123
  // in "##" may give "%123", whose body of 3 is longer than 2. Without the % the text must fill
  // the field exactly, padded with blanks on the left.
  if (!body.empty() && body.front() == '%') {
    body.remove_prefix(1);
    SPREDIX_FUZZ_CHECK(body.size() > width, "a value that fits has no %: " + where);
  } else {
    SPREDIX_FUZZ_CHECK(text.size() == width, "not the field's width: " + where);
    while (!body.empty() && body.front() == ' ') body.remove_prefix(1);
  }
  // [-] digits [. decimals]
  std::size_t i = 0;
  if (i < body.size() && body[i] == '-') ++i;
  const std::size_t int_start = i;
  while (i < body.size() && is_digit(body[i])) ++i;
  const std::string_view int_digits = body.substr(int_start, i - int_start);
  if (f.has_point) {
    SPREDIX_FUZZ_CHECK(i < body.size() && body[i] == '.', "no point: " + where);
    ++i;
    const std::size_t dec_start = i;
    while (i < body.size() && is_digit(body[i])) ++i;
    SPREDIX_FUZZ_CHECK(i - dec_start == f.decimals, "not the field's decimals: " + where);
  } else {
    // Only a field with a point may lack integer digits, as in ".50"; the digits after the point
    // are then counted against f.decimals, which is at least 1.
    SPREDIX_FUZZ_CHECK(!int_digits.empty(), "no digits: " + where);
  }
  SPREDIX_FUZZ_CHECK(i == body.size(), "stray characters: " + where);
  SPREDIX_FUZZ_CHECK(int_digits.size() <= 1 || int_digits.front() != '0', "leading zero: " + where);
  // The 0 before the point stands exactly when there is room for it.
  if (int_digits.empty()) {
    // In "#.##" the text " .50" fails, since its body of 3 leaves one of the 4 positions free for
    // a 0. "-.50" passes, because the sign uses up that position.
    SPREDIX_FUZZ_CHECK(body.size() >= width, "a free position without the 0: " + where);
  }

  // NaN and the infinities have been held to the shape of a number like any other value; there is
  // just no value to compare.
  if (!std::isfinite(v.value)) return;
  const double shown_value = std::strtod(std::string(body).c_str(), nullptr);
  const double unit = std::pow(10.0, -static_cast<double>(f.decimals));
  // Rounding to the field's last place costs up to half a unit. A real may also have been cut to 7
  // significant digits, an error of at most 5e-7 of the value, hence the relative part: 123456.7
  // in "######" may be off by 0.5 + 0.074.
  const double tolerance =
      v.is_integer ? 0.5 * unit + 1e-9 : 0.5 * unit + 6e-7 * std::fabs(v.value) + 1e-30;
  SPREDIX_FUZZ_CHECK(std::fabs(shown_value - v.value) <= tolerance, "wrong value: " + where);
  // An integer needs no rounding, so its decimals must all be zero. Without decimals the tolerance
  // already forces equality, since two different whole numbers are at least 1 apart.
  if (v.is_integer && f.decimals > 0)
    SPREDIX_FUZZ_CHECK(shown_value == v.value, "wrong value: " + where);
}

void check_template(std::string_view tmpl, const std::vector<UsingValue>& values) {
  const std::vector<TemplateField> fields = checked_fields(tmpl);
  std::string out;
  try {
    out = format_using(tmpl, values);
  } catch (const RuntimeError& e) {
    // Together with the check after the catch this works both ways: a template without a field
    // must throw, even when there are no values, and one with a field must not.
    SPREDIX_FUZZ_CHECK(e.kind == ErrorKind::IllegalFunctionCall && fields.empty(),
                       std::string("format_using threw ") + e.what() + " for " + shown(tmpl));
    return;
  }
  SPREDIX_FUZZ_CHECK(!fields.empty(),
                     "no field, yet no error: " + shown(tmpl) + " -> " + shown(out));
  if (out.find('\0') != std::string::npos) {
    SPREDIX_FUZZ_CHECK(tmpl.find('\0') != std::string_view::npos,
                       "a NUL from nowhere: " + shown(out));
  }

  // Each field alone, then the whole template put together from them.
  std::vector<std::string> field_texts;
  // Stops at the shorter of the two lists, so surplus values or surplus fields are left out here.
  for (std::size_t i = 0; i < values.size() && i < fields.size(); ++i) {
    const TemplateField& f = fields[i];
    const std::string_view field = tmpl.substr(f.begin, f.end - f.begin);
    const UsingValue one[] = {values[i]};
    field_texts.push_back(format_using(field, one));
    check_field_text(field, f, values[i], field_texts.back());
  }
  // With more values than fields only the separate field texts are checked, not the whole output.
  if (values.size() > fields.size()) return;
  std::string expected;
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    expected += tmpl.substr(cursor, fields[i].begin - cursor);
    expected += field_texts[i];
    cursor = fields[i].end;
  }
  // Output ends just before the first field that has no value. For "a#b##c" the value 5 alone
  // gives "a5b", and the values 5 and 12 give "a5b12c". With no values at all, only the text
  // before the first field remains.
  const std::size_t stop =
      values.size() < fields.size() ? fields[values.size()].begin : tmpl.size();
  expected += tmpl.substr(cursor, stop - cursor);
  SPREDIX_FUZZ_CHECK(out == expected,
                     shown(tmpl) + " -> " + shown(out) + ", expected " + shown(expected));
}

void check_free_integer(std::int16_t v) {
  const std::string text = format_free(v);
  // The value is widened to int before abs, because 32768 does not fit the 16-bit type. So 7 must
  // give " 7 " and -32768 must give "-32768 ".
  const std::string expected = (v < 0 ? "-" : " ") + std::to_string(std::abs(int{v})) + " ";
  SPREDIX_FUZZ_CHECK(text == expected, std::to_string(v) + " -> " + shown(text));
}

void check_free_real(float v) {
  const std::string text = format_free(v);
  const std::string where = describe(UsingValue::real(v)) + " -> " + shown(text);
  SPREDIX_FUZZ_CHECK(
      text.size() >= 3 && (text.front() == ' ' || text.front() == '-') && text.back() == ' ',
      "no sign position or trailing blank: " + where);
  // NaN and the infinities only have to keep the sign position and the trailing blank.
  if (!std::isfinite(v)) return;
  // Negative zero is not less than 0, so it must be shown with a blank and no minus.
  SPREDIX_FUZZ_CHECK((text.front() == '-') == (v < 0), "wrong sign: " + where);
  const std::string body = text.substr(1, text.size() - 2);
  const std::size_t e = body.find('E');
  const std::string mantissa = body.substr(0, e);
  std::string digits;
  for (char c : mantissa)
    if (is_digit(c)) digits += c;
  const std::size_t point = mantissa.find('.');
  // The digits plus at most one point must account for the whole mantissa, which rejects a second
  // point or any stray character.
  SPREDIX_FUZZ_CHECK(
      !digits.empty() && digits.size() + (point == std::string::npos ? 0 : 1) == mantissa.size(),
      "malformed number: " + where);
  std::string significant = digits;
  // For a plain zero find_first_not_of returns npos; the min turns that into erasing the whole
  // string, leaving no significant digits.
  significant.erase(0, std::min(significant.find_first_not_of('0'), significant.size()));
  SPREDIX_FUZZ_CHECK(significant.size() <= 7, "more than 7 significant digits: " + where);
  if (point != std::string::npos) {
    SPREDIX_FUZZ_CHECK(mantissa.back() != '0' && mantissa.back() != '.',
                       "trailing zero or bare point: " + where);
  }
  if (e == std::string::npos) {
    // Zeros count as well here: ".005" has 0 digits before the point and 3 after it.
    const std::size_t before = point == std::string::npos ? mantissa.size() : point;
    const std::size_t after = point == std::string::npos ? 0 : mantissa.size() - point - 1;
    SPREDIX_FUZZ_CHECK(before <= 7 && after <= 7,
                       "fixed form needing more than 7 digits: " + where);
    SPREDIX_FUZZ_CHECK(mantissa == "0" || mantissa.front() != '0',
                       "a 0 before the point: " + where);
    if (mantissa == "0") SPREDIX_FUZZ_CHECK(v == 0.0f, "0 for a value that is not zero: " + where);
  } else {
    // d.ddddddE+nn, used only when fixed form would need more than 7 digits
    // before or after the point.
    const std::string exponent_text = body.substr(e + 1);
    SPREDIX_FUZZ_CHECK(exponent_text.size() == 3 &&
                           (exponent_text[0] == '+' || exponent_text[0] == '-') &&
                           is_digit(exponent_text[1]) && is_digit(exponent_text[2]),
                       "malformed exponent: " + where);
    SPREDIX_FUZZ_CHECK(point == std::string::npos ? mantissa.size() == 1 : point == 1,
                       "not one digit before the point: " + where);
    SPREDIX_FUZZ_CHECK(mantissa.front() != '0', "leading zero: " + where);
    const int exponent = std::atoi(exponent_text.c_str());
    const int count = static_cast<int>(digits.size());
    // Works out how many digits fixed form would need on each side of the point. 1.5E-07 has 2
    // digits and before = -6, so after = 2 + 6 = 8 and the exponent is justified; 1.5E-06 would
    // need just 7 and must not appear. 1E+07 has before = 8.
    const int before = exponent + 1;
    const int after = before >= 0 ? std::max(0, count - before) : count - before;
    SPREDIX_FUZZ_CHECK(before > 7 || after > 7,
                       "exponent form for a value that fits fixed form: " + where);
  }
  const RealAnswer back = parse_real_answer(text);
  // The parser gets the text with its blanks still on. The absolute 1e-44 is for denormals, whose
  // spacing of about 1.4e-45 is coarser than the relative tolerance allows.
  SPREDIX_FUZZ_CHECK(back.status == AnswerStatus::Accepted &&
                         std::fabs(static_cast<double>(back.value) - static_cast<double>(v)) <=
                             6e-7 * std::fabs(static_cast<double>(v)) + 1e-44,
                     "does not read back: " + where);
}

}  // namespace
}  // namespace spredix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace spredix::fuzz;
  if (size > 4096) return 0;
  ByteReader in(data, size);
  // Zero to four values, so templates meet too few, enough and too many of them. The values have
  // to be read before rest() takes what is left as the template.
  const std::size_t count = in.byte() % 5;
  std::vector<spredix::UsingValue> values;
  for (std::size_t i = 0; i < count; ++i) values.push_back(read_value(in));
  const std::string_view tmpl = in.rest();

  check_template(tmpl, values);
  // The free-format checks do not depend on the template, so they run even when check_template
  // returned early on an error. The casts pick the integer or the real overload of format_free.
  for (const spredix::UsingValue& v : values) {
    if (v.is_integer) {
      check_free_integer(static_cast<std::int16_t>(v.value));
    } else {
      check_free_real(static_cast<float>(v.value));
    }
  }
  return 0;
}
