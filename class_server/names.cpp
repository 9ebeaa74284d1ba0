// SPDX-License-Identifier: MIT
#include "class_server/names.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace spredix::class_server {

namespace {

// One code point from valid, shortest-form UTF-8, or nothing.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  int extra = 0;
  char32_t value = 0;
  char32_t lowest = 0;
  if (first < 0x80) {
    ++at;
    return first;
  } else if ((first & 0xE0) == 0xC0) {
    extra = 1, value = first & 0x1F, lowest = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    extra = 2, value = first & 0x0F, lowest = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    extra = 3, value = first & 0x07, lowest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const unsigned char next = byte(at + static_cast<std::size_t>(i));
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return std::nullopt;
  at += static_cast<std::size_t>(extra) + 1;
  return value;
}

bool is_markup(char32_t c) {
  return c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == '`';
}

// Controls, the C1 block, and the invisible format characters that change
// the direction of the text or hide in it (zero-width ones, line and
// paragraph separators, the byte-order mark, interlinear annotations).
bool is_control_or_format(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
         (c >= 0xFFF9 && c <= 0xFFFB) || c == 0x061C || c == 0x180E;
}

// Private use, noncharacters and the tag characters carry nothing a
// reader sees.
bool is_invisible_or_private(char32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000 || (c >= 0xFDD0 && c <= 0xFDEF) ||
         (c & 0xFFFE) == 0xFFFE || (c >= 0xE0000 && c <= 0xE007F);
}

bool is_blank(char32_t c) { return c == ' ' || c == 0xA0 || c == 0x3000; }

}  // namespace

NameCheck check_name(std::string_view text, std::size_t longest, std::string_view what) {
  const std::string field(what);
  // Long input is refused before it is read through.
  if (text.size() > longest * 4)
    return {{}, field + " over " + std::to_string(longest) + " characters"};
  std::vector<char32_t> points;
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size();) {
    starts.push_back(at);
    const std::optional<char32_t> c = next_code_point(text, at);
    if (!c) return {{}, field + " is not valid UTF-8"};
    if (is_markup(*c)) return {{}, field + " holds one of < > & \" ' ` (markup is not taken)"};
    if (is_control_or_format(*c)) return {{}, field + " holds a control or direction character"};
    if (is_invisible_or_private(*c)) return {{}, field + " holds an invisible character"};
    points.push_back(*c);
  }
  std::size_t first = 0, last = points.size();
  while (first < last && is_blank(points[first])) ++first;
  while (last > first && is_blank(points[last - 1])) --last;
  if (first == last) return {{}, field + " is empty"};
  if (last - first > longest)
    return {{}, field + " over " + std::to_string(longest) + " characters"};
  const std::size_t end = last < points.size() ? starts[last] : text.size();
  return {std::string(text.substr(starts[first], end - starts[first])), {}};
}

}  // namespace spredix::class_server
