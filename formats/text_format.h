// SPDX-License-Identifier: MIT
// Free-format numbers and print-using templates: pure text functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace spredix {

// One value for a template: a 16-bit integer or a single-precision real.
struct UsingValue {
  double value = 0;
  bool is_integer = true;
  static UsingValue integer(std::int16_t v) { return {static_cast<double>(v), true}; }
  static UsingValue real(float v) { return {static_cast<double>(v), false}; }
};

// Sign position (blank or "-"), the digits, one trailing blank.
std::string format_free(std::int16_t value);
// At most 7 significant digits rounded half up, no leading 0, trailing zeros
// and a bare point dropped; d.ddddddE+nn when more than 7 digits would be
// needed before or after the point.
std::string format_free(float value);

// One field of a template: a run of "#", optionally "." and more "#".
struct TemplateField {
  std::size_t begin = 0;  // where it starts in the template
  std::size_t end = 0;    // one past its last character
  std::size_t integer_positions = 0;
  std::size_t decimals = 0;
  bool has_point = false;
  std::size_t width() const { return end - begin; }
};

// The fields of a template, left to right.
std::vector<TemplateField> find_template_fields(std::string_view tmpl);

// The text of a template filled with values. Throws RuntimeError
// (IllegalFunctionCall) for a template without a field.
std::string format_using(std::string_view tmpl, std::span<const UsingValue> values);

}  // namespace spredix
