// SPDX-License-Identifier: MIT
#include "texts/texts.h"

namespace spredix {

std::string fill_in(std::string_view pattern, std::initializer_list<std::string> values) {
  std::string out;
  const std::string* value = values.begin();
  for (std::size_t at = 0; at < pattern.size();) {
    const std::size_t mark = pattern.find("{}", at);
    if (mark == std::string_view::npos || value == values.end()) {
      out += pattern.substr(at);
      break;
    }
    out += pattern.substr(at, mark - at);
    out += *value++;
    at = mark + 2;
  }
  return out;
}

}  // namespace spredix
