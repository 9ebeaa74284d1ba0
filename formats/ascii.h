// SPDX-License-Identifier: MIT
// The ASCII codes and character classes that several formats read.
#pragma once

#include <cstdint>

namespace spredix::ascii {

inline constexpr std::uint8_t kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27;

// Lower-case hexadecimal digits, by value.
inline constexpr char kHexDigits[] = "0123456789abcdef";

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace spredix::ascii
