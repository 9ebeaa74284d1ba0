// SPDX-License-Identifier: MIT
#include "formats/text_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "formats/errors.h"

namespace spredix {
namespace {

// An integer and its whole expected text, blanks included.
struct IntCase {
  std::int16_t value;
  const char* expected;
};

// A number that is not negative has a blank where the minus would stand, and a blank follows every
// number. The case -32768 matters because its magnitude, 32768, does not fit in 16 bits.
TEST(FormatFreeInteger, SignDigitsAndTrailingBlank) {
  const std::vector<IntCase> cases = {
      {0, " 0 "},       {5, " 5 "},         {-12, "-12 "},
      {2600, " 2600 "}, {32767, " 32767 "}, {-32768, "-32768 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_free(c.value), c.expected) << c.value;
  }
}

struct RealCase {
  float value;
  const char* expected;
};

// Fixed form leaves out the zero before the point and any zeros at the end of a fraction, and
// minus zero loses its sign. Up to seven digits may stand on either side of the point, so 1234567
// and .0000001 are both still written this way.
TEST(FormatFreeReal, FixedForm) {
  const std::vector<RealCase> cases = {
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {5.0f, " 5 "},
      {100.0f, " 100 "},
      {2600.0f, " 2600 "},
      {0.25f, " .25 "},
      {0.1f, " .1 "},
      {-0.5f, "-.5 "},
      {-1.5f, "-1.5 "},
      {0.001f, " .001 "},
      {1234567.0f, " 1234567 "},
      {0.1234567f, " .1234567 "},
      {0.0000012f, " .0000012 "},
      {0.0000001f, " .0000001 "},
      {123.4567f, " 123.4567 "},
      {12.30705f, " 12.30705 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_free(c.value), c.expected) << c.value;
  }
}

TEST(FormatFreeReal, RoundsHalfUpAtSeventhSignificantDigit) {
  const std::vector<RealCase> cases = {
      {1.0666667f, " 1.066667 "},
      {1.0f / 3.0f, " .3333333 "},
      {2.0f / 3.0f, " .6666667 "},
      {-2.0f / 3.0f, "-.6666667 "},
      // Exactly halfway in binary: goes up.
      {1234567.5f, " 1234568 "},
      {-1234567.5f, "-1234568 "},
      {0.3f, " .3 "},        // binary value just below .3
      {12.3f, " 12.3 "},     // binary value just above 12.3
      {9.9999999f, " 10 "},  // carry into a new digit
      {32000.0f / 2600.0f, " 12.30769 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_free(c.value), c.expected) << c.value;
  }
}

// The exponent form takes over when the rounded digits need more than seven positions before or
// after the point. So .0000012, with seven, stays fixed, while 0.00000015 needs eight and becomes
// 1.5E-07. The exponent has a sign and at least two digits.
TEST(FormatFreeReal, ExponentForm) {
  const std::vector<RealCase> cases = {
      {1e8f, " 1E+08 "},
      {12345678.0f, " 1.234568E+07 "},
      {-12345678.0f, "-1.234568E+07 "},
      {9999999.5f, " 1E+07 "},          // rounds to 8 digits before the point
      {0.01234567f, " 1.234567E-02 "},  // 8 positions after the point
      {0.00000015f, " 1.5E-07 "},
      {1e-8f, " 1E-08 "},
      {2.5e-20f, " 2.5E-20 "},
      {3.4028235e38f, " 3.402823E+38 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_free(c.value), c.expected) << c.value;
  }
}

// Only some text is asked for here, without an exception; its wording is left open.
TEST(FormatFreeReal, NonFiniteValuesGiveSomeText) {
  EXPECT_FALSE(format_free(std::numeric_limits<float>::infinity()).empty());
  EXPECT_FALSE(format_free(-std::numeric_limits<float>::infinity()).empty());
  EXPECT_FALSE(format_free(std::numeric_limits<float>::quiet_NaN()).empty());
}

// A template, the values for its fields from left to right, and the full line expected.
struct UsingCase {
  const char* tmpl;
  std::vector<UsingValue> values;
  const char* expected;
};

// gtest finds this by its name and argument type and shows the template when it prints a case.
// Cases that share a template therefore look the same there; the failed comparison tells them
// apart.
void PrintTo(const UsingCase& c, std::ostream* os) { *os << '"' << c.tmpl << '"'; }

// Holds no state; each suite below runs the one test body on its own table. Their prefixes must
// differ, as gtest builds the test names from them.
class FormatUsing : public testing::TestWithParam<UsingCase> {};

TEST_P(FormatUsing, Fills) {
  const UsingCase& c = GetParam();
  EXPECT_EQ(format_using(c.tmpl, c.values), c.expected);
}

UsingValue I(std::int16_t v) { return UsingValue::integer(v); }
UsingValue R(float v) { return UsingValue::real(v); }

// Numbers are set right in their field and a minus takes one of its positions. When room is short
// the zero before the point goes first: -0.5 is "-.5" in "#.#" but "-0.5" in "##.#". A negative
// value that rounds to zero keeps its minus here, unlike minus zero in format_free.
INSTANTIATE_TEST_SUITE_P(
    Fields, FormatUsing,
    testing::Values(UsingCase{"#####", {I(7)}, "    7"}, UsingCase{"##", {I(0)}, " 0"},
                    UsingCase{"#", {I(0)}, "0"}, UsingCase{"###", {I(-5)}, " -5"},
                    UsingCase{"##", {I(-9)}, "-9"}, UsingCase{"##.##", {I(5)}, " 5.00"},
                    UsingCase{"##.#", {R(0.04f)}, " 0.0"}, UsingCase{"#.#", {R(0.5f)}, "0.5"},
                    UsingCase{"#.#", {R(-0.5f)}, "-.5"}, UsingCase{"##.#", {R(-0.5f)}, "-0.5"},
                    UsingCase{"##.#", {R(-0.04f)}, "-0.0"}, UsingCase{"##", {R(-0.4f)}, "-0"},
                    UsingCase{"###", {R(1234567.0f)}, "%1234567"},
                    UsingCase{"##.##", {R(12.30769f)}, "12.31"}));

// 0.35f is slightly below .35 in binary, yet its seven-digit form is .35 and so rounds up to 0.4.
// Rounding comes before the width check: 99.96 becomes 100.0, five characters for the four of
// "##.#", and gets the percent sign.
INSTANTIATE_TEST_SUITE_P(Rounding, FormatUsing,
                         testing::Values(
                             // The 7-digit form decides, not the binary value.
                             UsingCase{"#.#", {R(0.35f)}, "0.4"},
                             UsingCase{"#.#", {R(2.45f)}, "2.5"}, UsingCase{"##", {R(12.5f)}, "13"},
                             UsingCase{"##", {R(12.49f)}, "12"},
                             UsingCase{"#.##", {R(0.995f)}, "1.00"},
                             UsingCase{"##.#", {R(-2.25f)}, "-2.3"},
                             UsingCase{"##.#", {R(99.96f)}, "%100.0"}));

// A number too wide is written in full after a percent sign, never cut, and the text around it
// stays. The minus counts towards the width, so -10 does not fit in "##".
INSTANTIATE_TEST_SUITE_P(TooWide, FormatUsing,
                         testing::Values(UsingCase{"##.#", {R(100.0f)}, "%100.0"},
                                         UsingCase{"##", {I(123)}, "%123"},
                                         UsingCase{"##", {I(-10)}, "%-10"},
                                         UsingCase{"<##>", {I(-32768)}, "<%-32768>"}));

// In "##.#.#" the first field ends after one decimal, so the second point is text and the last "#"
// is a field of its own. For three values in "a# b#", the third goes into the first field again,
// and the text after it runs on to the second field, giving "a3 b".
INSTANTIATE_TEST_SUITE_P(
    TemplateText, FormatUsing,
    testing::Values(
        // A point without a following "#" and every comma are plain text.
        UsingCase{"##.", {I(4)}, " 4."}, UsingCase{"##,##", {I(1), I(2)}, " 1, 2"},
        UsingCase{".##", {I(3)}, ". 3"}, UsingCase{"##.#.#", {R(1.5f), I(2)}, " 1.5.2"},
        // Text after the last value runs up to the next field.
        UsingCase{"a# b# c", {I(1)}, "a1 b"}, UsingCase{"a# b# c", {I(1), I(2)}, "a1 b2 c"},
        // More values than fields: the template starts again.
        UsingCase{"[#]", {I(1), I(2), I(3)}, "[1][2][3]"},
        UsingCase{"a# b#", {I(1), I(2), I(3)}, "a1 b2a3 b"},
        // No value: only the text before the first field.
        UsingCase{"x = ##", {}, "x = "}));

// Whole lines in English and Dutch, where widths and text must work together. A percent sign in a
// template is plain text, unlike the one put before a number too wide. A real in a field without a
// point shows no decimals, as with the 650 tosses. Distance 101 in "##" becomes "%101", which
// makes the line two characters longer.
INSTANTIATE_TEST_SUITE_P(
    ProgramTemplates, FormatUsing,
    testing::Values(
        UsingCase{
            "##.# %  #####  times selected", {R(77.9f), I(0)}, "77.9 %      0  times selected"},
        UsingCase{
            "##.# %  #####  times selected", {R(100.0f), I(0)}, "%100.0 %      0  times selected"},
        UsingCase{"##.# %  #####  times selected",
                  {R(100.0f / 2600.0f), I(3)},
                  " 0.0 %      3  times selected"},
        UsingCase{"##.# percent ####  maal geselecteerd",
                  {R(19.5f), I(1)},
                  "19.5 percent    1  maal geselecteerd"},
        UsingCase{"dens.= ##.##,  ##### = ### X ### positions",
                  {R(0.25f), I(2600), I(65), I(40)},
                  "dens.=  0.25,   2600 =  65 X  40 positions"},
        UsingCase{"dichth=##.##,  ##### = ### X ### posities",
                  {R(10.0f), I(30000), I(200), I(150)},
                  "dichth=10.00,  30000 = 200 X 150 posities"},
        UsingCase{">>> Overflow >>> taken maximum density ##.## ",
                  {R(32000.0f / 2600.0f)},
                  ">>> Overflow >>> taken maximum density 12.31 "},
        UsingCase{">>> Overflow >>> maximum dichtheid ##.## nemen",
                  {R(32000.0f / 3300.0f)},
                  ">>> Overflow >>> maximum dichtheid  9.70 nemen"},
        UsingCase{"Fill stats. about the ##### positions (##### tosses)",
                  {I(2600), R(650.0f)},
                  "Fill stats. about the  2600 positions (  650 tosses)"},
        UsingCase{"Worp:###", {I(100)}, "Worp:100"}, UsingCase{"Worp:###", {I(7)}, "Worp:  7"},
        UsingCase{"Filling : ####", {I(12)}, "Filling :   12"},
        UsingCase{"###.#", {R(5.0f)}, "  5.0"},
        UsingCase{"Posns. : ##### /Dist. : ## /Max.:##### /Fill: #####",
                  {I(2600), I(5), I(104), I(0)},
                  "Posns. :  2600 /Dist. :  5 /Max.:  104 /Fill:     0"},
        UsingCase{"Posns. : ##### /Dist. : ## /Max.:##### /Fill: #####",
                  {I(2600), I(101), I(5050), I(0)},
                  "Posns. :  2600 /Dist. : %101 /Max.: 5050 /Fill:     0"},
        UsingCase{"Plaatsen:##### /Afstand:## /Max.:##### /Bezet:#####",
                  {I(2600), I(5), I(104), I(0)},
                  "Plaatsen: 2600 /Afstand: 5 /Max.:  104 /Bezet:    0"},
        // Only the first field is filled at first; the rest of the line
        // waits for the next field.
        UsingCase{"Posns. : ##### /Dist. : ## /Max.:##### /Fill: #####",
                  {I(2600)},
                  "Posns. :  2600 /Dist. : "}));

// Without a "#" no value could ever be used up, however often the template restarted. The call
// therefore throws, even with no values at all, whereas "x = ##" without values just gives its
// text.
TEST(FormatUsingErrors, TemplateWithoutFieldIsIllegal) {
  const std::vector<UsingValue> one = {UsingValue::integer(1)};
  for (const char* tmpl : {"", "no field", ".", "%.,"}) {
    try {
      format_using(tmpl, one);
      // Reached only if nothing was thrown. It records the failure without ending the test, so the
      // other templates are still tried.
      ADD_FAILURE() << "no error for \"" << tmpl << '"';
    } catch (const RuntimeError& error) {
      // EXPECT_THROW checks the type alone, so the kind needs this catch.
      EXPECT_EQ(error.kind, ErrorKind::IllegalFunctionCall);
    }
    EXPECT_THROW(format_using(tmpl, {}), RuntimeError) << tmpl;
  }
}

}  // namespace
}  // namespace spredix
