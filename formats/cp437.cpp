// SPDX-License-Identifier: MIT
#include "formats/cp437.h"

#include <iterator>

namespace spredix {

namespace {

// What each byte shows, 16 bytes per line. Byte 0 shows as a blank and byte
// 0xFF is the non-breaking space. tools/make_font.py reads this table too:
// keep it a row of U"..." literals.
// Sixteen characters a line, by hand:
// clang-format off
constexpr char32_t kTableText[] =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"   // 0x00
    U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼"   // 0x10
    U" !\"#$%&'()*+,-./"  // 0x20
    U"0123456789:;<=>?"   // 0x30
    U"@ABCDEFGHIJKLMNO"   // 0x40
    U"PQRSTUVWXYZ[\\]^_"  // 0x50
    U"`abcdefghijklmno"   // 0x60
    U"pqrstuvwxyz{|}~⌂"   // 0x70
    U"ÇüéâäàåçêëèïîìÄÅ"   // 0x80
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"   // 0x90
    U"áíóúñÑªº¿⌐¬½¼¡«»"   // 0xA0
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"   // 0xB0
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"   // 0xC0
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"   // 0xD0
    U"αßΓπΣσµτΦΘΩδ∞φε∩"   // 0xE0
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";  // 0xF0
// clang-format on

static_assert(std::size(kTableText) == 257, "one character per byte");

constexpr bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The number of bytes of a sequence led by b and the payload bits of b;
// 0 for a byte that cannot lead a sequence.
int sequence_length(unsigned char b, char32_t& bits) {
  if (b < 0x80) {
    bits = b;
    return 1;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    bits = b & 0x1Fu;
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    bits = b & 0x0Fu;
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    bits = b & 0x07u;
    return 4;
  }
  return 0;
}

// The byte in [first, last) that shows c.
std::optional<std::uint8_t> find_byte(char32_t c, int first, int last) {
  for (int b = first; b < last; ++b) {
    if (kTableText[b] == c) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

// The smallest character each sequence length may carry (no overlong forms).
constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};

}  // namespace

char32_t cp437_to_unicode(std::uint8_t b) { return kTableText[b]; }

std::string cp437_to_utf8(std::uint8_t b) {
  std::string out;
  append_utf8(out, cp437_to_unicode(b));
  return out;
}

std::string cp437_string_to_utf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(c)));
  return out;
}

std::optional<std::uint8_t> unicode_to_cp437(char32_t c) {
  if (c < 0x20) return std::nullopt;
  if (c < 0x7F) return static_cast<std::uint8_t>(c);
  if (auto b = find_byte(c, 0x01, 0x20)) return b;
  return find_byte(c, 0x7F, 0x100);
}

std::optional<char32_t> next_utf8(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  char32_t c = 0;
  const int length = sequence_length(static_cast<unsigned char>(text[pos]), c);
  if (length == 0 || text.size() - pos < static_cast<std::size_t>(length)) {
    ++pos;
    return std::nullopt;
  }
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]);
    if ((next & 0xC0u) != 0x80u) {
      ++pos;
      return std::nullopt;
    }
    c = (c << 6) | (next & 0x3Fu);
  }
  if (c < kMinimum[length] || c > 0x10FFFF || is_surrogate(c)) {
    ++pos;
    return std::nullopt;
  }
  pos += static_cast<std::size_t>(length);
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || is_surrogate(c)) c = 0xFFFD;
  auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

std::string printable_excerpt(std::string_view token, std::size_t max_bytes) {
  const std::string_view head = token.substr(0, max_bytes);
  std::string out;
  std::size_t pos = 0;
  while (pos < head.size()) {
    const std::optional<char32_t> c = next_utf8(head, pos);
    const bool printable = c && *c >= 0x20 && !(*c >= 0x7F && *c < 0xA0);
    if (printable) {
      append_utf8(out, *c);
    } else {
      out += '?';
    }
  }
  if (token.size() > max_bytes) out += "...";
  return out;
}

}  // namespace spredix
