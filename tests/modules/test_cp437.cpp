// SPDX-License-Identifier: MIT
#include "formats/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace spredix {
namespace {

// Checks the mapping between CP437 bytes and Unicode characters in both directions, and the UTF-8
// encoder and decoder that carry those characters as text. The mapping is one to one for bytes 1
// to 255; byte 0 shows as a space and so comes back as 0x20, which is why the loops start at 1.
// The decoder takes a position by reference and moves it, and the Utf8 tests pin down how far it
// moves on good input, on malformed input and at the end.
TEST(Cp437, EveryByteRoundTripsThroughUnicode) {
  for (int b = 1; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(byte)), byte) << "byte " << b;
  }
  EXPECT_EQ(cp437_to_unicode(0), U' ');
  EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(0)), 0x20);
}

TEST(Cp437, EveryByteRoundTripsThroughUtf8) {
  for (int b = 1; b < 256; ++b) {
    const std::string utf8 = cp437_to_utf8(static_cast<std::uint8_t>(b));
    std::size_t pos = 0;
    const auto c = next_utf8(utf8, pos);
    ASSERT_TRUE(c.has_value()) << "byte " << b;
    // The decoder must have used up the whole string, which shows that the byte became exactly one
    // character.
    EXPECT_EQ(pos, utf8.size());
    EXPECT_EQ(unicode_to_cp437(*c), b);
  }
}

TEST(Cp437, BytesShowDistinctCharacters) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) seen.insert(cp437_to_unicode(static_cast<std::uint8_t>(b)));
  // As many distinct characters as bytes tried means no two bytes share one. Byte 0 is left out
  // since it would repeat the space of 0x20.
  EXPECT_EQ(seen.size(), 255u);
}

TEST(Cp437, KnownCharacters) {
  struct Case {
    std::uint8_t byte;
    char32_t unicode;
  };
  const Case cases[] = {
      {0x01, U'☺'}, {0x0D, U'♪'}, {0x1F, U'▼'}, {0x41, U'A'}, {0x7E, U'~'},
      {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x89, U'ë'}, {0x9E, U'₧'}, {0xAF, U'»'},
      {0xB0, U'░'}, {0xC5, U'┼'}, {0xDB, U'█'}, {0xDF, U'▀'}, {0xE1, U'ß'},
      {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_to_unicode(c.byte), c.unicode) << "byte " << int{c.byte};
    EXPECT_EQ(unicode_to_cp437(c.unicode), c.byte) << "byte " << int{c.byte};
  }
}

TEST(Cp437, EDiaeresisInUtf8) {
  EXPECT_EQ(cp437_to_utf8(0x89), "ë");
  EXPECT_EQ(cp437_string_to_utf8("Ge\x89n A"), "Geën A");
  // The explicit length keeps the NUL in the string; built from the literal alone, it would end
  // after "a".
  EXPECT_EQ(cp437_string_to_utf8(std::string("a\0b", 3)), "a b");
}

TEST(Cp437, CharactersOutsideTheCodePage) {
  // Control characters have no byte here although the bytes of the same value have glyphs: byte
  // 0x7F is the house U+2302, so U+007F itself maps to nothing.
  for (char32_t c : {U'\0', U'\n', U'\r', U'\t', U'\x1F', U'\x7F', U'\x80', U'€', U'Ā',
                     U'\U0001F600', U'\uFFFD'}) {
    EXPECT_FALSE(unicode_to_cp437(c).has_value()) << "U+" << std::hex << std::uint32_t{c};
  }
}

TEST(Cp437, AppendUtf8Lengths) {
  struct Case {
    char32_t c;
    std::string utf8;
  };
  // One case for each encoded length from 1 to 4 bytes. Values that are not characters come out as
  // U+FFFD, which is EF BF BD.
  const Case cases[] = {
      {U'A', "A"},
      {U'\u00E9', "\xC3\xA9"},
      {U'\u2591', "\xE2\x96\x91"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
      {char32_t{0xD800}, "\xEF\xBF\xBD"},    // a surrogate is not a character
      {char32_t{0x110000}, "\xEF\xBF\xBD"},  // beyond Unicode
  };
  for (const auto& c : cases) {
    std::string out;
    append_utf8(out, c.c);
    EXPECT_EQ(out, c.utf8);
  }
}

TEST(Utf8, DecodesValidSequences) {
  const std::string text = "a\xC3\xA9\xE2\x96\x91\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF";
  std::vector<char32_t> decoded;
  std::size_t pos = 0;
  // Ends because each decoded character moves pos forward; a failure leaves the test through the
  // ASSERT.
  while (pos < text.size()) {
    const auto c = next_utf8(text, pos);
    ASSERT_TRUE(c.has_value());
    decoded.push_back(*c);
  }
  EXPECT_EQ(decoded, (std::vector<char32_t>{U'a', U'é', U'░', U'\U0001F600', U'\U0010FFFF'}));
}

TEST(Utf8, RejectsMalformedSequencesOneByteAtATime) {
  const std::string cases[] = {
      "\x80",              // a continuation byte alone
      "\xBF",              //
      "\xC0\x80",          // overlong NUL
      "\xC1\xBF",          // overlong 0x7F
      "\xE0\x80\xAF",      // overlong '/'
      "\xE0\x9F\xBF",      // overlong U+07FF
      "\xF0\x8F\xBF\xBF",  // overlong U+FFFF
      "\xED\xA0\x80",      // surrogate U+D800
      "\xED\xBF\xBF",      // surrogate U+DFFF
      "\xF4\x90\x80\x80",  // U+110000
      "\xF5\x80\x80\x80",  // lead byte beyond Unicode
      "\xFF",              //
      "\xC3",              // truncated at the end
      "\xE2\x96",          //
      "\xC3\x41",          // continuation missing
      "\xE2\x96\x41",      //
  };
  for (const auto& text : cases) {
    std::size_t pos = 0;
    EXPECT_FALSE(next_utf8(text, pos).has_value()) << testing::PrintToString(text);
    // A single byte is skipped however long the broken sequence is, so a caller can go on from the
    // next byte without losing a valid character.
    EXPECT_EQ(pos, 1u) << testing::PrintToString(text);
  }
}

TEST(Utf8, RecoversAfterAnError) {
  // 0xC3 asks for a continuation byte and 0x41 is none. The "A" must not be swallowed along with
  // the broken lead byte.
  const std::string text = "\xC3\x41";
  std::size_t pos = 0;
  EXPECT_FALSE(next_utf8(text, pos).has_value());
  EXPECT_EQ(next_utf8(text, pos), U'A');
  EXPECT_EQ(pos, 2u);
}

TEST(Utf8, AtTheEndGivesNothing) {
  std::size_t pos = 3;
  EXPECT_FALSE(next_utf8("abc", pos).has_value());
  // An unmoved position tells the end of the text from malformed input, which moves it by one.
  EXPECT_EQ(pos, 3u);
}

}  // namespace
}  // namespace spredix
