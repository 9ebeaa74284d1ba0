// SPDX-License-Identifier: MIT
// The batch options on the command line: their values, their defaults
// (left to the batch), and every bad value with its one-line error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

namespace spredix {
namespace {

using Args = std::vector<std::string>;

// Runs command lines through parse_options and compares either the options read or the whole error
// line. The accepted lines check the values, including some at the ends of their ranges, and that
// options not given stay unset. The rejected lines form one table for a parameterised test, each
// paired with its exact English message. Most of them are built by adding arguments to a short
// valid batch command, so that the added part is what gets refused.
const Args kRuns = {"--runs", "10", "--choice", "1"};
// Puts the base command in front of the extra arguments, so that an option at the end, such as
// "--jobs" with no value, really is the last argument. Anything the base already contains, such as
// --runs, counts as a repeat when given again.
Args with(Args more, const Args& base = kRuns) {
  more.insert(more.begin(), base.begin(), base.end());
  return more;
}
// The base for cases about --distance, which needs choice 2, and for showing that --density is
// refused there.
const Args kRuns2 = {"--runs", "10", "--choice", "2"};

TEST(BatchOptions, ValuesAreRead) {
  // Mixes the two ways of giving a value, "--nx=10" and "--ny 150", and a density without a
  // leading zero. --scales takes no value, so the argument after it must be read as an option.
  // Runs, NX and NY sit on limits of their ranges: 1000000 at most, 10 at least and 150 at most.
  const OptionsParse one = parse_options(
      {"--runs",    "1000000", "--choice", "1",        "--nx=10",       "--ny", "150",
       "--density", ".5",      "--seed",   "9",        "--jobs",        "3",    "--csv",
       "a.csv",     "--plot",  "a.png",    "--scales", "--plot-scales", "s.bmp"},
      kEnglishTexts);
  // An assertion rather than an expectation, because after an error the options compared below
  // would mean nothing.
  ASSERT_EQ(one.error, "");
  const Options& o = one.options;
  EXPECT_EQ(o.runs, 1'000'000u);
  EXPECT_EQ(o.choice, 1);
  EXPECT_EQ(o.nx, 10);
  EXPECT_EQ(o.ny, 150);
  EXPECT_EQ(o.density, 0.5f);
  EXPECT_EQ(o.seed, 9u);
  EXPECT_EQ(o.jobs, 3u);
  EXPECT_EQ(o.csv, "a.csv");
  EXPECT_EQ(o.plot, "a.png");
  EXPECT_TRUE(o.scales);
  EXPECT_EQ(o.plot_scales, "s.bmp");
  // An option that was not given has no value at all, which the batch can tell apart from a value
  // typed in.
  EXPECT_FALSE(o.distance);

  // A batch split into blocks: a block's sums, and the summary from them.
  const OptionsParse block = parse_options(with({"--sums", "b.sums"}), kEnglishTexts);
  ASSERT_EQ(block.error, "");
  EXPECT_EQ(block.options.sums, "b.sums");
  // 4294967295 is 2^32 - 1, the largest wall time taken; the table of errors below has the next
  // number refused.
  const OptionsParse whole =
      parse_options(with({"--from-sums", "all.sums", "--wall-ms", "4294967295"}), kEnglishTexts);
  ASSERT_EQ(whole.error, "");
  EXPECT_EQ(whole.options.from_sums, "all.sums");
  EXPECT_EQ(whole.options.wall_ms, 4294967295u);
  EXPECT_EQ(block.options.from_sums, "");
  EXPECT_FALSE(block.options.wall_ms);

  const OptionsParse two = parse_options(
      {"--runs", "1", "--choice", "2", "--distance", "5", "--nx", "5"}, kEnglishTexts);
  EXPECT_NE(two.error, "");  // --nx 5 is below 10
  // The distance may be as large as the smaller side of the field, and the default sides count
  // when none are given: 40 is just allowed here.
  const OptionsParse defaults =
      parse_options({"--choice", "2", "--runs", "5", "--distance", "40"}, kEnglishTexts);
  ASSERT_EQ(defaults.error, "");
  EXPECT_EQ(defaults.options.distance, 40);  // the default field is 65 x 40
  // With NY raised to 150 the smaller side is the default NX, so the limit moves from 40 to 65.
  EXPECT_EQ(parse_options({"--choice", "2", "--runs", "5", "--ny", "150", "--distance", "65"},
                          kEnglishTexts)
                .error,
            "");
  EXPECT_FALSE(defaults.options.nx);
  EXPECT_FALSE(defaults.options.seed);
  EXPECT_FALSE(defaults.options.jobs);
  EXPECT_FALSE(defaults.options.scales);
  EXPECT_EQ(defaults.options.plot_scales, "");
  // The density as the prompt reads it: 10 and a tiny value are in range.
  for (const char* d : {"10", "1e-3", "0.25", "3.3"}) {
    EXPECT_EQ(parse_options({"--runs", "1", "--choice", "1", "--density", d}, kEnglishTexts).error,
              "")
        << d;
  }
  // 3.3 has no exact binary form, and its single and double values differ, so this equality holds
  // only if the density is kept in single precision.
  EXPECT_EQ(parse_options({"--runs", "1", "--choice", "1", "--density", "3.3"}, kEnglishTexts)
                .options.density,
            3.3f);
}

// One rejected command line with the message it must give. The text is compared in full, so a
// change to the English wording or to a range has to be made in the table too.
struct Bad {
  Args args;
  std::string error;  // the whole line
};

// GoogleTest finds this overload through the namespace of Bad and uses it to show the arguments
// when a case fails; without it the parameter would be printed as raw bytes.
void PrintTo(const Bad& b, std::ostream* os) { *os << testing::PrintToString(b.args); }

class BadBatchOption : public testing::TestWithParam<Bad> {};

TEST_P(BadBatchOption, IsRejectedWithOneLine) {
  EXPECT_EQ(parse_options(GetParam().args, kEnglishTexts).error, GetParam().error);
}

// Some cases fix which error wins. A value out of range is reported before the absence of
// --choice, and the clash of --sums with --from-sums before the absence of --runs. A distance of 0
// fails the fixed range of 1 to 150, while 41 passes that and fails the limit of the field, so the
// two messages differ. Shortened names such as "--cho" are unknown options. An empty value, as in
// "--plot=", is a bad file name, not a missing value.
INSTANTIATE_TEST_SUITE_P(
    Options, BadBatchOption,
    testing::Values(
        Bad{{"--runs", "0", "--choice", "1"},
            "--runs: expected a whole number from 1 to 1000000, got \"0\""},
        Bad{{"--runs", "1000001", "--choice", "1"},
            "--runs: expected a whole number from 1 to 1000000, got \"1000001\""},
        Bad{{"--runs", "-5"}, "--runs: expected a whole number from 1 to 1000000, got \"-5\""},
        Bad{{"--runs", "10"}, "--runs: needs --choice 1 or --choice 2"},
        Bad{{"--runs", "10", "--choice", "3"},
            "--choice: expected a whole number from 1 to 2, got \"3\""},
        Bad{{"--choice", "1"}, "--choice: only with --runs"},
        Bad{{"--nx", "20"}, "--nx: only with --runs"},
        Bad{{"--headless", "--jobs", "2"}, "--jobs: only with --runs"},
        Bad{{"--csv", "a.csv"}, "--csv: only with --runs"},
        Bad{{"--plot", "a.png"}, "--plot: only with --runs"},
        Bad{{"--scales"}, "--scales: only with --runs"},
        Bad{{"--headless", "--plot-scales", "s.png"}, "--plot-scales: only with --runs"},
        Bad{{"--density", "1"}, "--density: only with --runs"},
        Bad{with({"--nx", "9"}), "--nx: expected a whole number from 10 to 200, got \"9\""},
        Bad{with({"--nx", "201"}), "--nx: expected a whole number from 10 to 200, got \"201\""},
        Bad{with({"--ny", "4"}), "--ny: expected a whole number from 5 to 150, got \"4\""},
        Bad{with({"--ny", "151"}), "--ny: expected a whole number from 5 to 150, got \"151\""},
        Bad{with({"--density", "0"}),
            "--density: expected a number above 0 and at most 10, got \"0\""},
        Bad{with({"--density", "10.01"}),
            "--density: expected a number above 0 and at most 10, got \"10.01\""},
        Bad{with({"--density", "-1"}),
            "--density: expected a number above 0 and at most 10, got \"-1\""},
        Bad{with({"--density", "x"}),
            "--density: expected a number above 0 and at most 10, got \"x\""},
        Bad{with({"--density", ""}),
            "--density: expected a number above 0 and at most 10, got \"\""},
        Bad{with({"--distance", "2"}), "--distance: only with --choice 2"},
        Bad{with({"--density", "1"}, kRuns2), "--density: only with --choice 1"},
        Bad{with({"--distance", "0"}, kRuns2),
            "--distance: expected a whole number from 1 to 150, got \"0\""},
        Bad{with({"--distance", "41"}, kRuns2),
            "--distance: expected a whole number from 1 to 40 (the smaller of NX and NY), got "
            "\"41\""},
        Bad{with({"--ny", "150", "--distance", "66"}, kRuns2),
            "--distance: expected a whole number from 1 to 65 (the smaller of NX and NY), got "
            "\"66\""},
        Bad{with({"--nx", "12", "--distance", "13"}, kRuns2),
            "--distance: expected a whole number from 1 to 12 (the smaller of NX and NY), got "
            "\"13\""},
        Bad{with({"--jobs", "0"}), "--jobs: expected a whole number from 1 to 1024, got \"0\""},
        Bad{with({"--csv", ""}), "--csv: expected a file name, got \"\""},
        Bad{with({"--plot="}), "--plot: expected a file name, got \"\""},
        Bad{with({"--plot-scales", ""}), "--plot-scales: expected a file name, got \"\""},
        Bad{with({"--scales", "--scales"}), "--scales: given more than once"},
        Bad{with({"--scales=yes"}), "--scales: takes no value"},
        Bad{with({"--runs", "5"}), "--runs: given more than once"},
        Bad{with({"--keys", "1"}), "--keys and --runs cannot be used together"},
        Bad{with({"--dump-text", "t"}), "--dump-text and --runs cannot be used together"},
        Bad{with({"--log", "l"}), "--log and --runs cannot be used together"},
        Bad{with({"--scale", "fit"}), "--scale and --runs cannot be used together"},
        Bad{{"--sums", "b.sums"}, "--sums: only with --runs"},
        Bad{{"--headless", "--from-sums", "all.sums"}, "--from-sums: only with --runs"},
        Bad{{"--wall-ms", "5"}, "--wall-ms: only with --runs"},
        Bad{with({"--wall-ms", "5"}), "--wall-ms: only with --from-sums"},
        Bad{with({"--sums", "b.sums", "--from-sums", "all.sums"}),
            "--sums and --from-sums cannot be used together"},
        Bad{with({"--sums", ""}), "--sums: expected a file name, got \"\""},
        Bad{{"--sums", "a", "--from-sums", "b"}, "--sums and --from-sums cannot be used together"},
        Bad{{"--run", "5", "--choice", "1"}, "unknown option \"--run\" (see --help)"},
        Bad{with({"--cho", "2"}), "unknown option \"--cho\" (see --help)"},
        Bad{with({"--jobs"}), "--jobs: missing value"},
        Bad{with({"--from-sums", "a", "--wall-ms", "4294967296"}),
            "--wall-ms: expected a whole number from 0 to 4294967295, got \"4294967296\""},
        Bad{with({"--from-sums", "a", "--wall-ms", "1.5"}),
            "--wall-ms: expected a whole number from 0 to 4294967295, got \"1.5\""}));

}  // namespace
}  // namespace spredix
