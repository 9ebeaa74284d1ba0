// SPDX-License-Identifier: MIT
#include "app/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace spredix {
namespace {

using Args = std::vector<std::string>;

struct Good {
  // The arguments as the parser gets them, without the program name.
  Args args;
  std::function<void(Options&)> expect;  // turns the defaults into the expected options
};

void PrintTo(const Good& g, std::ostream* os) { *os << testing::PrintToString(g.args); }

// Compares field by field, so a new option is checked by the cases above only once its field is
// added here.
bool same(const Options& a, const Options& b) {
  return a.help == b.help && a.headless == b.headless && a.seed == b.seed && a.keys == b.keys &&
         a.keys_file == b.keys_file && a.dump_text == b.dump_text &&
         a.dump_colours == b.dump_colours && a.dump_screen == b.dump_screen &&
         a.snap_dir == b.snap_dir && a.log == b.log && a.scale == b.scale;
}

class GoodCommandLine : public testing::TestWithParam<Good> {};

// The texts may change the wording of errors but not what is parsed, so the same arguments must
// give equal options with either language.
TEST_P(GoodCommandLine, GivesItsOptionsInBothLanguages) {
  Options expected;
  // Starts from default options, so a case names only what its arguments change and the comparison
  // also shows that nothing else moved.
  GetParam().expect(expected);
  for (const Texts* texts : {&kEnglishTexts, &kDutchTexts}) {
    const auto parse = parse_options(GetParam().args, *texts);
    // An empty error is how parse_options reports success.
    EXPECT_EQ(parse.error, "");
    EXPECT_TRUE(same(parse.options, expected));
  }
}

// A value may follow as the next argument or after "=". As the next argument it is taken whatever
// it looks like, so "--keys --headless" sets keys and leaves headless off. With "=", only the
// first one splits: "--keys=a=b" gives "a=b". An empty text is accepted for --keys. The seed runs
// up to 4294967295, the largest 32-bit unsigned value.
INSTANTIATE_TEST_SUITE_P(
    Options, GoodCommandLine,
    testing::Values(Good{{}, [](Options&) {}}, Good{{"--help"}, [](Options& o) { o.help = true; }},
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
                    Good{{"--keys", "--"}, [](Options& o) { o.keys = "--"; }},
                    Good{{"--keys", "-"}, [](Options& o) { o.keys = "-"; }},
                    Good{{"--keys-file", "-", "--log=-"},
                         [](Options& o) {
                           // The parser keeps "-" as typed; it is neither rejected as an argument
                           // nor replaced by a name here.
                           o.keys_file = "-";
                           o.log = "-";
                         }},
                    Good{{"--keys-file", "run.keys"}, [](Options& o) { o.keys_file = "run.keys"; }},
                    Good{{"--dump-text=t.txt", "--dump-colours", "c.txt", "--dump-screen", "s.png"},
                         [](Options& o) {
                           o.dump_text = "t.txt";
                           o.dump_colours = "c.txt";
                           o.dump_screen = "s.png";
                         }},
                    Good{{"--snap-dir", "out/snaps", "--log", "run.jsonl"},
                         [](Options& o) {
                           // The two ways of giving a value can be mixed freely on one line, and a
                           // path with a slash is passed on unchanged.
                           o.snap_dir = "out/snaps";
                           o.log = "run.jsonl";
                         }},
                    Good{{"--headless", "--seed", "1", "--keys-file", "k", "--dump-text", "d",
                          "--help"},
                         [](Options& o) {
                           // --headless takes no value, so the --seed behind it has to be read as
                           // an option, and --help at the end does not discard what came before
                           // it.
                           o.headless = true;
                           o.seed = 1;
                           o.keys_file = "k";
                           o.dump_text = "d";
                           o.help = true;
                         }}));

struct Bad {
  Args args;
  // A fragment is enough here; the Dutch cases further down compare whole lines.
  std::string message;  // part of the error
};

void PrintTo(const Bad& b, std::ostream* os) { *os << testing::PrintToString(b.args); }

class BadCommandLine : public testing::TestWithParam<Bad> {};

// Errors quote the value they were given, as in got "1x", and one case passes a value with a line
// end in it. The second check makes sure that the message still fits on one line.
TEST_P(BadCommandLine, IsRejectedWithOneLine) {
  const auto parse = parse_options(GetParam().args, kEnglishTexts);
  EXPECT_NE(parse.error.find(GetParam().message), std::string::npos) << parse.error;
  EXPECT_EQ(parse.error.find('\n'), std::string::npos) << parse.error;
}

// Presence counts, not content: a repeated option is refused even with the same value, -h and
// --help are one option, and "--keys=" clashes with --keys-file although its text is empty. "--"
// does not end the options but is an unknown one. An unknown long option is named without its
// value, so "--no-such=1" is reported as "--no-such", while "-h=1" is quoted whole.
INSTANTIATE_TEST_SUITE_P(
    Options, BadCommandLine,
    testing::Values(
        Bad{{"--seed", "x"}, "--seed: expected a whole number from 0 to 4294967295, got \"x\""},
        Bad{{"--seed", ""}, "--seed: expected a whole number"}, Bad{{"--seed=-1"}, "got \"-1\""},
        Bad{{"--seed", "+1"}, "got \"+1\""}, Bad{{"--seed", " 1"}, "got \" 1\""},
        Bad{{"--seed", "1x"}, "got \"1x\""}, Bad{{"--seed", "1.0"}, "got \"1.0\""},
        Bad{{"--seed", "0x10"}, "got \"0x10\""},
        Bad{{"--seed", "4294967296"}, "got \"4294967296\""},
        Bad{{"--seed", "99999999999999999999999"}, "--seed: expected"},
        Bad{{"--seed", "1\n2"}, "--seed: expected"}, Bad{{"--seed"}, "--seed: missing value"},
        Bad{{"--scale", "sharp"}, "--scale: expected whole or fit, got \"sharp\""},
        Bad{{"--scale", "WHOLE"}, "--scale: expected whole or fit, got \"WHOLE\""},
        Bad{{"--scale"}, "--scale: missing value"},
        Bad{{"--headless", "--log"}, "--log: missing value"},
        Bad{{"--keys"}, "--keys: missing value"}, Bad{{"--dump-text="}, "--dump-text"},
        Bad{{"--snap-dir", ""}, "--snap-dir"},
        Bad{{"--seed", "1", "--seed", "1"}, "--seed: given more than once"},
        Bad{{"--headless", "--headless"}, "--headless: given more than once"},
        Bad{{"-h", "--help"}, "--help: given more than once"},
        Bad{{"--log=a", "--log", "b"}, "--log: given more than once"},
        Bad{{"--keys", "a", "--keys-file", "f"}, "--keys and --keys-file"},
        Bad{{"--keys-file=f", "--keys="}, "--keys and --keys-file"},
        Bad{{"--help=yes"}, "--help: takes no value"},
        Bad{{"--headless="}, "--headless: takes no value"},
        Bad{{"--no-such-option"}, "\"--no-such-option\""}, Bad{{"--Headless"}, "\"--Headless\""},
        Bad{{"--see", "1"}, "\"--see\""}, Bad{{"-x"}, "\"-x\""}, Bad{{"--"}, "\"--\""},
        Bad{{"-h=1"}, "\"-h=1\""}, Bad{{"-hh"}, "\"-hh\""},
        Bad{{"--no-such=1"}, "unknown option \"--no-such\""}, Bad{{"file.txt"}, "\"file.txt\""},
        Bad{{"--headless", "extra"}, "\"extra\""},
        // Only the whole name: no abbreviation, no short options run together.
        Bad{{"--head"}, "unknown option \"--head\""}, Bad{{"--see=1"}, "unknown option \"--see\""},
        Bad{{"--se"}, "unknown option \"--se\""}, Bad{{"--d", "x"}, "unknown option \"--d\""},
        Bad{{"--help=", "x"}, "--help: takes no value"}, Bad{{"--he=1"}, "unknown option \"--he\""},
        Bad{{"-hx"}, "unknown option \"-hx\""}, Bad{{"--=x"}, "unknown option \"--\""},
        Bad{{"--headless", "--", "--seed", "1"}, "unknown option \"--\""},
        Bad{{"-"}, "unexpected argument \"-\""}, Bad{{""}, "unexpected argument \"\""},
        // The first error of the line is the one reported.
        Bad{{"--seed", "x", "--bogus"}, "--seed: expected"},
        Bad{{"extra", "--seed", "x"}, "unexpected argument \"extra\""}));

// The Dutch program says every option error in Dutch, the option names
// and the values given kept as typed: one case per kind of error.
struct DutchError {
  Args args;
  std::string error;  // the whole line
};

void PrintTo(const DutchError& d, std::ostream* os) { *os << testing::PrintToString(d.args); }

class DutchCommandLine : public testing::TestWithParam<DutchError> {};

// Equality instead of a search, so a stray English word or a changed ending fails the case.
TEST_P(DutchCommandLine, IsRejectedInDutch) {
  EXPECT_EQ(parse_options(GetParam().args, kDutchTexts).error, GetParam().error);
}

// Cases about a range or a combination first supply what the option depends on, or another error
// would come first: --density 11 needs --runs and --choice 1 before its own limit of 10 is
// reached. The bound of --distance is worked out from the other values: --nx 12 makes 12 the
// smaller side, so 13 is refused.
INSTANTIATE_TEST_SUITE_P(
    Options, DutchCommandLine,
    testing::Values(
        DutchError{{"--seed", "x"},
                   "--seed: verwacht een geheel getal van 0 tot en met 4294967295, gekregen \"x\""},
        DutchError{{"--runs", "1", "--choice", "1", "--density", "11"},
                   "--density: verwacht een getal boven 0 en hoogstens 10, gekregen \"11\""},
        DutchError{{"--dump-text="}, "--dump-text: verwacht een bestandsnaam, gekregen \"\""},
        DutchError{{"--snap-dir", ""}, "--snap-dir: verwacht een map, gekregen \"\""},
        DutchError{{"--log"}, "--log: waarde ontbreekt"},
        DutchError{{"--scale", "scherp"}, "--scale: verwacht whole of fit, gekregen \"scherp\""},
        DutchError{{"--headless", "--headless"}, "--headless: meer dan eens gegeven"},
        DutchError{{"--keys", "a", "--keys-file", "f"}, "--keys en --keys-file gaan niet samen"},
        DutchError{{"--runs", "1", "--choice", "1", "--log", "l"},
                   "--log en --runs gaan niet samen"},
        DutchError{{"--help=ja"}, "--help: neemt geen waarde"},
        DutchError{{"--Headless"}, "onbekende optie \"--Headless\" (zie --help)"},
        DutchError{{"-hh"}, "onbekende optie \"-hh\" (zie --help)"},
        DutchError{{"--see=1"}, "onbekende optie \"--see\" (zie --help)"},
        DutchError{{"-"}, "onverwacht argument \"-\" (zie --help)"},
        DutchError{{"bestand.txt"}, "onverwacht argument \"bestand.txt\" (zie --help)"},
        DutchError{{"--nx", "20"}, "--nx: alleen met --runs"},
        DutchError{{"--runs", "10"}, "--runs: vraagt --choice 1 of --choice 2"},
        DutchError{{"--runs", "10", "--choice", "2", "--density", "1"},
                   "--density: alleen met --choice 1"},
        DutchError{
            {"--runs", "10", "--choice", "2", "--nx", "12", "--distance", "13"},
            "--distance: verwacht een geheel getal van 1 tot en met 12 (de kleinste van NX en NY), "
            "gekregen \"13\""}));

// Splits at line ends and drops them. Empty lines are kept, but text after the last line end is
// not returned: "ab\n\nc\n" gives "ab", "" and "c", while "ab\nc" gives "ab" only. A missing final
// line end therefore shows up as a missing line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // The condition does the search and sets end, and the step moves past the line end that was
  // found; the loop stops when none is left.
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

struct Language {
  // Points to one of the global text tables, which the struct does not own.
  const Texts* texts;
  ProgramIdentity program;
  std::string usage_line;
  std::vector<std::string> parts;  // what the help must hold besides every option
};

// The fields are filled by position. Of the two flags, the first is true only for the Dutch
// program and the second false only for the fast build. The made-up notices and version let the
// tests tell that the output comes from this record.
const ProgramIdentity kEnglish{"spredix_en",
                               false,
                               true,
                               "1.2.3",
                               "Copyright (c) 2026 Us",
                               "Copyright (c) 2010 Them",
                               "https://bugs.example/"};
// Uses the same texts as the English program and differs from it in the name and the second flag,
// so the words "fast build" in its help have to follow from the identity.
const ProgramIdentity kFast{"spredix_en_fast",
                            false,
                            false,
                            "1.2.3",
                            "Copyright (c) 2026 Us",
                            "Copyright (c) 2010 Them",
                            "https://bugs.example/"};
const ProgramIdentity kDutch{
    "spredix_nl",           true, true, "1.2.3", "Copyright (c) 2026 Us", "Copyright (c) 2010 Them",
    "https://bugs.example/"};

// Has to stay below the identities: objects at namespace scope are initialised from top to bottom
// in a file, and this list copies them. Parts that begin with a line end or with spaces also fix
// where the text stands, and the one that starts with two line ends asks for an empty line before
// it.
const std::vector<Language> kLanguages = {
    {&kEnglishTexts,
     kEnglish,
     "Usage: spredix_en [options]",
     {"English texts, checked build.",
      "Key scripts (UTF-8):",
      "<Enter>",
      "<lt>",
      "<wait S>",
      "<snap NAME>",
      "(0 to 86400,",
      "1 to 64",
      "<Ctrl+Break>",
      "  0  normal end",
      "  2  bad option",
      "  3  headless",
      "  4  Ctrl+Break",
      "  5  Illegal function call",
      "  6  Overflow",
      "  7  Out of memory",
      "  9  Subscript out of range",
      "F11 or Alt+Enter",
      "F10  ",
      "Ctrl+C",
      "*Break*",
      "closing the window",
      "Ctrl+C or SIGTERM ends a batch",
      "exit code 4.",
      "SDL_RENDER_DRIVER",
      "SDL_AUDIODRIVER",
      "WAYLAND_DISPLAY",
      "(1 to 1000000)",
      "(10 to 200, default 65)",
      "(5 to 150, default 40)",
      "at most 10,",
      "default .25)",
      "default 3)",
      "\n  A FILE of \"-\" is the standard output (for --keys-file, the standard input).\n",
      "\n\nReport bugs to <https://bugs.example/>.\n"}},
    {&kEnglishTexts, kFast, "Usage: spredix_en_fast [options]", {"English texts, fast build"}},
    {&kDutchTexts,
     kDutch,
     "Gebruik: spredix_nl [opties]",
     {"Nederlandse teksten, gecontroleerde build.", "Toetsenscripts (UTF-8):", "<wait S>",
      "<snap NAAM>", "  0  normaal einde", "  4  Ctrl+Break", "  6  Overflow",
      "Toetsen in het venster:", "Omgeving:", "SDL_RENDER_DRIVER", "afsluitcode 4.", "--keys TEKST",
      "--keys-file BESTAND", "--snap-dir MAP", "(10 tot en met 200, standaard 65)",
      "\n  BESTAND \"-\" is de standaarduitvoer (bij --keys-file de standaardinvoer).\n",
      "\n\nMeld fouten bij <https://bugs.example/>.\n"}},
};

// Checks the help as printed text, once per program in kLanguages: first its opening lines, then
// the options shown and hidden, then the parts of that language, and last the line breaking.
TEST(Usage, HoldsEveryOptionWithinEightyColumnsInEachLanguage) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.program.name);
    const std::string text = usage_text(language.program, *language.texts);
    const std::vector<std::string> lines = lines_of(text);
    // Stops the test before the fixed indexes below could run past the end of a short text.
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[0], language.usage_line);
    EXPECT_EQ(lines[1], language.texts->command_line.summary);
    EXPECT_EQ(text.back(), '\n');
    // Each name is searched for with a line end and two spaces before it, so a mention inside a
    // description does not count. The space after "--keys " keeps "--keys-file" from matching in
    // its place, and the value's name is left out where it is translated, as in "--keys TEKST".
    for (const char* option :
         {"-h, --help",  "--version",    "--headless",    "--seed N",        "--scale whole|fit",
          "--keys ",     "--keys-file ", "--dump-text ",  "--dump-colours ", "--dump-screen ",
          "--snap-dir ", "--log ",       "--runs N",      "--choice C",      "--nx NX",
          "--ny NY",     "--density D",  "--distance d",  "--jobs J",        "--csv ",
          "--plot ",     "--scales",     "--plot-scales "}) {
      EXPECT_NE(text.find("\n  " + std::string(option)), std::string::npos) << option;
    }
    // The options of the page's workers are not for users.
    for (const char* hidden : {"--sums", "--from-sums", "--wall-ms"})
      EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
    for (const std::string& part : language.parts)
      EXPECT_NE(text.find(part), std::string::npos) << part;
    // A text in the column of the option texts goes on to the next line
    // only where its next word would not fit.
    constexpr std::size_t kColumn = 25;
    // True for a line with a description at index 25, after at least two spaces, whether an option
    // stands to its left or only blanks. The length is tested first, as substr throws when it
    // starts past the end of the string.
    const auto has_text = [](const std::string& line) {
      return line.size() > kColumn && line.substr(kColumn - 2, 2) == "  " && line[kColumn] != ' ';
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // size() counts bytes, so a character of several bytes takes more than one of the columns
      // allowed.
      EXPECT_LE(lines[i].size(), kHelpWidth) << lines[i];
      // Skips everything but continuation lines: the line before must have a description, and this
      // one must hold nothing left of column 25, so a new option is not taken for wrapped text.
      // Testing i == 0 first keeps i - 1 from wrapping around.
      if (i == 0 || !has_text(lines[i - 1]) || !has_text(lines[i]) ||
          lines[i].find_first_not_of(' ') != kColumn) {
        continue;
      }
      // Takes the first word of the line. If no space follows it, find gives npos, the count
      // becomes huge and substr stops at the end of the line.
      const std::string word = lines[i].substr(kColumn, lines[i].find(' ', kColumn) - kColumn);
      // The 1 is the space that would join the word to the line above. With a width of 80, a line
      // of 75 and a word of 5 make 81, so the break is right; a word of 4 would have fitted and
      // fails the check.
      EXPECT_GT(lines[i - 1].size() + 1 + word.size(), kHelpWidth) << lines[i - 1] << " / " << word;
    }
  }
}

// Works on the help before it is laid out, where an item is a pair of option and description. The
// sizes are asserted first because one index is used for both lists.
TEST(Usage, DutchDescribesEveryOptionInItsOwnWords) {
  const HelpDocument english = help_document(kEnglish, kEnglishTexts);
  const HelpDocument dutch = help_document(kDutch, kDutchTexts);
  ASSERT_EQ(english.options.items.size(), dutch.options.items.size());
  for (std::size_t i = 0; i < english.options.items.size(); ++i) {
    // The same option in the same place, the description translated.
    EXPECT_EQ(english.options.items[i].first.substr(0, english.options.items[i].first.find(' ')),
              dutch.options.items[i].first.substr(0, dutch.options.items[i].first.find(' ')));
    // Equal descriptions mean that an entry was left untranslated. The option itself is compared
    // above only up to its first space, so a translated value name such as TEKST makes no
    // difference.
    EXPECT_NE(english.options.items[i].second, dutch.options.items[i].second)
        << english.options.items[i].first;
  }
}

// The lines have fixed places: program and version, its own notice, the licence, the font's
// notice, and two more that are checked for width only.
TEST(Version, NamesTheProgramItsNoticesAndTheWarrantyWithinEightyColumns) {
  for (const Language& language : kLanguages) {
    const std::vector<std::string> lines =
        lines_of(version_text(language.program, *language.texts));
    // Counts lines that end in a line end, so the last one needs its own too, and guards the
    // indexes below.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], language.program.name + " (SPREDIX) 1.2.3");
    EXPECT_EQ(lines[1], "Copyright (c) 2026 Us");
    EXPECT_NE(lines[2].find("MIT"), std::string::npos);
    EXPECT_NE(lines[3].find("Terminus Font, Copyright (c) 2010 Them, "), std::string::npos)
        << lines[3];
    EXPECT_NE(lines[3].find("OFL-1.1"), std::string::npos);
    for (const std::string& line : lines) EXPECT_LE(line.size(), kHelpWidth) << line;
  }
}

}  // namespace
}  // namespace spredix
