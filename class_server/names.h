// SPDX-License-Identifier: MIT
// The names people type: a student's nickname and a class's name. Any
// script's letters, digits, blanks and punctuation are taken; what could
// turn into markup, move the text's direction or hide in it is refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace spredix::class_server {

inline constexpr std::size_t kLongestNickname = 24;  // code points
inline constexpr std::size_t kLongestClassName = 60;

struct NameCheck {
  std::string name;   // without leading and trailing blanks
  std::string error;  // empty when the name is taken
};

// `what` names the field in the error ("nickname", "name").
NameCheck check_name(std::string_view text, std::size_t longest, std::string_view what);

}  // namespace spredix::class_server
