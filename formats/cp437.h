// SPDX-License-Identifier: MIT
// Code page 437: the character set of the text layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spredix {

// The Unicode character that code page 437 shows for byte b (control bytes
// 1-31 and 127 as their graphic symbols, 0 as a blank).
char32_t cp437_to_unicode(std::uint8_t b);
std::string cp437_to_utf8(std::uint8_t b);
std::string cp437_string_to_utf8(std::string_view cp437);
// The byte for a Unicode character, if code page 437 has it.
std::optional<std::uint8_t> unicode_to_cp437(char32_t c);
// Decodes the next UTF-8 character of text at pos (advancing pos); nullopt
// on a malformed sequence (pos then advances by one byte).
std::optional<char32_t> next_utf8(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

// Text from outside (an option, a key script) as an error message may
// quote it on one line: at most max_bytes bytes of it, then "..." if
// it was longer; control characters (C0, DEL, C1) and broken UTF-8 show as
// "?", so nothing in the message can steer a terminal.
std::string printable_excerpt(std::string_view text, std::size_t max_bytes);

}  // namespace spredix
