// SPDX-License-Identifier: MIT
#include "app/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace spredix {
namespace {

using Args = std::vector<std::string>;

// Checks the command line parser and the usage text. Each accepted line is paired with a function
// that edits default options into the expected ones, and its test compares the two field by field
// through same(). Each rejected line is paired with a piece of its error text, and its test looks
// for that piece and for the error staying on one line. Both lists feed parameterised tests, so a
// new case is one more entry. The usage test stands apart and searches the text for option names,
// keys and exit codes.
struct Good {
  Args args;
  std::function<void(Options&)> expect;  // turns the defaults into the expected options
};

// GoogleTest calls this to name the parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const Good& g, std::ostream* os) { *os << testing::PrintToString(g.args); }

// Only the fields listed here are compared, so an option added to Options has to be added here
// too, or a wrong value passes unnoticed.
bool same(const Options& a, const Options& b) {
  return a.help == b.help && a.headless == b.headless && a.seed == b.seed && a.keys == b.keys &&
         a.keys_file == b.keys_file && a.dump_text == b.dump_text && a.dump_colours == b.dump_colours &&
         a.dump_screen == b.dump_screen && a.snap_dir == b.snap_dir && a.log == b.log && a.scale == b.scale;
}

class GoodCommandLine : public testing::TestWithParam<Good> {};

TEST_P(GoodCommandLine, GivesItsOptions) {
  const auto parse = parse_options(GetParam().args);
  EXPECT_EQ(parse.error, "");
  // Starting from the defaults also checks that options the case does not name were left alone.
  Options expected;
  GetParam().expect(expected);
  EXPECT_TRUE(same(parse.options, expected));
}

// A value may follow as the next argument or after "=". The next argument is taken whatever it
// looks like, so "--keys --headless" types that text, and "--keys=a=b" splits at the first "="
// only. An empty command line gives ScaleMode::kFit, and 4294967295 is the largest seed taken.
INSTANTIATE_TEST_SUITE_P(
    Options, GoodCommandLine,
    testing::Values(
        Good{{}, [](Options&) {}},
        Good{{"--help"}, [](Options& o) { o.help = true; }},
        Good{{"-h"}, [](Options& o) { o.help = true; }},
        Good{{"--headless"}, [](Options& o) { o.headless = true; }},
        Good{{}, [](Options& o) { o.scale = ScaleMode::kFit; }},
        Good{{"--scale", "whole"}, [](Options& o) { o.scale = ScaleMode::kWhole; }},
        Good{{"--scale=fit"}, [](Options& o) { o.scale = ScaleMode::kFit; }},
        Good{{"--seed", "0"}, [](Options& o) { o.seed = 0; }},
        Good{{"--seed", "4294967295"}, [](Options& o) { o.seed = 4294967295u; }},
        Good{{"--seed=42"}, [](Options& o) { o.seed = 42; }},
        Good{{"--seed", "007"}, [](Options& o) { o.seed = 7; }},
        Good{{"--seed", "010"}, [](Options& o) { o.seed = 10; }},  // decimal, not octal
        Good{{"--keys", "1<Enter>"}, [](Options& o) { o.keys = "1<Enter>"; }},
        Good{{"--keys="}, [](Options& o) { o.keys = ""; }},
        Good{{"--keys", "--headless"}, [](Options& o) { o.keys = "--headless"; }},
        Good{{"--keys=a=b"}, [](Options& o) { o.keys = "a=b"; }},
        Good{{"--keys", "-hx"}, [](Options& o) { o.keys = "-hx"; }},
        Good{{"--keys", "--help=1"}, [](Options& o) { o.keys = "--help=1"; }},
        Good{{"--keys-file", "run.keys"}, [](Options& o) { o.keys_file = "run.keys"; }},
        Good{{"--dump-text=t.txt", "--dump-colours", "c.txt", "--dump-screen", "s.png"},
             [](Options& o) {
               o.dump_text = "t.txt";
               o.dump_colours = "c.txt";
               o.dump_screen = "s.png";
             }},
        Good{{"--snap-dir", "out/snaps", "--log", "run.jsonl"},
             [](Options& o) {
               o.snap_dir = "out/snaps";
               o.log = "run.jsonl";
             }},
        Good{{"--headless", "--seed", "1", "--keys-file", "k", "--dump-text", "d", "--help"}, [](Options& o) {
               // --help stands last here, and the options before it still keep their values.
               o.headless = true;
               o.seed = 1;
               o.keys_file = "k";
               o.dump_text = "d";
               o.help = true;
             }}));

struct Bad {
  Args args;
  std::string message;  // part of the error
};

void PrintTo(const Bad& b, std::ostream* os) { *os << testing::PrintToString(b.args); }

class BadCommandLine : public testing::TestWithParam<Bad> {};

// The message need only occur somewhere in the error, but the error may hold no line break, even
// when the bad value itself contains one.
TEST_P(BadCommandLine, IsRejectedWithOneLine) {
  const auto parse = parse_options(GetParam().args);
  EXPECT_NE(parse.error.find(GetParam().message), std::string::npos) << parse.error;
  EXPECT_EQ(parse.error.find('\n'), std::string::npos) << parse.error;
}

// The seed cases cover what a lenient number reader would let through: a sign, a leading blank,
// trailing letters, hexadecimal, and 4294967296, one past the range. A repeated option is refused
// even with the same value, and -h counts as --help. An empty "--keys=" still counts as given, so
// it clashes with --keys-file. Names are neither shortened nor matched in another case.
INSTANTIATE_TEST_SUITE_P(
    Options, BadCommandLine,
    testing::Values(
        Bad{{"--seed", "x"}, "--seed: expected a whole number from 0 to 4294967295, got \"x\""},
        Bad{{"--seed", ""}, "--seed: expected a whole number"},
        Bad{{"--seed=-1"}, "got \"-1\""},
        Bad{{"--seed", "+1"}, "got \"+1\""},
        Bad{{"--seed", " 1"}, "got \" 1\""},
        Bad{{"--seed", "1x"}, "got \"1x\""},
        Bad{{"--seed", "1.0"}, "got \"1.0\""},
        Bad{{"--seed", "0x10"}, "got \"0x10\""},
        Bad{{"--seed", "4294967296"}, "got \"4294967296\""},
        Bad{{"--seed", "99999999999999999999999"}, "--seed: expected"},
        Bad{{"--seed", "1\n2"}, "--seed: expected"},
        Bad{{"--seed"}, "--seed: missing value"},
        Bad{{"--scale", "sharp"}, "--scale: expected whole or fit, got \"sharp\""},
        Bad{{"--scale", "WHOLE"}, "--scale: expected whole or fit, got \"WHOLE\""},
        Bad{{"--scale"}, "--scale: missing value"},
        Bad{{"--headless", "--log"}, "--log: missing value"},
        Bad{{"--keys"}, "--keys: missing value"},
        Bad{{"--dump-text="}, "--dump-text"},
        Bad{{"--snap-dir", ""}, "--snap-dir"},
        Bad{{"--seed", "1", "--seed", "1"}, "--seed: given more than once"},
        Bad{{"--headless", "--headless"}, "--headless: given more than once"},
        Bad{{"-h", "--help"}, "--help: given more than once"},
        Bad{{"--log=a", "--log", "b"}, "--log: given more than once"},
        Bad{{"--keys", "a", "--keys-file", "f"}, "--keys and --keys-file"},
        Bad{{"--keys-file=f", "--keys="}, "--keys and --keys-file"},
        Bad{{"--help=yes"}, "--help: takes no value"},
        Bad{{"--headless="}, "--headless: takes no value"},
        Bad{{"--no-such-option"}, "\"--no-such-option\""},
        Bad{{"--Headless"}, "\"--Headless\""},
        Bad{{"--see", "1"}, "\"--see\""},
        Bad{{"-x"}, "\"-x\""},
        Bad{{"--"}, "\"--\""},
        Bad{{"-h=1"}, "\"-h=1\""},
        Bad{{"-hh"}, "\"-hh\""},
        Bad{{"--no-such=1"}, "unknown option \"--no-such\""},
        Bad{{"file.txt"}, "\"file.txt\""},
        Bad{{"--headless", "extra"}, "\"extra\""}));

TEST(Usage, NamesEveryOptionAndExitCode) {
  const std::string text = usage_text("spredix_en");
  // Searching backwards from index 0 can match only at the very start of the text.
  EXPECT_EQ(text.rfind("Usage: spredix_en", 0), 0u);
  for (const char* part :
       {"--help", "-h", "--headless", "--seed N", "--keys TEXT", "--keys-file FILE", "--dump-text FILE",
        "--dump-colours FILE", "--dump-screen FILE", "--snap-dir DIR", "--log FILE", "<Enter>", "<lt>",
        "<wait S>", "<snap NAME>", "<Ctrl+Break>", "  0  normal end", "  2  bad option", "  3  ", "  4  ",
        "  5  Illegal function call", "  6  Overflow", "  7  Out of memory", "  9  Subscript out of range",
        "--scale whole|fit", "F11 or Alt+Enter", "F10", "Ctrl+C", "*Break*", "closing the window"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace spredix
