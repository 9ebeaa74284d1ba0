// SPDX-License-Identifier: MIT
// The batch driver with a fake experiment: run order whatever the threads,
// the seeds, runs with errors, a stop mid-batch and files it cannot write.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/batch_run.h"
#include "support/device_standin.h"
#include "texts/texts.h"

namespace spredix {
namespace {

namespace fs = std::filesystem;

// Figures made from the seed alone, so any run can be checked; seeds that
// are multiples of 7 end with an error.
ExperimentOutcome fake_run(const ExperimentParameters& p, std::uint32_t seed) {
  ExperimentOutcome o;
  o.seed = seed;
  if (seed % 7 == 0) {
    // The error outcome returns with its figures at their defaults, whichever experiment was
    // chosen.
    o.error = ErrorKind::SubscriptOutOfRange;
    return o;
  }
  if (p.choice == 1) {
    o.occupancy.positions = p.nx * p.ny;
    o.occupancy.tosses_made = 650;
    o.occupancy.tosses = 650;
    o.occupancy.density = p.density;
    // The first share follows the seed and the second takes the rest up to 100, so a row placed or
    // averaged wrongly shows in the figures.
    o.occupancy.share[0] = static_cast<float>(seed % 100) + 0.1f;
    o.occupancy.share[1] = 100 - o.occupancy.share[0];
  } else {
    // The total is the sum of its parts: seed 8 gives 158 by tossing and 30 by filling in, 188
    // together.
    o.fill = {.positions = p.nx * p.ny,
              .min_distance = p.min_distance,
              .max_occupancy = 300,
              .by_tossing = static_cast<int>(150 + seed % 50),
              .by_filling_in = 30,
              .total = static_cast<int>(180 + seed % 50),
              .equivalent_distance = 3.5f,
              .tosses_made = 1000 + seed % 500};
  }
  return o;
}

std::string file_text(const fs::path& path) {
  // Binary mode keeps the CR LF line ends and the image bytes as they are in the file.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The summary without its wall-time line (the one line that differs from
// one run of the same batch to the next).
std::string without_wall_time(const std::string& summary) {
  std::istringstream in(summary);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    // This line also names the number of threads, so dropping it lets summaries of batches with
    // different thread counts be compared as text.
    if (!line.starts_with("Wall time:")) out += line + "\n";
  }
  return out;
}

struct BatchResult {
  // A code that none of the tests expects, so a result that was never filled in cannot pass for a
  // finished batch.
  int code = -1;
  std::string summary, errors, csv;
  bool csv_exists = false;
};

// Gives the tests a folder of their own and collects what a batch leaves behind: exit code, both
// output streams and the CSV. Tests that need to interrupt a batch call run_with_stop with their
// own flag; the others go through run.
class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes running at the same time out of each other's folder,
    // which TearDown deletes with everything in it.
    dir_ = fs::temp_directory_path() / ("spredix-batch-run-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  BatchResult run(BatchSettings settings, const ExperimentFunction& experiment = fake_run) {
    // Nothing sets this flag, so the batch runs to its end or to its first write error.
    std::atomic<bool> no_stop{false};
    return run_with_stop(std::move(settings), experiment, no_stop);
  }

  BatchResult run_with_stop(BatchSettings settings, const ExperimentFunction& experiment,
                            std::atomic<bool>& stop) {
    // A test that names no CSV gets one inside the folder, where TearDown removes it.
    if (settings.csv_path.empty()) settings.csv_path = (dir_ / "runs.csv").string();
    std::ostringstream out, err;
    BatchResult r;
    r.code = run_batch(settings, experiment, kEnglishTexts, {out, err, "spredix_en"}, stop);
    r.summary = out.str();
    r.errors = err.str();
    r.csv_exists = fs::exists(settings.csv_path);
    // Only a regular file is read back. A device such as /dev/full gives zero bytes without end,
    // and reading it would never finish.
    if (fs::is_regular_file(settings.csv_path)) r.csv = file_text(settings.csv_path);
    return r;
  }

  fs::path dir_;
};

TEST_F(BatchRun, SameCsvAndSummaryForAnyNumberOfThreads) {
  // The threads start one another, many of them at 16 and 33 threads;
  // 33 threads share 1000 runs in chunks of one.
  for (const int choice : {1, 2}) {
    BatchSettings s{.parameters = {.choice = choice}, .runs = 1000, .first_seed = 40};
    // The batch on one thread is the reference; the seeds 40 to 1039 include error runs, so their
    // order is compared as well.
    s.jobs = 1;
    const BatchResult one = run(s);
    ASSERT_EQ(one.code, 0) << one.errors;
    for (const unsigned jobs : {2u, 4u, 7u, 16u, 33u}) {
      s.jobs = jobs;
      const BatchResult many = run(s);
      // Compared as whole texts: one row out of place or one digit changed by the way the runs
      // were shared out would fail.
      EXPECT_EQ(many.csv, one.csv) << jobs;
      EXPECT_EQ(without_wall_time(many.summary), without_wall_time(one.summary)) << jobs;
      EXPECT_NE(many.summary.find(" s, " + std::to_string(jobs) + " threads\n"), std::string::npos)
          << many.summary;
    }
  }
}

TEST_F(BatchRun, RunKHasSeedSPlusKWrappingAt2To32AndRowsInRunOrder) {
  // The first seed is 256 below 2^32, so run 256 has seed 0 and the 300th row has seed 43.
  const BatchResult r =
      run({.parameters = {.choice = 2}, .runs = 300, .first_seed = 0xFFFFFF00u, .jobs = 3});
  ASSERT_EQ(r.code, 0);
  std::istringstream in(r.csv);
  std::string line;
  // Skips the header, so that the loop sees rows of runs only.
  std::getline(in, line);
  std::uint32_t expected = 0xFFFFFF00u;
  int rows = 0;
  // The expected seed is an unsigned 32-bit number and wraps by itself from 4294967295 to 0.
  // getline takes off the line feed and leaves the carriage return, which is checked in the loop.
  for (; std::getline(in, line); ++rows, ++expected) {
    ASSERT_TRUE(line.ends_with("\r"));
    EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(expected));
  }
  EXPECT_EQ(rows, 300);
  EXPECT_NE(r.summary.find("first seed 4294967040"), std::string::npos) << r.summary;
}

TEST_F(BatchRun, RunsWithAnErrorAreCountedWithTheirSeedsAndLeftOutOfTheMeans) {
  // Seeds 1 to 20: 7 and 14 end with an error.
  const BatchResult r = run({.parameters = {.choice = 1}, .runs = 20, .first_seed = 1, .jobs = 2});
  // Runs that end with an error do not make the batch fail: the exit code is still 0.
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.summary.find("error (not in the figures): 2\n  seed 7: Subscript out of range\n"
                           "  seed 14: Subscript out of range\n"),
            std::string::npos)
      << r.summary;
  // share(0) of the 18 others: their seed + 0.1.
  double mean = 0;
  // The seeds 1 to 20 without 7 and 14 add up to 189, and 18 times 0.1 makes 190.8, so the mean is
  // 10.6. Counting the error runs as zeros would give 9.54.
  for (int seed = 1; seed <= 20; ++seed) mean += seed % 7 == 0 ? 0 : seed + 0.1;
  char expected[32];
  // The format repeats the column widths of the summary's table, so a change of layout there needs
  // the same change here.
  std::snprintf(expected, sizeof expected, "   0 %11.4f", mean / 18);
  EXPECT_NE(r.summary.find(expected), std::string::npos) << r.summary;
  // The row of an error run keeps its seed, and its first figure is empty instead of 0.
  EXPECT_NE(r.csv.find("\r\n7,,"), std::string::npos);
}

TEST_F(BatchRun, SummaryShape) {
  for (const int choice : {1, 2}) {
    const BatchResult r = run({.parameters = {.choice = choice}, .runs = 50, .first_seed = 1});
    std::istringstream in(r.summary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Heading, field, runs, errors with their seeds (7, 14, 21, 28, 35:
    // five shown of seven), wall time, an empty line, the table.
    const std::size_t table = 3 + 1 + 5 + 1 + 1;
    ASSERT_GT(lines.size(), table);
    EXPECT_EQ(lines[table - 1], "");
    // Choice 1 has a heading, 22 rows and one closing line; choice 2 has a heading and 6 rows.
    const std::size_t rows = choice == 1 ? 1 + 22 + 1 : 1 + 6;
    EXPECT_EQ(lines.size(), table + rows) << r.summary;
    // Rows must be as wide as the heading for the columns to line up. The closing line of choice 1
    // lies outside the loop, since it is not a row of the table.
    for (std::size_t i = table + 1; i < table + (choice == 1 ? 23 : 7); ++i) {
      EXPECT_EQ(lines[i].size(), lines[table].size()) << lines[i];
    }
  }
}

TEST_F(BatchRun, StopEndsTheBatchWithWholeRowsTheBreakCodeAndSaysSo) {
  // The stop comes during run 300 (seed 301): that run ends and no other
  // starts. One thread stops right there; with four, a chunk of another
  // thread may be cut short earlier, and the figures end where the first
  // chunk was cut.
  for (const unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    std::atomic<bool> stop{false};
    const auto stopping = [&](const ExperimentParameters& p, std::uint32_t seed) {
      // The flag is set from inside the experiment, so the run that sets it still returns its
      // outcome and must be counted.
      if (seed == 301) stop = true;
      return fake_run(p, seed);
    };
    const BatchResult r = run_with_stop(
        {.parameters = {.choice = 1}, .runs = 1'000'000, .first_seed = 1, .jobs = jobs}, stopping,
        stop);
    EXPECT_EQ(r.code, 4);
    EXPECT_TRUE(r.csv_exists);
    EXPECT_TRUE(r.csv.ends_with("\r\n"));
    // One line feed belongs to the header.
    const auto rows = std::count(r.csv.begin(), r.csv.end(), '\n') - 1;
    if (jobs == 1) {
      EXPECT_EQ(rows, 301);
    }
    EXPECT_GE(rows, 1);
    EXPECT_LE(rows, 301);
    // The first seed is 1, so row n has seed n. Finding the seed equal to the number of rows, and
    // not the next one, shows that the file ends where the summary says the figures end.
    EXPECT_NE(r.csv.find("\r\n" + std::to_string(rows) + ","), std::string::npos);
    EXPECT_EQ(r.csv.find("\r\n" + std::to_string(rows + 1) + ","), std::string::npos);
    EXPECT_NE(r.summary.find("Interrupted: the figures cover the first " + std::to_string(rows) +
                             " of the 1000000 runs."),
              std::string::npos)
        << r.summary;
  }
}

TEST_F(BatchRun, AStopAfterTheLastRunIsANormalEnd) {
  std::atomic<bool> stop{false};
  const auto stopping = [&](const ExperimentParameters& p, std::uint32_t seed) {
    // Seed 10 is the last run asked for. Nothing is left to skip, so the flag alone must not turn
    // a complete batch into an interrupted one.
    if (seed == 10) stop = true;
    return fake_run(p, seed);
  };
  const BatchResult r =
      run_with_stop({.parameters = {.choice = 2}, .runs = 10, .first_seed = 1}, stopping, stop);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.summary.find("Interrupted"), std::string::npos) << r.summary;
}

TEST_F(BatchRun, ProgressStartsWithTheFirstRunDoneAndEndsWithoutTimeLeft) {
  // The second run stops the batch: a progress line must have come after
  // the first, however many runs a chunk would hold later on.
  std::atomic<bool> stop{false};
  // A plain int is enough because the batch runs on one thread.
  int calls = 0;
  const auto stopping = [&](const ExperimentParameters& p, std::uint32_t seed) {
    if (++calls == 2) stop = true;
    return fake_run(p, seed);
  };
  BatchSettings s{.parameters = {.choice = 1}, .runs = 1'000'000, .first_seed = 1, .jobs = 1};
  s.show_progress = true;
  const BatchResult r = run_with_stop(s, stopping, stop);
  EXPECT_EQ(r.code, 4);
  // Progress goes to the error stream, and each update starts with a carriage return that
  // overwrites the one before.
  EXPECT_TRUE(r.errors.starts_with("\r1 of 1000000 runs, ")) << r.errors;
  EXPECT_EQ(r.errors.find("\r0 of"), std::string::npos) << r.errors;
  // The text after the last carriage return is the final update. It counts the run that was under
  // way at the stop, and it ends with a newline so that what follows starts on a fresh line.
  const std::string last = r.errors.substr(r.errors.rfind('\r'));
  EXPECT_TRUE(last.starts_with("\r2 of 1000000 runs, ")) << last;
  EXPECT_TRUE(last.ends_with("\n"));
  EXPECT_EQ(last.find("left"), std::string::npos) << last;
}

TEST_F(BatchRun, FileThatCannotBeWrittenIsAnErrorBeforeAnyRun) {
  int calls = 0;
  const auto counting = [&](const ExperimentParameters& p, std::uint32_t seed) {
    ++calls;
    return fake_run(p, seed);
  };
  // The parent folder does not exist, so opening the file fails whatever rights the test runs
  // with.
  const std::string missing = (dir_ / "no-such-folder" / "x").string();
  // When the plot is the bad path, the CSV has a good one in the test's folder. The check after
  // the loop therefore also fails if a CSV created before the plot was refused is left there.
  for (const bool csv : {true, false}) {
    BatchSettings s{.parameters = {.choice = 1}, .runs = 10, .jobs = 1};
    (csv ? s.csv_path : s.plot_path) = missing;
    const BatchResult r = run(s, counting);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.errors, std::string("spredix_en: ") + (csv ? "--csv" : "--plot") +
                            ": cannot write \"" + missing + "\": No such file or directory\n");
    EXPECT_EQ(r.summary, "");
    EXPECT_EQ(calls, 0);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 0)
      << "a file was left";
}

TEST_F(BatchRun, CsvWriteErrorStopsTheRunsAndEndsWithExitCode2AfterTheSummaryAndTheChart) {
  // Atomic because up to four threads count at the same time.
  std::atomic<int> calls{0};
  const auto counting = [&](const ExperimentParameters& p, std::uint32_t seed) {
    ++calls;
    return fake_run(p, seed);
  };
  const fs::path plot = dir_ / "chart.bmp";
  const std::string full = test::device_standin(dir_, "/dev/full");
  for (const unsigned jobs : {1u, 4u}) {
    calls = 0;
    // Without this the second round could find the chart of the first and pass without having
    // drawn one.
    fs::remove(plot);
    const BatchResult r = run({.parameters = {.choice = 1},
                               .runs = 1'000'000,
                               .first_seed = 1,
                               .jobs = jobs,
                               .csv_path = full,
                               .plot_path = plot.string()},
                              counting);
    // The batch also counts as interrupted, yet the code is 2 and not the 4 of a stop: the write
    // error takes precedence.
    EXPECT_EQ(r.code, 2);
    // The bound is loose on purpose of buffering: rows may collect in memory before a write fails,
    // but the batch must end long before its million runs.
    EXPECT_LT(calls, 100'000) << "ran on after the CSV failed";
    EXPECT_NE(r.summary.find("Interrupted: the figures cover the first "), std::string::npos)
        << r.summary;
    EXPECT_EQ(r.errors,
              "spredix_en: --csv: cannot write \"" + full + "\": No space left on device\n");
    EXPECT_EQ(file_text(plot).substr(0, 2), "BM") << "the chart of the runs done";
    // The output path must still be the device afterwards; replacing it with a finished file or
    // deleting it after the error would fail here.
    EXPECT_TRUE(fs::is_character_file(full));
  }
}

TEST_F(BatchRun, ChartIsAPngOfTheScreen) {
  for (const int choice : {1, 2}) {
    const fs::path plot = dir_ / ("chart" + std::to_string(choice) + ".png");
    const BatchResult r = run({.parameters = {.choice = choice},
                               .runs = 100,
                               .first_seed = 3,
                               .plot_path = plot.string()});
    ASSERT_EQ(r.code, 0);
    const std::string png = file_text(plot);
    // 33 bytes are the 8 of the PNG signature and the 25 of the header chunk, so the fields read
    // below are present.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Width and height in the header chunk: 640 x 480.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\xe0", 8));
  }
  // Only the files asked for: no temporary file left.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_FALSE(entry.path().filename().string().starts_with("."));
}

}  // namespace
}  // namespace spredix
