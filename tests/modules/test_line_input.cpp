// SPDX-License-Identifier: MIT
#include "formats/line_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace spredix {
namespace {

// Checks the three parsers that turn a typed line into an integer, real or string answer together
// with a status. Tables of lines run through one parameterised test per parser, which checks the
// status first and the value just when the line is accepted. Two further tests generate short
// lines: one makes sure the integer and real parsers refuse the same lines, the other feeds
// arbitrary bytes to all three. The constants here shorten the statuses for the tables.
constexpr auto kAccepted = AnswerStatus::Accepted;
constexpr auto kRedo = AnswerStatus::RedoFromStart;
constexpr auto kOverflow = AnswerStatus::Overflow;

// Shows a test line in failure messages with bytes outside 32 to 126 as hex, so that a tab or a
// NUL can be seen.
void print_line(const std::string& line, std::ostream* os) {
  *os << '"';
  for (const char c : line) {
    // Where plain char is signed, 0x89 would be negative and print as ffffff89; through unsigned
    // char it prints as 89. Hex mode sticks to a stream, which is why it is set back to decimal
    // after each byte.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      *os << c;
    } else {
      *os << "\\x" << std::hex << int{byte} << std::dec;
    }
  }
  *os << '"';
}

struct IntegerCase {
  std::string line;
  AnswerStatus status;
  // Defaults to 0 so that rows for refused or overflowing lines can leave it out; it is not
  // compared for them.
  std::int16_t value = 0;
};
// Has to share a namespace with IntegerCase for GoogleTest to find it; the same goes for the two
// other overloads below.
void PrintTo(const IntegerCase& c, std::ostream* os) { print_line(c.line, os); }

class IntegerAnswerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerAnswerTest, Parses) {
  const auto answer = parse_integer_answer(GetParam().line);
  EXPECT_EQ(answer.status, GetParam().status);
  // The tests promise nothing about the value that comes with a refused or overflowing line.
  if (GetParam().status == kAccepted) {
    EXPECT_EQ(answer.value, GetParam().value);
  }
}

// Just off a half: decided on the digits, not on a binary approximation.
INSTANTIATE_TEST_SUITE_P(NearHalves, IntegerAnswerTest,
                         testing::Values(IntegerCase{"2.50000000000000001", kAccepted, 3},
                                         IntegerCase{"0.500000000000000001", kAccepted, 1},
                                         IntegerCase{"2.49999999999999999", kAccepted, 2},
                                         IntegerCase{"32767.49999999999999", kAccepted, 32767},
                                         IntegerCase{"-32768.50000000000001", kOverflow, 0},
                                         IntegerCase{"0.05e1", kAccepted, 0},
                                         IntegerCase{"15e-1", kAccepted, 2},
                                         IntegerCase{"0.0000001", kAccepted, 0},
                                         IntegerCase{"99999e-1", kAccepted, 10000}));

// An empty or blank line is accepted as 0, not sent back. Blanks and tabs around a number are
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Blanks, IntegerAnswerTest,
    testing::Values(IntegerCase{"", kAccepted, 0}, IntegerCase{"   ", kAccepted, 0},
                    IntegerCase{"\t \t", kAccepted, 0}, IntegerCase{"42", kAccepted, 42},
                    IntegerCase{"  42  ", kAccepted, 42}, IntegerCase{"\t-7\t", kAccepted, -7},
                    IntegerCase{"+5", kAccepted, 5}, IntegerCase{"0001", kAccepted, 1},
                    IntegerCase{"-0", kAccepted, 0}));

// Exact halves go to the even neighbour: 6.5 gives 6 and 7.5 gives 8, -2.5 gives -2 and -3.5 gives
// -4. Anything past the half goes to the nearer integer, so 2.5001 gives 3. The exponent counts
// first: 25e-1 is 2.5 and gives 2.
INSTANTIATE_TEST_SUITE_P(
    Rounding, IntegerAnswerTest,
    testing::Values(IntegerCase{"7.6", kAccepted, 8}, IntegerCase{"7.5", kAccepted, 8},
                    IntegerCase{"6.5", kAccepted, 6}, IntegerCase{"-2.5", kAccepted, -2},
                    IntegerCase{"-3.5", kAccepted, -4}, IntegerCase{"0.5", kAccepted, 0},
                    IntegerCase{"1.5", kAccepted, 2}, IntegerCase{"-0.5", kAccepted, 0},
                    IntegerCase{"2.4999", kAccepted, 2}, IntegerCase{"2.5001", kAccepted, 3},
                    IntegerCase{".5", kAccepted, 0}, IntegerCase{"5.", kAccepted, 5},
                    IntegerCase{"-.25", kAccepted, 0}, IntegerCase{"-.75", kAccepted, -1},
                    IntegerCase{"25e-1", kAccepted, 2}));

// The range applies to the rounded value, which makes the two ends differ. 32767.5 goes to the
// even 32768 and overflows, while -32768.5 goes to the even -32768 and fits. An exponent with more
// digits than an integer type holds must still give a result: overflow for 1, but 0 for a zero
// mantissa.
INSTANTIATE_TEST_SUITE_P(
    Limits, IntegerAnswerTest,
    testing::Values(IntegerCase{"32767", kAccepted, 32767},
                    IntegerCase{"32767.4", kAccepted, 32767}, IntegerCase{"32767.5", kOverflow},
                    IntegerCase{"32768", kOverflow}, IntegerCase{"-32768", kAccepted, -32768},
                    IntegerCase{"-32768.5", kAccepted, -32768}, IntegerCase{"-32768.6", kOverflow},
                    IntegerCase{"-32769", kOverflow}, IntegerCase{"65536", kOverflow},
                    IntegerCase{"1e999", kOverflow}, IntegerCase{"-1e999", kOverflow},
                    IntegerCase{"1e99999999999999999999999", kOverflow},
                    IntegerCase{"1e-999", kAccepted, 0},
                    IntegerCase{"0e99999999999999999999999", kAccepted, 0}));

// Both e and d, in either case, start an exponent. In the last two cases the place of the digit
// and the exponent nearly cancel: a 1 in decimal place 501 times 10^501 is 1, and 10^500 times
// 10^-499 is 10. Limiting the exponent before the two are combined would give a wrong answer.
INSTANTIATE_TEST_SUITE_P(
    Exponents, IntegerAnswerTest,
    testing::Values(IntegerCase{"1e4", kAccepted, 10000}, IntegerCase{"1E4", kAccepted, 10000},
                    IntegerCase{"1d4", kAccepted, 10000}, IntegerCase{"1D+4", kAccepted, 10000},
                    IntegerCase{"2e+2", kAccepted, 200}, IntegerCase{"-15e-1", kAccepted, -2},
                    IntegerCase{".5e1", kAccepted, 5},
                    IntegerCase{"1e00000000000000000000000004", kAccepted, 10000},
                    // Leading and trailing zeros far beyond the exponent range.
                    IntegerCase{"0." + std::string(500, '0') + "1e501", kAccepted, 1},
                    IntegerCase{"1" + std::string(500, '0') + "e-499", kAccepted, 10}));

// A line that is no number is refused as a whole, even when it starts with one: "12a" does not
// become 12. Unlike in a string answer, a trailing comma is refused. "\xB1" and "1" are separate
// literals because the 1 would otherwise be taken as a further hex digit, and the explicit length
// 2 keeps the NUL after "1".
INSTANTIATE_TEST_SUITE_P(
    Junk, IntegerAnswerTest,
    testing::Values(IntegerCase{"1 2", kRedo}, IntegerCase{"- 1", kRedo},
                    IntegerCase{"1 e5", kRedo}, IntegerCase{"1,2", kRedo}, IntegerCase{"1,", kRedo},
                    IntegerCase{"12a", kRedo}, IntegerCase{"a", kRedo}, IntegerCase{"+", kRedo},
                    IntegerCase{"-", kRedo}, IntegerCase{".", kRedo}, IntegerCase{"-.", kRedo},
                    IntegerCase{".e1", kRedo}, IntegerCase{"1e", kRedo}, IntegerCase{"1e+", kRedo},
                    IntegerCase{"e5", kRedo}, IntegerCase{"1..2", kRedo},
                    IntegerCase{"1.2.3", kRedo}, IntegerCase{"--1", kRedo},
                    IntegerCase{"+-1", kRedo}, IntegerCase{"1e2.5", kRedo},
                    IntegerCase{"1ee2", kRedo}, IntegerCase{"0x10", kRedo},
                    IntegerCase{"&H10", kRedo}, IntegerCase{"1%", kRedo}, IntegerCase{"inf", kRedo},
                    IntegerCase{"nan", kRedo}, IntegerCase{"\"1\"", kRedo},
                    IntegerCase{"\xB1"
                                "1",
                                kRedo},
                    IntegerCase{"1\xFF", kRedo}, IntegerCase{std::string("1\0", 2), kRedo},
                    IntegerCase{"1\r", kRedo}));

struct RealCase {
  std::string line;
  AnswerStatus status;
  float value = 0;
};
void PrintTo(const RealCase& c, std::ostream* os) { print_line(c.line, os); }

class RealAnswerTest : public testing::TestWithParam<RealCase> {};

TEST_P(RealAnswerTest, Parses) {
  const auto answer = parse_real_answer(GetParam().line);
  EXPECT_EQ(answer.status, GetParam().status);
  if (GetParam().status == kAccepted) {
    // Exact equality, not EXPECT_NEAR: the parser has to give the float nearest to the decimal
    // typed.
    EXPECT_EQ(answer.value, GetParam().value);
  }
}

constexpr float kFloatMax = std::numeric_limits<float>::max();

// 3.4028235e38 lies slightly above the largest float but rounds back to it, while 3.4028236e38 is
// more than half a step beyond and overflows. At the other end there is no error: 1e-50 is smaller
// than the least subnormal float and is accepted as 0.
INSTANTIATE_TEST_SUITE_P(
    RealAnswer, RealAnswerTest,
    testing::Values(RealCase{"", kAccepted, 0.0f}, RealCase{"  ", kAccepted, 0.0f},
                    RealCase{"0.25", kAccepted, 0.25f}, RealCase{"-0.5", kAccepted, -0.5f},
                    RealCase{".001", kAccepted, 0.001f}, RealCase{"10", kAccepted, 10.0f},
                    RealCase{" 2.5 ", kAccepted, 2.5f}, RealCase{"0.1", kAccepted, 0.1f},
                    RealCase{"7.6", kAccepted, 7.6f}, RealCase{"1d2", kAccepted, 100.0f},
                    RealCase{"-1E-2", kAccepted, -0.01f},
                    // Just above a tie between two floats: rounding through double would
                    // land on the tie and go to the even neighbour, 1.
                    RealCase{"1.000000059604644775390626", kAccepted, 1.00000011920928955078125f},
                    RealCase{"3.4028235e38", kAccepted, kFloatMax},
                    RealCase{"3.4028236e38", kOverflow}, RealCase{"1e39", kOverflow},
                    RealCase{"-1e39", kOverflow}, RealCase{"1e999", kOverflow},
                    RealCase{"1e-50", kAccepted, 0.0f}, RealCase{"1,5", kRedo},
                    RealCase{"1.5x", kRedo}, RealCase{"1.5 x", kRedo}));

TEST(RealAnswer, MinusZeroIsANegativeZero) {
  const auto answer = parse_real_answer("-0");
  EXPECT_EQ(answer.status, kAccepted);
  // Passes for either zero, since -0 and 0 compare equal; the sign bit is what tells them apart.
  EXPECT_EQ(answer.value, 0.0f);
  EXPECT_TRUE(std::signbit(answer.value));
}

struct StringCase {
  std::string line;
  AnswerStatus status;
  // Holds raw bytes, so a value may contain a NUL or high bytes.
  std::string value = {};
};
void PrintTo(const StringCase& c, std::ostream* os) { print_line(c.line, os); }

class StringAnswerTest : public testing::TestWithParam<StringCase> {};

TEST_P(StringAnswerTest, Parses) {
  const auto answer = parse_string_answer(GetParam().line);
  EXPECT_EQ(answer.status, GetParam().status);
  if (GetParam().status == kAccepted) {
    EXPECT_EQ(answer.value, GetParam().value);
  }
}

// Blanks and tabs at the ends go, those inside stay. Digits are kept as typed, so "01" and "1.0"
// are not normalised. A quote counts as a delimiter at the start of the answer; in a"b" it is
// ordinary text.
INSTANTIATE_TEST_SUITE_P(
    Plain, StringAnswerTest,
    testing::Values(StringCase{"", kAccepted, ""}, StringCase{"  \t ", kAccepted, ""},
                    StringCase{"1", kAccepted, "1"}, StringCase{"01", kAccepted, "01"},
                    StringCase{"1.0", kAccepted, "1.0"}, StringCase{" 2 ", kAccepted, "2"},
                    StringCase{"\ta b\t", kAccepted, "a b"},
                    StringCase{"a\"b\"", kAccepted, "a\"b\""},
                    StringCase{"Ge\x89n \xFF\x01", kAccepted, "Ge\x89n \xFF\x01"},
                    StringCase{std::string("a\0b", 3), kAccepted, std::string("a\0b", 3)}));

// One comma at the end is dropped, with blanks around it. Anything else after it, a second comma
// included, would be a second answer and sends the line back.
INSTANTIATE_TEST_SUITE_P(Commas, StringAnswerTest,
                         testing::Values(StringCase{"a,", kAccepted, "a"},
                                         StringCase{" a , ", kAccepted, "a"},
                                         StringCase{"a,\t", kAccepted, "a"},
                                         StringCase{",", kAccepted, ""}, StringCase{"a,b", kRedo},
                                         StringCase{"a, b", kRedo}, StringCase{",x", kRedo},
                                         StringCase{"a,,", kRedo}, StringCase{"a,\"b\"", kRedo}));

// Between quotes, commas and outer blanks belong to the value. After the closing quote there may
// be blanks and one comma, nothing more. A doubled quote is no escape: the second one is junk
// after the closing quote. With the quote left open, even the trailing blanks are kept.
INSTANTIATE_TEST_SUITE_P(
    Quotes, StringAnswerTest,
    testing::Values(StringCase{"\"a, b \"", kAccepted, "a, b "},
                    StringCase{"  \" x \"  ", kAccepted, " x "}, StringCase{"\"\"", kAccepted, ""},
                    StringCase{"\"a\",", kAccepted, "a"}, StringCase{"\"a\" , \t", kAccepted, "a"},
                    StringCase{"\"a\"b", kRedo}, StringCase{"\"a\" b", kRedo},
                    StringCase{"\"a\",b", kRedo}, StringCase{"\"a\",,", kRedo},
                    StringCase{"\"a\"\"b\"", kRedo},
                    // Without a closing quote: the rest of the line as typed.
                    StringCase{"\"ab", kAccepted, "ab"},
                    StringCase{" \"a, b  ", kAccepted, "a, b  "}, StringCase{"\"", kAccepted, ""}));

// The integer and real targets share one number grammar; only the range
// differs. Every short line over the characters that matter must agree.
TEST(NumberAnswers, IntegerAndRealAgreeOnWhatIsReadable) {
  const std::string alphabet = "05.-+eD ,x";
  std::vector<std::string> lines = {""};
  // Each round appends each of the 10 characters to the lines made in the round before, so four
  // rounds give 1 + 10 + 100 + 1000 + 10000 = 11111 lines of up to four characters.
  for (std::size_t begin = 0, length = 0; length < 4; ++length) {
    // Taken before the loop because the loop itself grows the vector; reading the size anew each
    // time would never let it finish.
    const std::size_t end = lines.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (const char c : alphabet) lines.push_back(lines[i] + c);
    }
    begin = end;
  }
  for (const auto& line : lines) {
    // The statuses are reduced to refused or not, because the ranges differ: "5e5" overflows the
    // 16-bit integer but is a fine float.
    const bool integer_redo = parse_integer_answer(line).status == kRedo;
    const bool real_redo = parse_real_answer(line).status == kRedo;
    EXPECT_EQ(integer_redo, real_redo) << '"' << line << '"';
  }
}

// Every line of up to two bytes, all byte values included.
TEST(AnyAnswer, ShortLinesOfAnyBytesAreHandled) {
  // -1 stands for no byte, so the loops cover the empty line and the one-byte lines as well, 257 *
  // 257 = 66049 rounds in all.
  for (int a = -1; a < 256; ++a) {
    for (int b = -1; b < 256; ++b) {
      std::string line;
      if (a >= 0) line += static_cast<char>(a);
      if (b >= 0) line += static_cast<char>(b);
      const auto integer = parse_integer_answer(line);
      const auto real = parse_real_answer(line);
      const auto text = parse_string_answer(line);
      // Holds for any status: parsing may drop blanks, quotes or a comma but adds nothing.
      EXPECT_LE(text.value.size(), line.size());
      if (integer.status == kAccepted) {
        // An accepted line may hold digits, signs, a point, exponent letters and blanks. Any other
        // byte means the parser let junk through.
        EXPECT_EQ(line.find_first_not_of("0123456789+-.eEdD \t"), std::string::npos)
            << '"' << line << '"';
        // Two characters reach 99 at most, since an exponent needs at least three, as in 1e2. The
        // 16-bit value is promoted to int before abs, so even -32768 would be handled correctly.
        EXPECT_LE(std::abs(integer.value), 99) << '"' << line << '"';
      }
      if (real.status == kAccepted) {
        EXPECT_LE(std::abs(real.value), 99.0f) << '"' << line << '"';
      }
    }
  }
}

}  // namespace
}  // namespace spredix
