// SPDX-License-Identifier: MIT
// The batch mode (--runs) of the three programs: bad values, the same
// output for any number of threads, run k against the interactive page
// after --seed S+k, a stop by SIGTERM, a CSV that cannot be written, the
// mean share(0) against its expectation, the figures across scales
// (choice 1 at random at every scale, choice 2 without a pair below its
// distance, only when asked for), and the blocks' sums: merged into the
// whole batch's figures, and refused at the line of their fault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "formats/text_format.h"
#include "support/run_program.h"
#include "support/spawn.h"
#include "support/sums_seal.h"
#include "support/temp_folder.h"
#include "texts/texts.h"

// Starts the built programs and judges them by exit code, output streams and the files they write.
// Most tests go through batch(), which runs one program and hands back its streams as text;
// split(), csv_rows() and table_rows() take that text apart. Expected results mostly come from
// running the program another way: one thread against four, a whole batch against its blocks, a
// CSV row against the interactive page. Tests that need a signal or a memory limit start the
// program themselves, through posix_spawn or a shell.
extern char** environ;

// A sanitizer's shadow memory takes more address space than the limits
// below leave (GCC and clang say so in their own ways).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SPREDIX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Defined for either compiler's way of saying so, and read by the two tests that limit address
// space. The feature check is nested inside the #elif because a preprocessor without __has_feature
// could not parse the call in the same condition.
#define SPREDIX_TEST_SANITIZED 1
#endif
#endif

namespace spredix::test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" as written, which the CSV tests compare byte for byte. A file that
// cannot be opened reads as an empty string, so a missing file shows up as a failed comparison in
// the caller.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Empty pieces between two separators are kept, but an empty piece at the very end is not:
// "a\nb\n" gives two lines and "a,,b" three fields. Callers that need a last empty field append
// one more separator first.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t next; (next = text.find(separator, at)) != std::string::npos;
       at = next + separator.size()) {
    out.push_back(text.substr(at, next - at));
  }
  if (at < text.size()) out.push_back(text.substr(at));
  return out;
}

// Used on both sides of a row comparison, so blanks that pad a screen row do not count.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The batch's files.
struct Folder : test::TempFolder {
  Folder() : TempFolder("spredix-batch") {}
};

struct Batch {
  // Stays -1 for a program that did not exit by itself, so it matches none of the expected exit
  // codes.
  int code = -1;
  std::string out, err;
};

// Each call makes its own folder for the two streams, since one test calls this from eight threads
// at once. The result is built from the files before the folder object goes out of scope.
Batch batch(const std::string& program, const std::vector<std::string>& args) {
  const Folder folder;
  std::vector<std::string> argv = {(fs::path(SPREDIX_BIN_DIR) / program).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  const SpawnResult r = spawn_and_wait({.argv = argv,
                                        .stdout_path = (folder / "out").string(),
                                        .stderr_path = (folder / "err").string(),
                                        .time_limit_seconds = 120});
  return {r.exited ? r.exit_code : -1, file_text(folder / "out"), file_text(folder / "err")};
}

// The rows after the header, each split into its fields (the figures and
// error texts hold no comma).
std::vector<std::vector<std::string>> csv_rows(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  const std::vector<std::string> lines = split(file_text(path), "\r\n");
  // The loop starts at 1 to pass over the header. The added comma saves the last field when it is
  // empty, as the error of a good run is: "7,0.5," becomes "7,0.5,," and splits into "7", "0.5"
  // and "".
  for (std::size_t i = 1; i < lines.size(); ++i) rows.push_back(split(lines[i] + ",", ","));
  return rows;
}

std::string without_wall_time(const std::string& summary, const Texts& t) {
  // The label before the first "{}" of the language's own text marks the line to drop, so this
  // works for Dutch and English alike. That line holds the elapsed time and the thread count,
  // which differ between runs that must otherwise agree.
  const std::string wall = std::string(t.batch.wall_time.substr(0, t.batch.wall_time.find("{}")));
  std::string out;
  for (const std::string& line : split(summary, "\n")) {
    if (!line.starts_with(wall)) out += line + "\n";
  }
  return out;
}

const Texts& texts_of(const std::string& program) {
  return program == "spredix_nl" ? kDutchTexts : kEnglishTexts;
}

// Every line breaks one rule: --runs without --choice or the reverse, no runs at all, an option of
// the other choice, a distance of 11 on a field 10 wide, or a value out of its range. All must be
// refused before anything is printed on standard output.
TEST(Batch, BadValuesEndWithOneLineAndExitCode2) {
  const std::vector<std::vector<std::string>> lines = {
      {"--runs", "10"},
      {"--runs", "0", "--choice", "1"},
      {"--choice", "1"},
      {"--runs", "10", "--choice", "2", "--density", "1"},
      {"--runs", "10", "--choice", "1", "--distance", "2"},
      {"--runs", "10", "--choice", "2", "--nx", "10", "--distance", "11"},
      {"--runs", "10", "--choice", "1", "--density", "11"},
      {"--runs", "10", "--choice", "1", "--ny", "151"},
      {"--runs", "10", "--choice", "1", "--jobs", "0"},
  };
  for (const std::string& program : kPrograms) {
    for (const auto& args : lines) {
      SCOPED_TRACE(program + " " + testing::PrintToString(args));
      const Batch r = batch(program, args);
      EXPECT_EQ(r.code, 2);
      EXPECT_TRUE(r.err.starts_with(program + ": --")) << r.err;
      // The first line break is also the last character, so the error is exactly one line.
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST(Batch, SameOutputForOneAndFourThreadsAndCheckedAndFastBuilds) {
  const Folder folder;
  for (const std::vector<std::string>& experiment :
       {std::vector<std::string>{"--choice", "1", "--density", "2"},
        std::vector<std::string>{"--choice", "2", "--nx", "50", "--ny", "30", "--distance", "2"},
        std::vector<std::string>{"--choice", "1", "--density", "2", "--scales"},
        std::vector<std::string>{"--choice", "2", "--nx", "50", "--ny", "30", "--distance", "2",
                                 "--scales"}}) {
    // Holds the one-thread CSV of the fast build, which runs first, for comparison with the other
    // build's.
    std::string fast_csv;
    for (const std::string& program : {std::string("spredix_en_fast"), std::string("spredix_en")}) {
      std::vector<std::string> args = {"--runs", "300", "--seed", "77"};
      args.insert(args.end(), experiment.begin(), experiment.end());
      std::vector<Batch> runs;
      std::vector<std::string> csvs;
      for (const char* jobs : {"1", "4"}) {
        const fs::path csv = folder / (program + jobs + ".csv");
        std::vector<std::string> line = args;
        line.insert(line.end(), {"--jobs", jobs, "--csv", csv.string()});
        runs.push_back(batch(program, line));
        ASSERT_EQ(runs.back().code, 0) << runs.back().err;
        csvs.push_back(file_text(csv));
      }
      // Rows have to come out in seed order whichever thread finishes first, so the files must be
      // equal byte for byte and not just hold the same rows.
      EXPECT_EQ(csvs[0], csvs[1]) << program;
      EXPECT_EQ(without_wall_time(runs[0].out, kEnglishTexts),
                without_wall_time(runs[1].out, kEnglishTexts));
      // On the first program this makes the comparison below trivial; on the second it sets that
      // program's CSV against the fast one's.
      if (fast_csv.empty()) fast_csv = csvs[0];
      EXPECT_EQ(csvs[0], fast_csv) << "checked and fast builds differ";
    }
  }
}

// A batch split into blocks of consecutive seeds, as the page's workers
// run it: each block writes its sums and its CSV rows, and the summary,
// the charts and the CSV header come from the blocks' sums, the whole
// batch's but for its wall time and threads, which the caller gives.
TEST(Batch, BlocksSummedApartGiveTheWholeBatchsSummaryChartsAndCsv) {
  const Folder folder;
  // The seeds pass 2^32 - 1 in the second block.
  constexpr std::uint32_t kSeed = 4294967290u;
  // Each pair is an offset from the first seed and a number of runs, 1 + 5 + 6 = 12 in all. The
  // second block ends at seed 4294967290 + 5 = 4294967295, the largest of 32 bits, and the third
  // starts at kSeed + 6, which wraps to 0.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks = {{0, 1}, {1, 5}, {6, 6}};
  for (const std::vector<std::string>& experiment :
       {std::vector<std::string>{"--choice", "1", "--density", "2", "--scales"},
        std::vector<std::string>{"--choice", "2", "--nx", "50", "--ny", "30", "--distance", "2",
                                 "--scales"}}) {
    SCOPED_TRACE(experiment[1]);
    // Every command of this test is built here, so the experiment's options are the same
    // throughout; sums made with other parameters would be refused. Only the runs, the first seed
    // and the extra options vary.
    const auto line = [&](std::uint32_t runs, std::uint32_t seed, std::vector<std::string> more) {
      std::vector<std::string> args = {"--runs", std::to_string(runs), "--seed",
                                       std::to_string(seed)};
      args.insert(args.end(), experiment.begin(), experiment.end());
      args.insert(args.end(), more.begin(), more.end());
      return args;
    };
    const auto files = [&](const std::string& name) {
      return std::vector<std::string>{"--csv",         (folder / (name + ".csv")).string(),
                                      "--plot",        (folder / (name + ".png")).string(),
                                      "--plot-scales", (folder / (name + "-scales.png")).string()};
    };
    std::vector<std::string> whole_args = line(12, kSeed, files("whole"));
    whole_args.insert(whole_args.end(), {"--jobs", "1"});
    const Batch whole = batch("spredix_en", whole_args);
    ASSERT_EQ(whole.code, 0) << whole.err;

    std::string sums, rows;
    for (const auto& [first, runs] : blocks) {
      // Each block keeps a sums file of its own, as the stopped batch below reads two of them
      // again, while block.csv is overwritten and therefore read at once.
      const fs::path block_sums = folder / ("block" + std::to_string(first));
      const fs::path block_csv = folder / "block.csv";
      const Batch block = batch(
          "spredix_en",
          line(runs, kSeed + first, {"--sums", block_sums.string(), "--csv", block_csv.string()}));
      ASSERT_EQ(block.code, 0) << block.err;
      EXPECT_EQ(block.out, "") << "a block's sums stand in for its summary";
      // The blocks are joined as plain text in seed order, the order the reader asks for.
      sums += file_text(block_sums);
      rows += file_text(block_csv);
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program opens it.
    std::ofstream(folder / "all.sums", std::ios::binary) << sums;
    std::vector<std::string> from_sums_args = line(12, kSeed, files("merged"));
    // The merging program did not run the batch itself, so it is told the time and the threads:
    // 2500 ms must appear as "2.500 s" and 3 as "3 threads".
    from_sums_args.insert(from_sums_args.end(), {"--from-sums", (folder / "all.sums").string(),
                                                 "--wall-ms", "2500", "--jobs", "3"});
    const Batch merged = batch("spredix_en", from_sums_args);
    ASSERT_EQ(merged.code, 0) << merged.err;
    EXPECT_EQ(without_wall_time(merged.out, kEnglishTexts),
              without_wall_time(whole.out, kEnglishTexts));
    EXPECT_NE(merged.out.find("\nWall time: 2.500 s, 3 threads\n"), std::string::npos)
        << merged.out;
    const std::string header = file_text(folder / "merged.csv");
    // The first "\r\n" is at the end of the file, so merging writes no rows. The rows come from
    // the blocks, whose CSV files have no header, and header plus rows must equal the whole
    // batch's file.
    EXPECT_EQ(header.find("\r\n"), header.size() - 2) << "the header alone";
    EXPECT_EQ(header + rows, file_text(folder / "whole.csv"));
    for (const char* chart : {".png", "-scales.png"}) {
      // Charts are compared as bytes, so drawing from merged sums must give the very same image
      // file.
      EXPECT_EQ(file_text(folder / ("merged" + std::string(chart))),
                file_text(folder / ("whole" + std::string(chart))))
          << chart;
    }

    // The first blocks of a stopped batch: its runs done, marked as such.
    std::ofstream(folder / "first.sums", std::ios::binary)
        << file_text(folder / "block0") << file_text(folder / "block1");
    // Blocks 0 and 1 hold 1 + 5 = 6 of the 12 runs asked for. Sums that cover only the start of
    // the batch are accepted, but the program ends with code 4 and says so in its summary.
    std::vector<std::string> stopped_args =
        line(12, kSeed, {"--from-sums", (folder / "first.sums").string()});
    const Batch stopped = batch("spredix_en", stopped_args);
    EXPECT_EQ(stopped.code, 4) << stopped.err;
    const Batch six = batch("spredix_en", line(6, kSeed, {"--jobs", "1"}));
    // Drops the three lines that must differ between a stopped batch of 12 and a finished one of
    // 6: the runs, the wall time and the interruption. What is left has to be the same.
    const auto figures = [](const std::string& summary) {
      std::string out;
      for (const std::string& l : split(summary, "\n")) {
        if (!l.starts_with("Runs: ") && !l.starts_with("Wall time: ") &&
            !l.starts_with("Interrupted: "))
          out += l + "\n";
      }
      return out;
    };
    EXPECT_EQ(figures(stopped.out), figures(six.out));
    EXPECT_NE(stopped.out.find("\nInterrupted: the figures cover the first 6 of the 12 runs.\n"),
              std::string::npos)
        << stopped.out;
  }
}

TEST(Batch, SumsOfAnotherBatchOrMoreRunsAreRefused) {
  const Folder folder;
  const fs::path sums = folder / "block.sums";
  ASSERT_EQ(
      batch("spredix_en", {"--runs", "5", "--choice", "1", "--seed", "9", "--sums", sums.string()})
          .code,
      0);
  const std::string other = "the sums of other parameters than this batch's";
  for (const auto& [args, line, reason] :
       std::initializer_list<std::tuple<std::vector<std::string>, int, std::string>>{
           {{"--runs", "4", "--choice", "1"}, 3, "the blocks hold more runs than the batch"},
           {{"--runs", "5", "--choice", "1", "--density", "0.3"}, 2, other},
           {{"--runs", "5", "--choice", "1", "--scales"}, 2, other},
           {{"--runs", "5", "--choice", "2"}, 2, other},
           {{"--runs", "5", "--choice", "1", "--seed", "10"},
            3,
            "the first block does not start at the batch's first seed"}}) {
    std::vector<std::string> command = args;
    if (command.size() % 2 == 0 &&
        std::find(command.begin(), command.end(), "--seed") == command.end())
      command.insert(command.end(), {"--seed", "9"});
    command.insert(command.end(), {"--from-sums", sums.string()});
    const Batch r = batch("spredix_en", command);
    EXPECT_EQ(r.code, 2) << testing::PrintToString(args);
    // The whole of standard error is compared, so the path, the line number, the reason and the
    // single line break are all fixed.
    EXPECT_EQ(r.err, "spredix_en: --from-sums: " + sums.string() + ":" + std::to_string(line) +
                         ": " + reason + "\n");
    EXPECT_EQ(r.out, "");
  }
  // The Dutch program reads sums written by the English one and refuses them at the same line,
  // with the reason in its own language.
  const Batch dutch = batch(
      "spredix_nl", {"--runs", "4", "--choice", "1", "--seed", "9", "--from-sums", sums.string()});
  EXPECT_EQ(dutch.err, "spredix_nl: --from-sums: " + sums.string() +
                           ":3: de blokken bevatten meer runs dan de reeks runs\n");
}

// A class's runs, each the first run of its own seed, summed in any order:
// refused as a batch's blocks, taken with --own-seeds, and then the same
// figures as the batch over those seeds, the runs line naming the lowest.
TEST(Batch, RunsAtSeedsOfTheirOwnAreSummedWithOwnSeeds) {
  const Folder folder;
  std::string pooled;
  for (const char* seed : {"8", "7", "9"}) {
    const fs::path one = folder / (std::string(seed) + ".sums");
    ASSERT_EQ(batch("spredix_en",
                    {"--runs", "1", "--choice", "2", "--seed", seed, "--sums", one.string()})
                  .code,
              0);
    // The files are joined in the order 8, 7, 9, so the seeds neither start at the batch's first
    // seed nor rise one by one.
    pooled += file_text(one);
  }
  const fs::path sums = folder / "class.sums";
  std::ofstream(sums, std::ios::binary) << pooled;
  const std::vector<std::string> summary = {"--runs",      "3",          "--choice",  "2",
                                            "--seed",      "7",          "--wall-ms", "0",
                                            "--from-sums", sums.string()};
  const Batch refused = batch("spredix_en", summary);
  EXPECT_EQ(refused.code, 2);
  EXPECT_THAT(refused.err,
              testing::HasSubstr(sums.string() + ":3: the first block does not start"));

  std::vector<std::string> own = summary;
  own.push_back("--own-seeds");
  const Batch pooled_summary = batch("spredix_en", own);
  ASSERT_EQ(pooled_summary.code, 0) << pooled_summary.err;
  const Batch whole =
      batch("spredix_en", {"--runs", "3", "--choice", "2", "--seed", "7", "--jobs", "1"});
  const std::string runs_line = "Runs: 3, first seed 7 (run k has seed 7 + k)\n";
  const std::string own_line = "Runs: 3, each at a seed of its own, the lowest 7\n";
  ASSERT_THAT(whole.out, testing::HasSubstr(runs_line));
  ASSERT_THAT(pooled_summary.out, testing::HasSubstr(own_line));
  const auto without_time = [](std::string text, const std::string& line) {
    text.replace(text.find(line), line.size(), "");
    return text.substr(0, text.find("Wall time"));
  };
  EXPECT_EQ(without_time(pooled_summary.out, own_line), without_time(whole.out, runs_line));

  // Here no sums are given, and the option is refused with its own name in the error.
  const Batch alone = batch("spredix_en", {"--runs", "3", "--choice", "2", "--own-seeds"});
  EXPECT_EQ(alone.code, 2);
  EXPECT_THAT(alone.err, testing::HasSubstr("--own-seeds"));
}

// The number of the first line of `text` that starts with `start`.
std::size_t line_of(const std::string& text, const std::string& start) {
  // Looking for the line break before `start` keeps a match in the middle of a line from counting;
  // the first line has no such break and is tested by itself.
  const std::size_t at = text.starts_with(start) ? 0 : text.find("\n" + start);
  EXPECT_NE(at, std::string::npos) << start;
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n')) + 1 +
         (at == 0 ? 0 : 1);
}

// The text with the first `from` after `after` replaced by `to`.
std::string replaced(std::string text, const std::string& after, const std::string& from,
                     const std::string& to) {
  // The search begins where `after` is found, so a short text such as "0.25" is changed on the
  // intended line and not at an earlier place. An empty `after` searches from the start.
  const std::size_t at = text.find(from, text.find(after));
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// Two blocks of 20 runs made by the program, edited: each text refused at
// its line with exit code 2, the reader's one line on stderr. Most edits
// are closed again (a matching end line), so that the check behind the
// checksum is the one that refuses them.
TEST(Batch, SumsThatCannotBeVouchedForAreRefusedAtTheirLine) {
  const Folder folder;
  constexpr std::uint32_t kSeed = 100;
  for (const std::vector<std::string>& experiment :
       {std::vector<std::string>{"--choice", "1"}, std::vector<std::string>{"--choice", "2"},
        std::vector<std::string>{"--choice", "1", "--scales"},
        std::vector<std::string>{"--choice", "2", "--scales"}}) {
    SCOPED_TRACE(testing::PrintToString(experiment));
    // The two flags decide which extra cases apply: totals lines are edited for choice 2, the
    // tosses count for choice 1, cells and scales lines only with --scales.
    const bool fill = experiment[1] == "2", scales = experiment.size() == 3;
    // Makes real sums of 20 runs from the given seed, with this experiment's options, so the edits
    // below start from text the program accepts.
    const auto block = [&](std::uint32_t seed) {
      const fs::path path = folder / ("block" + std::to_string(seed));
      std::vector<std::string> args = {"--runs", "20",         "--seed", std::to_string(seed),
                                       "--sums", path.string()};
      args.insert(args.end(), experiment.begin(), experiment.end());
      EXPECT_EQ(batch("spredix_en", args).code, 0);
      return file_text(path);
    };
    // The seeds are 100 to 119 in a, 120 to 139 in b and 121 to 140 in gap, so a followed by gap
    // leaves out seed 120 alone.
    const std::string a = block(kSeed), b = block(kSeed + 20), gap = block(kSeed + 21);
    const std::string both = a + b;
    const auto lines = [](const std::string& text) {
      return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    const std::size_t in_b = lines(a);  // b's line k is line in_b + k
    // The first figure line without its line break, to be cut into words or replaced as a whole.
    const std::string first_figure = both.substr(
        both.find("figure "), both.find('\n', both.find("figure ")) - both.find("figure "));
    // The first figure line with its words i and j swapped, or word i replaced.
    const auto figure_with = [&](std::size_t i, std::size_t j, const std::string& word = "") {
      // Word 0 is "figure", word 1 the count, and words 4 and 5 the smallest and largest value.
      // The line is put together again with single blanks, set in place of the old one, and the
      // text is sealed so that the checksum matches.
      std::vector<std::string> w = split(first_figure, " ");
      if (word.empty())
        std::swap(w[i], w[j]);
      else
        w[i] = word;
      std::string line = w[0];
      for (std::size_t k = 1; k < w.size(); ++k) line += " " + w[k];
      return test::sealed(replaced(both, "", first_figure, line));
    };
    // `line` is where the reader must report the fault, which is not always the edited line: an
    // edit that is not sealed is noticed only at the block's end line.
    struct Case {
      const char* what;
      std::string text;
      std::size_t line;
      std::string reason;
    };
    // 2^128 is 340282366920938463463374607431768211456; this is one more, so no unsigned 128-bit
    // integer can hold it.
    const std::string past_2_128 = "340282366920938463463374607431768211457";
    // A second block's lines count on from the first's, so a fault on its block line is reported
    // at in_b + 3. Where a line is removed, the line number is still taken from the unedited text,
    // because nothing above the gap has moved. The texts that are cut, repeated, gapped or swapped
    // are not sealed: their blocks keep the end lines the program wrote, except where the cut
    // takes it away.
    std::vector<Case> cases = {
        {"cut in its last bytes", both.substr(0, both.size() - 3), lines(both),
         "the block ends here without its \"end\" line (the file cut short?)"},
        {"a block given twice", a + a, in_b + 3,
         "a seed out of place: the blocks follow each other seed by seed"},
        {"a gap between blocks", a + gap, in_b + 3,
         "a seed out of place: the blocks follow each other seed by seed"},
        {"blocks swapped", b + a, 3, "the first block does not start at the batch's first seed"},
        {"edited, not closed again", replaced(both, "", "block 100 20", "block 100 19"), lines(a),
         "the \"end\" line's count or checksum does not match the block"},
        {"no first line",
         test::sealed(replaced(
             both, "", both.substr(both.find("first "), both.find("figure ") - both.find("first ")),
             "")),
         line_of(both, "first "), "a \"first\" line expected here"},
        {"a number past 2^128", figure_with(2, 2, past_2_128), line_of(both, "figure "),
         "a number of the \"figure\" line is malformed or out of its range"},
        {"nan", test::sealed(replaced(both, "parameters", "0.25", "nan")), 2,
         "a number of the \"parameters\" line is malformed or out of its range"},
        {"inf", test::sealed(replaced(both, "parameters", "0.25", "inf")), 2,
         "a number of the \"parameters\" line is malformed or out of its range"},
        {"a seed past its type",
         test::sealed(replaced(both, "block", "block 100", "block 4294967296")), 3,
         "a number of the \"block\" line is malformed or out of its range"},
        {"a sign", test::sealed(replaced(both, "block", "block 100", "block +100")), 3,
         "a number of the \"block\" line is malformed or out of its range"},
        {"leading junk", test::sealed(replaced(both, "block", "block 100", "block 0100")), 3,
         "a number of the \"block\" line is malformed or out of its range"},
        {"a count that disagrees with the runs",
         test::sealed(replaced(both, "figure ", "figure 20", "figure 19")),
         line_of(both, "figure "),
         "a count of the \"figure\" line disagrees with the block's runs"},
        {"errors beyond the runs",
         test::sealed(replaced(both, "block", "block 100 20 0", "block 100 20 21")), 3,
         "a count of the \"block\" line disagrees with the block's runs"},
    };
    // The smallest and largest value of the first figure swapped.
    if (split(first_figure, " ")[4] != split(first_figure, " ")[5]) {
      // Added only when the two words differ. If they were equal, swapping them would leave the
      // text as it was, and the program would rightly accept it.
      cases.push_back({"smallest above largest", figure_with(4, 5), line_of(both, "figure "),
                       "the sums of the \"figure\" line are beyond what its runs can make"});
    }
    if (!fill) {
      // 650 is the tosses count of the default field. The replacement is the largest signed 32-bit
      // number, so it can be read as a number and has to be refused by a range check.
      cases.push_back({"a tosses count of 2147483647",
                       test::sealed(replaced(both, "first", " 650 ", " 2147483647 ")),
                       line_of(both, "first "),
                       "a number of the \"first\" line is malformed or out of its range"});
    } else {
      const std::size_t totals = line_of(both, "totals ");
      const std::size_t totals_end = both.find('\n', both.find("totals "));
      // Taking totals_end - 1 characters drops the line break and the last digit too, so the text
      // ends inside a number. What remains may still look like a complete number, so the missing
      // end of the line has to be noticed.
      cases.push_back({"cut inside the last number of a totals line",
                       both.substr(0, totals_end - 1), totals,
                       "the block ends here without its \"end\" line (the file cut short?)"});
      cases.push_back(
          {"a totals line of 2147483647",
           test::sealed(replaced(
               both, "", both.substr(both.find("totals "), totals_end - both.find("totals ")),
               "totals 2147483647")),
           totals, "a number of the \"totals\" line is malformed or out of its range"});
      // Adds 6000 words to the line, more than the 2600 positions of the default field. The text
      // is sealed, so it is the length of the line that has to be refused and not its checksum.
      std::string longer;
      for (int i = 0; i < 3000; ++i) longer += " 0 0";
      cases.push_back(
          {"a totals line longer than the field",
           test::sealed(both.substr(0, totals_end) + longer + both.substr(totals_end)), totals,
           "a \"totals\" line with too few or too many words, or a blank out of place"});
    }
    if (scales) {
      // Cuts from the first cells line up to the first pairs line, so a pairs line now stands
      // where a cells line is due.
      const std::size_t cells = both.find("cells ");
      cases.push_back({"no cells lines",
                       test::sealed(both.substr(0, cells) + both.substr(both.find("pairs "))),
                       line_of(both, "cells "), "a \"cells\" line expected here"});
      cases.push_back({"a scales count that disagrees with the runs",
                       test::sealed(replaced(both, "", "scales 20", "scales 19")),
                       line_of(both, "scales "),
                       "a count of the \"scales\" line disagrees with the block's runs"});
    }
    // One path serves all cases, and each case writes the file anew before the program reads it.
    const fs::path sums = folder / "edited.sums";
    std::vector<std::string> args = {"--runs",      "40",         "--seed", std::to_string(kSeed),
                                     "--from-sums", sums.string()};
    args.insert(args.end(), experiment.begin(), experiment.end());
    // The blocks as made: the summary of the 40 runs in one batch.
    std::ofstream(sums, std::ios::binary) << both;
    const Batch merged = batch("spredix_en", args);
    // The unedited text must be accepted first, or the refusals below would say nothing about the
    // edits.
    ASSERT_EQ(merged.code, 0) << merged.err;
    std::vector<std::string> whole_args = {"--runs", "40", "--seed", std::to_string(kSeed)};
    whole_args.insert(whole_args.end(), experiment.begin(), experiment.end());
    const Batch whole = batch("spredix_en", whole_args);
    EXPECT_EQ(without_wall_time(merged.out, kEnglishTexts),
              without_wall_time(whole.out, kEnglishTexts));
    for (const Case& c : cases) {
      std::ofstream(sums, std::ios::binary) << c.text;
      const Batch r = batch("spredix_en", args);
      EXPECT_EQ(r.code, 2) << c.what;
      // An exact match, so the reader stops at the first fault and adds no second message.
      EXPECT_EQ(r.err, "spredix_en: --from-sums: " + sums.string() + ":" + std::to_string(c.line) +
                           ": " + c.reason + "\n")
          << c.what;
      EXPECT_EQ(r.out, "") << c.what;
    }
  }
}

// The statistics page of the interactive program after --seed `seed`
// and the same answers.
Snapshot interactive_page(const std::string& program, unsigned seed, const std::string& answers) {
  const RunResult r = run({.program = program, .keys = kPastHelp + answers, .seed = seed});
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  return r.screen;
}

void expect_row(const Snapshot& page, int row, const std::string& expected) {
  // Rows are counted from 1, as on the screen. at() throws for a row the snapshot does not have
  // instead of reading past its end.
  EXPECT_EQ(rtrim(page.rows.at(static_cast<std::size_t>(row - 1))), rtrim(expected))
      << "row " << row;
}

void expect_random_page(const Snapshot& page, const std::vector<std::string>& csv, const Texts& t) {
  // The fields of a row for choice 1 are the seed, the positions, the second number of the title,
  // and from field 3 on the shares for k = 0 to 20. Positions go to the formatter as 16 bits,
  // enough for the largest field used here, 200 x 150 = 30000.
  const int positions = std::stoi(csv[1]);
  expect_row(
      page, 1,
      format_using(t.occupancy_title, std::vector<UsingValue>{
                                          UsingValue::integer(static_cast<std::int16_t>(positions)),
                                          UsingValue::real(std::stof(csv[2]))}));
  for (int k = 0; k <= 20; ++k) {
    // The share is read back as a float and formatted with the page's own template, so the page
    // and the CSV must agree to the last digit shown. k = 0 stands on row 4 and k = 20 on row 24.
    const float share = std::stof(csv[static_cast<std::size_t>(3 + k)]);
    expect_row(
        page, 4 + k,
        format_using(t.occupancy_line,
                     std::vector<UsingValue>{UsingValue::real(share),
                                             UsingValue::integer(static_cast<std::int16_t>(k))}));
  }
}

void expect_fill_page(const Snapshot& page, const std::vector<std::string>& csv, const Texts& t) {
  // positions, distance, max. occupancy, by tossing, by filling in, total
  const auto count = [&](std::size_t column) {
    // Column numbers count from the seed at 0, so the six counts named above are fields 1 to 6.
    return static_cast<std::int16_t>(std::stoi(csv[column]));
  };
  expect_row(page, 1,
             format_using(t.fill_title, std::vector<UsingValue>{UsingValue::integer(count(6))}));
  // Rows 4 to 9 show fields 1 to 6 in the same order, each behind its own label. The title on row
  // 1 repeats field 6, the total.
  for (std::size_t row = 0; row < 6; ++row) {
    expect_row(page, static_cast<int>(4 + row),
               std::string(t.fill_labels[row]) + format_free(count(1 + row)));
  }
  const float distance = std::stof(csv[7]);
  // The language decides how the distance is written, either freely or through a template, so the
  // expected text has to follow the same flag.
  const std::string shown = t.equivalent_distance_plain
                                ? format_free(distance)
                                : format_using(t.equivalent_distance_template,
                                               std::vector<UsingValue>{UsingValue::real(distance)});
  expect_row(page, 10, std::string(t.fill_labels[6]) + shown);
}

TEST(Batch, RunKGivesThePageOfTheInteractiveProgramAfterSeedSPlusK) {
  struct Case {
    std::string name;
    std::vector<std::string> options;
    std::string answers;
    std::uint32_t seed;
  };
  // The second case asks for 200 * 150 * 2.5 = 75000 tosses, which is above the cap, and its first
  // seed is two below 2^32, so the seeds wrap within the five runs. The answers give the
  // interactive program the same values as the options, and an empty <Enter> accepts a default.
  const std::vector<Case> cases = {
      {"choice 1 at the defaults", {"--choice", "1"}, "1<Enter><Enter><Enter><Enter>x", 1000},
      {"choice 1 capped at 32000 tosses",
       {"--choice", "1", "--nx", "200", "--ny", "150", "--density", "2.5"},
       "1<Enter>200<Enter>150<Enter>2.5<Enter>zx",
       4294967294u},
      {"choice 2",
       {"--choice", "2", "--nx", "40", "--ny", "25", "--distance", "2"},
       "2<Enter>40<Enter>25<Enter>2<Enter>x",
       31},
      {"choice 2 at the defaults", {"--choice", "2"}, "2<Enter><Enter><Enter><Enter>x", 123456},
  };
  const Folder folder;
  for (const std::string& program : kPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(program + ", " + c.name);
      const fs::path csv = folder / "runs.csv";
      std::vector<std::string> args = {"--runs", "5",         "--seed", std::to_string(c.seed),
                                       "--csv",  csv.string()};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const Batch b = batch(program, args);
      ASSERT_EQ(b.code, 0) << b.err;
      const auto rows = csv_rows(csv);
      ASSERT_EQ(rows.size(), 5u);
      // The first, middle and last of the five runs are checked. From seed 4294967294 they have
      // the seeds 4294967294, 0 and 2.
      for (const std::size_t k : {0u, 2u, 4u}) {
        const std::uint32_t seed = c.seed + static_cast<std::uint32_t>(k);  // wraps at 2^32
        SCOPED_TRACE("run " + std::to_string(k));
        ASSERT_EQ(rows[k][0], std::to_string(seed));
        // The last field is the error. A run that ended with one has no page of figures to
        // compare, so the test stops here.
        ASSERT_EQ(rows[k].back(), "") << "run ended with " << rows[k].back();
        const Snapshot page = interactive_page(program, seed, c.answers);
        // options[1] is the value after --choice, and the two choices have different pages and CSV
        // columns.
        if (c.options[1] == "1") {
          expect_random_page(page, rows[k], texts_of(program));
        } else {
          expect_fill_page(page, rows[k], texts_of(program));
        }
      }
    }
  }
}

// The numbers of a summary's table, whatever its language.
std::vector<std::string> table_numbers(const std::string& summary) {
  const std::vector<std::string> lines = split(summary, "\n");
  std::vector<std::string> numbers;
  bool table = false;
  for (const std::string& line : lines) {
    // The table starts after the first empty line. Later empty lines are passed over, so tables
    // further down are read as well.
    if (line.empty()) {
      table = true;
      continue;
    }
    if (!table) continue;
    std::istringstream words(line);
    for (std::string w; words >> w;) {
      // A word counts as a number when it starts with a digit, or with a sign that has something
      // after it; a dash on its own is text.
      if (w.find_first_of("0123456789") == 0 || (w.size() > 1 && (w[0] == '+' || w[0] == '-')))
        numbers.push_back(w);
    }
  }
  return numbers;
}

TEST(Batch, SummaryHasTheSameShapeAndFiguresInBothLanguages) {
  for (const std::vector<std::string>& experiment :
       {std::vector<std::string>{"--choice", "1"}, std::vector<std::string>{"--choice", "2"}}) {
    std::vector<std::string> args = {"--runs", "200", "--seed", "5"};
    args.insert(args.end(), experiment.begin(), experiment.end());
    const Batch en = batch("spredix_en", args);
    const Batch nl = batch("spredix_nl", args);
    ASSERT_EQ(en.code, 0);
    ASSERT_EQ(nl.code, 0);
    const auto en_lines = split(en.out, "\n"), nl_lines = split(nl.out, "\n");
    ASSERT_EQ(en_lines.size(), nl_lines.size());
    // Heading, field, runs, errors, wall time, an empty line, the table:
    // its header and one row per figure (choice 1: share(0) to share(20)
    // and above 20, then a note).
    EXPECT_EQ(en_lines.size(), experiment[1] == "1" ? 6u + 1 + 22 + 1 : 6u + 1 + 6);
    EXPECT_EQ(en_lines[5], "");
    EXPECT_EQ(table_numbers(en.out), table_numbers(nl.out));
    EXPECT_GT(table_numbers(en.out).size(), 20u);
    EXPECT_NE(en.out.find(" 5 "), std::string::npos) << "the first seed";
  }
}

// A terminal for a program's standard error, where a batch shows its
// progress line; read() returns what the program has written so far.
class Terminal {
 public:
  // Opens the controlling side of a pseudo-terminal. The other side can be opened only after
  // grantpt and unlockpt, and its path is stored only if every step worked, so an empty path()
  // means there is no terminal.
  Terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      if (const char* name = ::ptsname(master_)) path_ = name;
    }
  }
  // Closing this side hangs up the terminal, so the object has to outlive the program that writes
  // to it.
  ~Terminal() {
    if (master_ >= 0) ::close(master_);
  }
  // A copy would close the same descriptor a second time.
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  const std::string& path() const { return path_; }

  // Waits at most `seconds` for `text` among what was written; false when
  // it did not come.
  bool wait_for(const std::string& text, int seconds) {
    // A steady clock, so that setting the system's time does not move the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (seen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{master_, POLLIN, 0};
      // poll waits at most 100 ms at a time, so the deadline is looked at again even when the
      // program writes nothing.
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      // All output is kept and searched as a whole, so a text that arrives split over two reads is
      // still found.
      seen_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  int master_ = -1;
  std::string path_;
  std::string seen_;
};

// SIGTERM once the progress line shows the first runs done.
TEST(Batch, SigtermEndsTheBatchWithWholeRowsASummarySayingSoAndTheBreakCode) {
  const Folder folder;
  const fs::path csv = folder / "runs.csv";
  const std::vector<std::string> args = {(fs::path(SPREDIX_BIN_DIR) / "spredix_en").string(),
                                         "--runs",
                                         "1000000",
                                         "--choice",
                                         "2",
                                         "--nx",
                                         "200",
                                         "--ny",
                                         "150",
                                         "--distance",
                                         "2",
                                         "--jobs",
                                         "2",
                                         "--seed",
                                         "1",
                                         "--csv",
                                         csv.string()};
  std::vector<char*> argv;
  // argv points into the strings of `args`, which must therefore stay unchanged until the program
  // is started. posix_spawn wants pointers to non-const characters and a null pointer at the end.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string out_path = (folder / "out").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output goes to a file and standard error to the terminal, where the progress line
  // appears. O_NOCTTY below keeps the terminal from becoming the program's controlling terminal.
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  Terminal terminal;
  ASSERT_FALSE(terminal.path().empty()) << "no pseudo-terminal";
  posix_spawn_file_actions_addopen(&actions, 2, terminal.path().c_str(), O_RDWR | O_NOCTTY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The result is kept and asserted only after the program has ended; failing here at once would
  // leave a batch of a million runs going.
  const bool started = terminal.wait_for(" of 1000000 runs", 60);
  ::kill(pid, SIGTERM);
  int status = 0;
  pid_t ended = 0;
  // Asks every 10 ms without blocking, up to 1000 times, about 10 s in all; waitpid returns 0 as
  // long as the program is still running.
  for (int i = 0; i < 1000 && (ended = ::waitpid(pid, &status, WNOHANG)) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The program is killed and waited for before the test fails, so that neither a running process
  // nor a zombie is left behind.
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "still running 10 s after SIGTERM";
  }
  ASSERT_TRUE(started) << "no progress line within 60 s";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4) << "the Break code, as Ctrl+C gives in the interactive program";
  const std::string text = file_text(csv);
  ASSERT_TRUE(text.ends_with("\r\n"));
  const std::size_t columns = split(split(text, "\r\n")[0] + ",", ",").size();
  const auto rows = csv_rows(csv);
  ASSERT_GT(rows.size(), 0u);
  // Fewer rows than runs asked for shows that the signal, and not the end of the work, stopped the
  // batch.
  ASSERT_LT(rows.size(), 1'000'000u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), columns) << "row " << i;
    // Row i has seed 1 + i with no gap, so the file holds the first runs of the batch and not
    // whichever ones the two threads had finished.
    ASSERT_EQ(rows[i][0], std::to_string(1 + i));
  }
  const std::string summary = file_text(folder / "out");
  // The summary must name the number of rows actually in the CSV, so that the figures and the rows
  // cover the same runs.
  EXPECT_NE(summary.find("Interrupted: the figures cover the first " + std::to_string(rows.size()) +
                         " of the 1000000 runs."),
            std::string::npos)
      << summary;
}

// The process's CPU affinity, for the programs it starts, kept for the
// scope.
class Affinity {
 public:
  // Saves the present mask before setting the new one. A started program inherits the mask, which
  // is how the limit reaches it.
  explicit Affinity(const cpu_set_t& cores) {
    ::sched_getaffinity(0, sizeof before_, &before_);
    ok_ = ::sched_setaffinity(0, sizeof cores, &cores) == 0;
  }
  // Puts the old mask back, so that later tests in this process may use all their cores again.
  ~Affinity() { ::sched_setaffinity(0, sizeof before_, &before_); }
  bool ok() const { return ok_; }

 private:
  cpu_set_t before_{};
  bool ok_ = false;
};

TEST(Batch, DefaultThreadsAreTheCoresTheProgramMayRunOn) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  // The test needs a mask of exactly two cores, and with fewer than two allowed none can be made.
  if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one core only";
  // The first two cores this test may use.
  cpu_set_t two;
  CPU_ZERO(&two);
  // Picks from the allowed cores rather than cores 0 and 1, which a container or a job scheduler
  // may have taken away.
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &two);
  }
  const Affinity affinity(two);
  ASSERT_TRUE(affinity.ok());
  const Batch r = batch("spredix_en", {"--runs", "20", "--choice", "1", "--seed", "1"});
  EXPECT_EQ(r.code, 0) << r.err;
  // No --jobs is given, so the 2 has to come from the mask; counting the machine's cores would
  // give another number wherever it has more than two.
  EXPECT_NE(r.out.find(" s, 2 threads\n"), std::string::npos) << r.out;
}

// One thread is "1 thread", in both languages.
TEST(Batch, WallTimeLineCountsThreadsInTheSingularForOne) {
  struct Case {
    const char* program;
    const char* jobs;
    // The leading " s, " keeps "1 thread" from matching inside a larger number, and the line break
    // tells "thread" from "threads".
    const char* ending;
  };
  for (const Case& c :
       {Case{"spredix_en", "1", " s, 1 thread\n"}, Case{"spredix_en", "2", " s, 2 threads\n"},
        Case{"spredix_nl", "1", " s, 1 thread\n"}, Case{"spredix_nl", "2", " s, 2 threads\n"}}) {
    SCOPED_TRACE(std::string(c.program) + " --jobs " + c.jobs);
    const Batch r =
        batch(c.program, {"--runs", "4", "--choice", "1", "--seed", "1", "--jobs", c.jobs});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(c.ending), std::string::npos) << r.out;
  }
}

// The number after "first seed " in a summary.
std::string first_seed(const std::string& summary) {
  const std::string mark = "first seed ";
  const std::size_t at = summary.find(mark);
  // An empty string means the summary has no such text. Otherwise the seed runs up to the next
  // blank, so "first seed 7 (run k" gives "7".
  if (at == std::string::npos) return {};
  const std::size_t from = at + mark.size();
  return summary.substr(from, summary.find(' ', from) - from);
}

// Started together without --seed, batches take seeds of their own from
// the system; from the clock, in hundredths of a second, they shared one.
TEST(Batch, BatchesStartedTogetherWithoutASeedTakeFirstSeedsOfTheirOwn) {
  constexpr int kBatches = 8;
  // Sized in advance and not changed afterwards, so the reference each thread holds stays valid
  // and every thread writes an element of its own.
  std::vector<Batch> batches(kBatches);
  std::vector<std::thread> started;
  for (Batch& b : batches) {
    started.emplace_back([&b] {
      b = batch("spredix_en", {"--runs", "1", "--choice", "1", "--nx", "10", "--ny", "10"});
    });
  }
  // All threads are joined before any result is read.
  for (std::thread& t : started) t.join();
  std::set<std::string> seeds;
  for (const Batch& b : batches) {
    ASSERT_EQ(b.code, 0) << b.err;
    const std::string seed = first_seed(b.out);
    ASSERT_FALSE(seed.empty()) << b.out;
    // Within the range --seed takes, so that the batch can be run again.
    EXPECT_LE(std::stoull(seed), 4294967295ULL);
    seeds.insert(seed);
  }
  // The set drops repeated seeds, so it is smaller than the number of batches as soon as two of
  // them share one.
  EXPECT_EQ(seeds.size(), batches.size()) << "first seeds shared";
}

// Threads the system will not start (limits set by the shell before the
// program starts): the batch goes on with those it has, or in its main
// thread when it has none, with one note; its figures and its CSV are
// those of one thread, and no temporary file is left.
TEST(Batch, ThreadsTheSystemRefusesLeaveTheBatchOnThoseItHas) {
#ifdef SPREDIX_TEST_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory is beyond these limits";
#endif
  struct Case {
    const char* limits;
    const char* threads;  // the end of the summary's wall time line, "" for any
  };
  // ulimit counts in KB. Sixty-four stacks of 8 MB need 512 MB, about twice the first limit, so
  // some threads start and others do not. In the second case a single stack of 1000000 KB is
  // already larger than the 900000 KB of address space.
  const Case cases[] = {
      // Room for a few 8 MB stacks of workers, not for 64.
      {"ulimit -v 250000", ""},
      // A worker's stack is the stack limit: no room for one.
      {"ulimit -s 1000000 && ulimit -v 900000", "1 thread\n"},
  };
  const Folder folder;
  const std::vector<std::string> args = {"--runs", "300",  "--choice", "2",      "--nx",
                                         "40",     "--ny", "30",       "--seed", "11"};
  const fs::path one_csv = folder / "one.csv";
  std::vector<std::string> one = args;
  one.insert(one.end(), {"--jobs", "1", "--csv", one_csv.string()});
  // The same batch on one thread and without limits, whose summary and CSV the limited runs have
  // to repeat.
  const Batch alone = batch("spredix_en", one);
  ASSERT_EQ(alone.code, 0) << alone.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits);
    const fs::path csv = folder / "limited.csv";
    // The limits are set in the shell alone, so the test keeps its own memory. exec replaces the
    // shell by the program, whose exit code or signal then reaches the test directly; "$0" is the
    // program's path and "$@" its arguments.
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     std::string(c.limits) + " && exec \"$0\" \"$@\"",
                                     (fs::path(SPREDIX_BIN_DIR) / "spredix_en").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--jobs", "64", "--csv", csv.string()});
    const SpawnResult r = spawn_and_wait({.argv = argv,
                                          .stdout_path = (folder / "out").string(),
                                          .stderr_path = (folder / "err").string(),
                                          .time_limit_seconds = 120});
    const std::string out = file_text(folder / "out"), err = file_text(folder / "err");
    ASSERT_TRUE(r.exited) << "signal " << r.signal << ": " << err;
    EXPECT_EQ(r.exit_code, 0) << err;
    EXPECT_TRUE(err.starts_with("spredix_en: ") && err.find(" of the 64 threads asked for could be "
                                                            "started (") != std::string::npos)
        << err;
    // One note for the whole batch, however many of the 64 threads were refused.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(without_wall_time(out, kEnglishTexts), without_wall_time(alone.out, kEnglishTexts));
    // With an empty ending only the wall time itself is looked for, as how many threads fit under
    // the first limit depends on the system.
    EXPECT_NE(out.find(std::string(" s, ") + c.threads), std::string::npos) << out;
    EXPECT_EQ(file_text(csv), file_text(one_csv));
    // Removed after each case, so that the next one cannot pass on an old file and the count below
    // comes out at three.
    fs::remove(csv);
  }
  // one.csv and the streams' files alone: no temporary file left.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator{}), 3);
}

// A batch that runs out of memory (a sums file to read larger than the
// memory left to it): the interactive program's "Out of memory" and exit
// code, and no temporary file of its CSV left.
TEST(Batch, OutOfMemoryEndsWithExitCode7AndNoTemporaryFile) {
#ifdef SPREDIX_TEST_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory is beyond the limit";
#endif
  const Folder folder;
  const fs::path sums = folder / "big.sums";
  // 16 MB in a single line without a break. The limit of 20000 KB covers the program's own code
  // and libraries too, so the file does not fit into what is left.
  std::ofstream(sums) << std::string(std::size_t{16} << 20, 'a');
  const SpawnResult r = spawn_and_wait(
      {.argv = {"/bin/sh", "-c", "ulimit -v 20000 && exec \"$0\" \"$@\"",
                (fs::path(SPREDIX_BIN_DIR) / "spredix_en").string(), "--runs", "50", "--choice",
                "1", "--from-sums", sums.string(), "--csv", (folder / "out.csv").string()},
       .stderr_path = (folder / "err").string(),
       .time_limit_seconds = 60});
  // Read before the file is removed. Both the error file and the sums file have to go, so that
  // anything still in the folder must come from the program.
  const std::string err = file_text(folder / "err");
  fs::remove(folder / "err");
  ASSERT_TRUE(r.exited) << "signal " << r.signal << ": " << err;
  EXPECT_EQ(r.exit_code, 7) << err;
  EXPECT_EQ(err, "spredix_en: Out of memory\n");
  fs::remove(sums);
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(Batch, CsvOrChartThatCannotBeWrittenEndsWithExitCode2AndNoFile) {
  const Folder folder;
  for (const char* option : {"--csv", "--plot", "--plot-scales", "--sums"}) {
    // The parent folder does not exist, so opening the file for writing fails with the system's
    // message quoted below.
    const std::string path = (folder / "missing" / "out").string();
    const Batch r = batch("spredix_en", {"--runs", "10", "--choice", "1", option, path});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, std::string("spredix_en: ") + option + ": cannot write \"" + path +
                         "\": No such file or directory\n");
    // No summary is printed when an output file cannot be written.
    EXPECT_EQ(r.out, "");
  }
  // The program must not create the missing folder either.
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(Batch, MeanShareOfEmptyPositionsIsWithinFourStandardErrorsOfTheExpectation) {
  for (const std::string& program : kPrograms) {
    const Batch r = batch(program, {"--runs", "2000", "--choice", "1", "--seed", "2024"});
    ASSERT_EQ(r.code, 0);
    // The row of k = 0: k, mean, st.dev., st.err., expected, deviation.
    std::string row;
    // The row starts with k right-aligned in four places and a blank, so "   0 " finds k = 0 and
    // not 10 or 20.
    for (const std::string& line : split(r.out, "\n")) {
      if (line.starts_with("   0 ")) row = line;
    }
    std::istringstream words(row);
    // Starting values that fail the checks: if no row was found nothing is read, and k stays -1.
    double k = -1, mean = 0, sd = 0, se = 0, expected = 0, deviation = 99;
    words >> k >> mean >> sd >> se >> expected >> deviation;
    ASSERT_EQ(k, 0) << r.out;
    // The default field has 2600 positions, and each of the 650 tosses misses a given one with a
    // chance of 1 - 1/2600.
    EXPECT_NEAR(expected, 77.8763, 1e-4);  // 100 (1 - 1/2600)^650
    // The deviation is counted in standard errors, so chance alone would pass 4 only very rarely,
    // and the fixed seed gives the same result on every run.
    EXPECT_LT(std::abs(deviation), 4.0) << program << ": mean " << mean << ", st.err. " << se;
  }
}

// The rows of the table whose heading line starts with `heading`, up to
// the next empty line, split into words.
std::vector<std::vector<std::string>> table_rows(const std::string& summary,
                                                 std::string_view heading) {
  std::vector<std::vector<std::string>> rows;
  bool inside = false;
  for (const std::string& line : split(summary, "\n")) {
    // Reading starts at the heading and stops at the next empty line, so the tables further down
    // stay out.
    if (line.starts_with(heading)) inside = true;
    if (!inside) continue;
    if (line.empty()) break;
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    // A row counts only when its first word is all digits, which leaves out the heading and the
    // column titles.
    if (!words.empty() && words[0].find_first_not_of("0123456789") == std::string::npos)
      rows.push_back(words);
  }
  return rows;
}

TEST(Batch, ScalesOfChoiceOneAreRandomAtEveryCellSideOverTenThousandRuns) {
  for (const std::string& program : kPrograms) {
    SCOPED_TRACE(program);
    const Batch r =
        batch(program, {"--runs", "10000", "--choice", "1", "--seed", "77000", "--scales"});
    ASSERT_EQ(r.code, 0) << r.err;
    // s, cells as "65 x 40", mean, variance, var./mean, st.err., random, deviation.
    const auto cells = table_rows(r.out, texts_of(program).batch.cells_heading[0]);
    ASSERT_EQ(cells.size(), 5u) << r.out;
    for (const auto& row : cells) {
      // "65 x 40" splits into three words, which moves the later columns by two: var./mean is word
      // 6, its error word 7, the random value word 8 and the deviation word 9.
      ASSERT_EQ(row.size(), 10u);
      EXPECT_EQ(row[8], "1.0000") << "random, s = " << row[0];
      EXPECT_LT(std::abs(std::stod(row[9])), 4.0)
          << "s = " << row[0] << ": " << row[6] << " st.err. " << row[7];
    }
    // r, pairs, random, g(r), st.err., deviation.
    const auto pairs = table_rows(r.out, texts_of(program).batch.pairs_heading[0]);
    ASSERT_EQ(pairs.size(), 21u);
    // Word 5 is the deviation in standard errors, held to the same limit of 4 at each of the 21
    // distances.
    for (const auto& row : pairs) EXPECT_LT(std::abs(std::stod(row[5])), 4.0) << "r = " << row[0];
  }
}

TEST(Batch, ScalesOfChoiceTwoInTheCsvHaveNoPairBelowTheDistanceInAnyRun) {
  const Folder folder;
  const fs::path csv = folder / "runs.csv", chart = folder / "scales.png";
  const Batch r =
      batch("spredix_en", {"--runs", "200", "--choice", "2", "--distance", "4", "--seed", "3",
                           "--scales", "--csv", csv.string(), "--plot-scales", chart.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> header = split(split(file_text(csv), "\r\n")[0] + ",", ",");
  // Finds a column by its name, so the checks below do not depend on the order of the columns.
  const auto column = [&](const std::string& name) {
    const auto at = std::find(header.begin(), header.end(), name);
    EXPECT_NE(at, header.end()) << name;
    return static_cast<std::size_t>(at - header.begin());
  };
  EXPECT_EQ(header.back(), "error");
  const auto rows = csv_rows(csv);
  ASSERT_EQ(rows.size(), 200u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), header.size());
    // The distance is 4, so no pair may lie 1, 2 or 3 apart. The check is made on every run by
    // itself, where a mean over the runs could hide a rare pair.
    for (const char* below :
         {"pair_correlation_r1", "pair_correlation_r2", "pair_correlation_r3"}) {
      EXPECT_EQ(row[column(below)], "0") << below;
    }
    // At the distance itself pairs are allowed, and every run must have some; this also shows that
    // the zeros above are not just an empty column.
    EXPECT_NE(row[column("pair_correlation_r4")], "0");
    // Cells of one position: the occupations over the positions.
    EXPECT_DOUBLE_EQ(std::stod(row[column("cell_mean_s1")]),
                     std::stod(row[column("total_occupancy")]) / 2600);
    EXPECT_EQ(row[column("cell_mean_s32")], "");  // 2 x 1 cells of 32 on 65 x 40
  }
  // A PNG file starts with a byte that is not a letter, followed by "PNG".
  EXPECT_EQ(file_text(chart).substr(1, 3), "PNG");
  // The summary's tables in order: the page's figures, cells, pairs.
  const std::size_t cells = r.out.find("\nCounts in cells"),
                    pairs = r.out.find("\nPair correlation");
  // Checked first because npos is the largest value: the test that the page's figures come before
  // the cells would otherwise pass without a cells table.
  ASSERT_NE(cells, std::string::npos);
  EXPECT_GT(pairs, cells);
  EXPECT_LT(r.out.find("equivalent distance"), cells);
}

TEST(Batch, ScalesOnlyWhenAsked) {
  const Folder folder;
  const fs::path csv = folder / "runs.csv", chart = folder / "scales.bmp";
  // Neither --scales nor --plot-scales is given, so the summary and the CSV must not mention the
  // scales.
  const Batch plain = batch("spredix_en", {"--runs", "20", "--choice", "1", "--csv", csv.string()});
  ASSERT_EQ(plain.code, 0);
  EXPECT_EQ(plain.out.find("Counts in cells"), std::string::npos);
  EXPECT_EQ(file_text(csv).find("cell_mean"), std::string::npos);
  // The chart alone: neither the tables nor the columns.
  const Batch chart_only = batch("spredix_en", {"--runs", "20", "--choice", "1", "--csv",
                                                csv.string(), "--plot-scales", chart.string()});
  // --plot-scales needs the same figures for its chart, yet must not add them to the summary or to
  // the CSV, which this second batch writes over the first.
  ASSERT_EQ(chart_only.code, 0);
  EXPECT_EQ(chart_only.out.find("Counts in cells"), std::string::npos);
  EXPECT_EQ(file_text(csv).find("cell_mean"), std::string::npos);
  // BMP files start with "BM", so the format follows the ending of the file name.
  EXPECT_EQ(file_text(chart).substr(0, 2), "BM");
}

}  // namespace
}  // namespace spredix::test
