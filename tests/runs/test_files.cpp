// SPDX-License-Identifier: MIT
// The files a program writes and reads, as a user or an administrator
// names them (and as another user of the machine plants them): one row per
// kind of path, each the program run as a user starts it, with what it
// must give (exit code, the error line, where the rows and the summary
// went, what the path is afterwards), also when a stop signal comes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/other_user.h"
#include "support/spawn.h"
#include "support/temp_folder.h"

namespace spredix::test {
namespace {

namespace fs = std::filesystem;

// Runs a table of path situations through one parameterised test. A row gives the arguments, the
// preparation of a temporary folder, the expected exit code and error line, and a check of what is
// left behind. The fixture prepares the folder, may let another user plant something in it, starts
// the program with its streams redirected and passes the collected Outcome to the row's check.
// Threads serve pipes and FIFOs while the program runs, and stop signals wait until the program
// has a handler for them. System devices named by rows are recorded before a row and compared
// after it.
constexpr std::size_t kKeyFileLimit = 1024 * 1024;  // as README gives it

// A file that cannot be opened gives an empty string, so checks on its content fail without an
// exception. On a FIFO the open waits for a writer and the read goes on until the writer closes.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what a regular file held. On a FIFO the open waits until somebody reads, which is why
// run() calls this from a thread for fifo_writes.
void put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Counts newline characters, so a last line without one is not counted.
std::size_t lines_in(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A CSV of `runs` rows: its header, then the rows, CRLF line ends.
bool is_csv(const std::string& text, std::size_t runs) {
  // With 20 runs the text must hold 21 newlines, the header's and one for each row. The test of
  // the ending catches a last row that was cut off.
  return text.starts_with("seed,") && text.ends_with("\r\n") && lines_in(text) == runs + 1;
}

// The files in a folder whose names start with ".": temporary files left.
std::vector<std::string> hidden_files(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("."))
      names.push_back(entry.path().filename().string());
  }
  return names;
}

// File is {dir}/stdout. Pipe is drained by a thread during the run. ClosedPipe has lost its
// reading end before the program starts, so writes to it fail. Closed starts the program without a
// standard output, and DevFull accepts the open but refuses the writes.
enum class Stdout { File, Pipe, ClosedPipe, Closed, DevFull };

// What a row's check may look at. out is filled only for Stdout::File and Stdout::Pipe, and err is
// empty when standard error went to /dev/full. Use dir to find the files the program left.
struct Outcome {
  SpawnResult run;
  std::string out, err, fifo;  // standard output, standard error, what a FIFO's reader got
  fs::path dir;
};

// The rows use designated initialisers, which C++ accepts only in declaration order, so moving a
// field here breaks rows that name it. A row without code and error expects exit code 0 and no
// error line.
struct FileCase {
  std::string name;
  std::vector<std::string> args;  // after the program; "{dir}" is the test's folder
  std::string program = "spredix_en";
  int code = 0;
  std::string
      error;  // the error line, a regex after "PROGRAM: "; empty: stderr is quiet or a summary
  // The default does nothing, so the test calls prepare and check without asking whether a row set
  // them. plant has no such default and is tested before use.
  std::function<void(const fs::path& dir)> prepare = [](const fs::path&) {};
  // What another user plants in {dir}/shared, a sticky folder anyone may
  // write (as /tmp is), run as that user; the row needs one.
  std::function<int(const fs::path& shared)> plant;
  // Called last, after the exit code and the error line were compared.
  std::function<void(const Outcome&)> check = [](const Outcome&) {};
  Stdout stdout_to = Stdout::File;
  bool fifo_reader = false;       // read {dir}/fifo while the program runs
  bool fifo_holder = false;       // or fill it and read nothing more
  std::string fifo_writes;        // or write this to it
  long file_size_limit = -1;      // bytes (ulimit -f), when 0 or more
  bool needs_root = false;        // mknod
  bool read_only_folder = false;  // {dir}/ro, read-only
  // Nothing can be read back from standard error then, so such a row leaves error empty and rests
  // on the exit code.
  bool stderr_to_dev_full = false;
  // Sent once the program catches it, after the CSV's first row when
  // standard output is a pipe, and once {dir}/stop_after exists if given.
  int stop_signal = 0;
  // A path relative to the test's folder, without "{dir}", because run() joins it to the folder
  // itself.
  std::string stop_after;
};

// Has to stay above kCases: objects in one file are initialised from top to bottom, and the rows
// copy this list while the table is being built. The same goes for kScripted.
const std::vector<std::string> kBatch = {"--runs", "20", "--choice", "1", "--seed", "1"};
std::vector<std::string> batch_with(std::vector<std::string> more) {
  std::vector<std::string> args = kBatch;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}
const std::vector<std::string> kScripted = {"--headless", "--seed", "1", "--keys",
                                            ""};  // ends at the first page, code 3
std::vector<std::string> scripted_with(std::vector<std::string> more) {
  std::vector<std::string> args = kScripted;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// This phrase marks the summary of a batch, whichever stream it was sent to.
bool summary_in(const std::string& text) { return text.find("Wall time:") != std::string::npos; }

// lstat() does not follow links, so a link put in the device's place fails too. The fatal
// assertion leaves only this helper, and the calling check goes on.
void expect_character_device(const fs::path& path) {
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << path << " is no longer a device";
}

// A key file of `size` bytes that plays the help pages and ends at the
// menu: three blanks, then line ends, which a key file ignores.
std::string key_file_of(std::size_t size) { return "   " + std::string(size - 3, '\n'); }

// {dir}/private, a file of the caller's own that only the caller may read.
void make_private_file(const fs::path& dir) {
  put(dir / "private", "mine");
  // Mode 0600 lets the owner read and write and gives nobody else access.
  fs::permissions(dir / "private", static_cast<fs::perms>(0600));
}

// A batch long enough to be stopped, its CSV on standard output and its
// chart in the folder.
std::vector<std::string> long_batch() {
  // A million runs leave time for the signal to arrive while the batch is still working. The
  // "{dir}" in the chart's name is filled in later by with_dir().
  return {"--runs", "1000000", "--choice",   "2", "--nx",   "200",
          "--ny",   "150",     "--distance", "2", "--jobs", "2",
          "--seed", "1",       "--csv",      "-", "--plot", "{dir}/chart.png"};
}

// What a batch stopped by a signal leaves: whole rows, a summary saying so,
// the chart whole, no temporary file.
void expect_stopped_batch(const Outcome& o) {
  ASSERT_TRUE(o.out.starts_with("seed,") && o.out.ends_with("\r\n")) << o.out.substr(0, 200);
  // The header is not a run: 58 newlines mean 57 rows, and the summary must then speak of the
  // first 57. The assertion above has already returned on empty output, where this unsigned
  // subtraction would wrap round.
  const std::size_t rows = lines_in(o.out) - 1;
  EXPECT_GT(rows, 0u);
  EXPECT_NE(o.err.find("Interrupted: the figures cover the first " + std::to_string(rows) +
                       " of the 1000000 runs."),
            std::string::npos)
      << o.err;
  // A PNG file carries these three letters in its second to fourth bytes. If the chart is missing,
  // the text is empty and substr(1, 3) throws, which fails the row as well.
  EXPECT_EQ(file_text(o.dir / "chart.png").substr(1, 3), "PNG");
  EXPECT_TRUE(hidden_files(o.dir).empty());
}

// The part of an error line for a name: quoted, its control characters escaped.
const std::string kOddName = "a\nb\x1b[31mc\td\x7f\u00e9";
// Written as a regular expression for the error line: two backslashes match one printed backslash,
// and the bracket is escaped to stand for itself. The newline in the name must therefore show as a
// backslash and an "n", while the accented letter is expected unchanged.
const std::string kOddNameShown = R"(a\\nb\\x1b\[31mc\\td\\x7f)" + std::string("\u00e9");

// The error texts are regular expressions, and ".*" in them covers the temporary folder, whose
// name differs from run to run. A row's name becomes part of the test's name.
const std::vector<FileCase> kCases = {
    {.name = "LinkToAFileElsewhere",
     .args = batch_with({"--csv", "{dir}/link"}),
     .prepare =
         [](const fs::path& dir) {
           fs::create_directories(dir / "elsewhere");
           put(dir / "elsewhere" / "runs.csv", "old");
           // The target is given in full, so the link leads to runs.csv in the other folder.
           fs::create_symlink(dir / "elsewhere" / "runs.csv", dir / "link");
         },
     .check =
         [](const Outcome& o) {
           // is_symlink() looks at the link itself. A writer that renamed a finished file over the
           // given name would leave a regular file here and "old" in the target.
           EXPECT_TRUE(fs::is_symlink(o.dir / "link")) << "the link was replaced";
           EXPECT_TRUE(is_csv(file_text(o.dir / "elsewhere" / "runs.csv"), 20));
           // Looks in the target's folder, where a temporary file made next to the real file would
           // be left.
           EXPECT_TRUE(hidden_files(o.dir / "elsewhere").empty());
           EXPECT_TRUE(summary_in(o.out));
         }},
    {.name = "FifoWithAReader",
     .args = batch_with({"--csv", "{dir}/fifo"}),
     .prepare = [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0); },
     .check =
         [](const Outcome& o) {
           // The reader thread in run() collected this while the program was writing.
           EXPECT_TRUE(is_csv(o.fifo, 20)) << o.fifo;
           EXPECT_TRUE(fs::is_fifo(o.dir / "fifo"));
           EXPECT_TRUE(summary_in(o.out));
         },
     .fifo_reader = true},
    {.name = "DevStdoutIntoAPipe",
     .args = batch_with({"--csv", "/dev/stdout"}),
     .check =
         [](const Outcome& o) {
           // The pipe is still the program's standard output here, so a summary on the same stream
           // would spoil the CSV. is_csv() notices that through the line count and the ending.
           EXPECT_TRUE(is_csv(o.out, 20)) << o.out;
           EXPECT_TRUE(summary_in(o.err)) << "the summary goes to stderr when the CSV takes stdout";
         },
     .stdout_to = Stdout::Pipe},
    {.name = "DashForStandardOutput",
     .args = batch_with({"--csv", "-"}),
     .check =
         [](const Outcome& o) {
           EXPECT_TRUE(is_csv(o.out, 20)) << o.out;
           EXPECT_TRUE(summary_in(o.err));
           EXPECT_FALSE(fs::exists(o.dir / "-"));
         }},
    {.name = "DevFull",
     .args = batch_with({"--csv", "/dev/full"}),
     .code = 2,
     .error = R"(--csv: cannot write "/dev/full": No space left on device)",
     .check =
         [](const Outcome& o) {
           // /dev/full can be opened for writing and fails only when data is written. The runs can
           // therefore be done before the error shows, and their summary is still expected.
           EXPECT_TRUE(summary_in(o.out)) << "the summary of the runs done";
           expect_character_device("/dev/full");
         }},
    {.name = "ChartAcrossScalesToDevFull",
     .args = batch_with({"--scales", "--plot-scales", "/dev/full", "--csv", "{dir}/runs.csv"}),
     .code = 2,
     .error = R"(--plot-scales: cannot write "/dev/full": No space left on device)",
     .check =
         [](const Outcome& o) {
           EXPECT_NE(o.out.find("Pair correlation"), std::string::npos) << "the whole summary";
           // A failure of one output must not cost the user the other one.
           EXPECT_TRUE(is_csv(file_text(o.dir / "runs.csv"), 20)) << "the other file, whole";
           expect_character_device("/dev/full");
         }},
    {.name = "ChartAcrossScalesToStandardOutput",
     .args = batch_with({"--plot-scales", "-"}),
     .check =
         [](const Outcome& o) {
           EXPECT_EQ(o.out.substr(1, 3), "PNG");
           EXPECT_TRUE(summary_in(o.err));
         }},
    {.name = "DeviceNodeMadeWithMknod",
     .args = batch_with({"--csv", "{dir}/null", "--plot", "{dir}/null"}),
     .prepare =
         [](const fs::path& dir) {
           // Major 1, minor 3 is the null device on Linux, here under a name inside the test's
           // folder. Both outputs may name it, as they may name /dev/null.
           ASSERT_EQ(::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         },
     .check =
         [](const Outcome& o) {
           // A writer that renames a temporary file over its target would turn this node into a
           // regular file.
           expect_character_device(o.dir / "null");
           EXPECT_TRUE(hidden_files(o.dir).empty());
         },
     .needs_root = true},
    {.name = "FileSizeLimit",
     .args = {"--runs", "1000000", "--choice", "1", "--nx", "10", "--ny", "5", "--seed", "1",
              "--csv", "{dir}/runs.csv"},
     .code = 2,
     .error = R"(--csv: cannot write ".*/runs.csv": File too large)",
     .prepare = [](const fs::path& dir) { put(dir / "runs.csv", "old"); },
     .check =
         [](const Outcome& o) {
           // The limit is 64 * 512 = 32768 bytes. A million rows need at least 2,000,000 bytes for
           // their line ends alone, so the write must fail part way, and the earlier content has
           // to survive that.
           EXPECT_EQ(file_text(o.dir / "runs.csv"), "old");
           EXPECT_TRUE(hidden_files(o.dir).empty());
           // The failed write has to stop the batch early, so the summary covers only part of the
           // runs. The exit code is still 2, for the file error, and not the 4 of a stop signal.
           EXPECT_NE(o.out.find("Interrupted"), std::string::npos) << "the batch ran on: " << o.out;
         },
     .file_size_limit = 64 * 512},
    {.name = "ReadOnlyFolder",
     .args = batch_with({"--csv", "{dir}/ro/runs.csv"}),
     .code = 2,
     .error = R"(--csv: cannot write ".*/ro/runs.csv": (Read-only file system|Permission denied))",
     .check = [](const Outcome& o) { EXPECT_EQ(o.out, "") << "no run before the error"; },
     .read_only_folder = true},
    {.name = "MissingFolder",
     .args = batch_with({"--csv", "{dir}/missing/runs.csv"}),
     .code = 2,
     .error = R"(--csv: cannot write ".*/missing/runs.csv": No such file or directory)",
     .check = [](const Outcome& o) { EXPECT_EQ(o.out, ""); }},
    {.name = "ClosedPipe",
     .args = batch_with({"--csv", "-"}),
     .code = 2,
     .error = R"(--csv: cannot write "-": Broken pipe)",
     .check = [](const Outcome& o) { EXPECT_TRUE(summary_in(o.err)); },
     .stdout_to = Stdout::ClosedPipe},
    {.name = "ClosedPipeForADump",
     .args = scripted_with({"--dump-text", "-", "--log", "{dir}/log"}),
     .code = 2,
     .error = R"(--dump-text: cannot write "-": Broken pipe)",
     .check =
         [](const Outcome& o) { EXPECT_TRUE(file_text(o.dir / "log").ends_with("\"exit\":2}\n")); },
     .stdout_to = Stdout::ClosedPipe},
    {.name = "LogToDevFull",
     .args = scripted_with({"--log", "/dev/full", "--dump-text", "{dir}/screen.txt"}),
     .code = 2,
     .error = R"(--log: cannot write "/dev/full": No space left on device)",
     .check =
         [](const Outcome& o) {
           // One line for each of the 30 screen rows. The failing log must not keep the dump from
           // being written.
           EXPECT_EQ(lines_in(file_text(o.dir / "screen.txt")), 30u) << "the dump, whole";
         }},
    {.name = "ScreenDumpToDevFull",
     .args = scripted_with(
         {"--dump-screen", "/dev/full", "--dump-text", "{dir}/screen.txt", "--log", "{dir}/log"}),
     .code = 2,
     .error = R"(--dump-screen: cannot write "/dev/full": No space left on device)",
     .check =
         [](const Outcome& o) {
           EXPECT_EQ(lines_in(file_text(o.dir / "screen.txt")), 30u);
           // The log has to record the failure of the dump, so its last entry can be written only
           // once the outcome of the dump is known.
           EXPECT_TRUE(file_text(o.dir / "log").ends_with("\"exit\":2}\n"))
               << "the code the run ends with";
         }},
    {.name = "DevZeroAsKeyFile",
     .args = {"--headless", "--keys-file", "/dev/zero"},
     .code = 2,
     .error = R"(--keys-file: cannot read "/dev/zero": longer than 1 MiB)"},
    {.name = "KeyFileOneByteTooLong",
     .args = {"--headless", "--keys-file", "{dir}/keys"},
     .code = 2,
     .error = R"(--keys-file: cannot read ".*/keys": longer than 1 MiB)",
     .prepare = [](const fs::path& dir) { put(dir / "keys", key_file_of(kKeyFileLimit + 1)); }},
    {.name = "KeyFileAtTheLimit",
     .args = {"--headless", "--seed", "1", "--keys-file", "{dir}/keys", "--dump-text",
              "{dir}/screen.txt"},
     .code = 3,
     .prepare = [](const fs::path& dir) { put(dir / "keys", key_file_of(kKeyFileLimit)); },
     .check =
         [](const Outcome& o) {
           // The file is exactly 1024 * 1024 = 1048576 bytes: three blanks and 1048573 line ends.
           // It must be accepted and played, while the row above has one byte more and must be
           // refused.
           EXPECT_NE(file_text(o.dir / "screen.txt").find("-> 3 = "), std::string::npos);
         }},
    {.name = "FifoAsKeyFile",
     .args = {"--headless", "--seed", "1", "--keys-file", "{dir}/fifo", "--dump-text",
              "{dir}/screen.txt"},
     .code = 3,
     .prepare = [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0); },
     .check =
         [](const Outcome& o) {
           // Three <Enter> keys from the FIFO lead to the same text as the three blanks of the key
           // file above.
           EXPECT_NE(file_text(o.dir / "screen.txt").find("-> 3 = "), std::string::npos);
         },
     .fifo_writes = "<Enter><Enter><Enter>"},

    // Another user's link, FIFO or file in a sticky folder: refused as the
    // kernel's protections refuse the shell, before any run.
    {.name = "LinkAnotherUserPlantedInAStickyFolder",
     .args = batch_with({"--csv", "{dir}/shared/out.csv"}),
     .code = 2,
     .error = R"(--csv: cannot write ".*/shared/out.csv": Permission denied)",
     .prepare = make_private_file,
     .plant =
         [](const fs::path& shared) {
           // shared.parent_path() is the test's folder, so the link leads to the file made by
           // make_private_file(). The call's result, 0 on success, is what plant() checks.
           return ::symlink((shared.parent_path() / "private").c_str(),
                            (shared / "out.csv").c_str());
         },
     .check =
         [](const Outcome& o) {
           // Unchanged content shows that the output was not written through the link.
           EXPECT_EQ(file_text(o.dir / "private"), "mine");
           EXPECT_EQ(o.out, "") << "no run";
         }},
    {.name = "LogLinkAnotherUserPlantedInAStickyFolder",
     .args = scripted_with({"--log", "{dir}/shared/log"}),
     .code = 2,
     .error = R"(--log: cannot write ".*/shared/log": Permission denied)",
     .prepare = make_private_file,
     .plant =
         [](const fs::path& shared) {
           return ::symlink((shared.parent_path() / "private").c_str(), (shared / "log").c_str());
         },
     .check = [](const Outcome& o) { EXPECT_EQ(file_text(o.dir / "private"), "mine"); }},
    {.name = "FifoAnotherUserPlantedInAStickyFolder",
     .args = batch_with({"--csv", "{dir}/shared/out.csv"}),
     .code = 2,
     .error = R"(--csv: cannot write ".*/shared/out.csv": Permission denied)",
     .plant = [](const fs::path& shared) { return ::mkfifo((shared / "out.csv").c_str(), 0666); },
     .check = [](const Outcome& o) { EXPECT_TRUE(fs::is_fifo(o.dir / "shared" / "out.csv")); }},

    // A FIFO nobody reads: the wait for its reader ends at a stop signal.
    {.name = "FifoWithoutAReaderEndsAtSigterm",
     .args = batch_with({"--csv", "{dir}/runs.csv", "--plot", "{dir}/fifo"}),
     .code = 4,
     .error = R"(--plot: cannot write ".*/fifo": Interrupted system call)",
     .prepare = [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0); },
     .check =
         [](const Outcome& o) {
           // The program is stopped while it waits to open the chart's FIFO, so the CSV must not
           // appear under its own name, not even empty.
           EXPECT_FALSE(fs::exists(o.dir / "runs.csv"));
           EXPECT_TRUE(hidden_files(o.dir).empty()) << "the CSV's temporary file";
           EXPECT_TRUE(fs::is_fifo(o.dir / "fifo"));
         },
     .stop_signal = SIGTERM},
    {.name = "ScriptedRunAtASnapshotToAFifoEndsAtSighup",
     .args = {"--headless", "--seed", "1", "--keys", "<snap s>", "--snap-dir", "{dir}/snaps",
              "--log", "{dir}/log", "--dump-text", "{dir}/screen.txt"},
     .code = 4,
     .error = R"(--snap-dir: cannot write ".*/snaps/s.png": Interrupted system call)",
     .prepare =
         [](const fs::path& dir) {
           // The folder and the FIFO exist before the run, so the program meets the FIFO under the
           // name of its own snapshot picture. Nobody reads it, and opening it for writing waits.
           fs::create_directories(dir / "snaps");
           ASSERT_EQ(::mkfifo((dir / "snaps" / "s.png").c_str(), 0600), 0);
         },
     .check =
         [](const Outcome& o) {
           // The signal interrupts a snapshot, but the log must still be closed with the exit
           // code, and the dump below must still be written. stop_after holds the signal back
           // until s.colours exists, so it comes when the run has reached the snapshot.
           EXPECT_TRUE(file_text(o.dir / "log").ends_with("\"exit\":4}\n"))
               << file_text(o.dir / "log");
           EXPECT_EQ(lines_in(file_text(o.dir / "screen.txt")), 30u) << "the dump, whole";
           EXPECT_TRUE(hidden_files(o.dir).empty());
           EXPECT_TRUE(hidden_files(o.dir / "snaps").empty());
         },
     .stop_signal = SIGHUP,
     .stop_after = "snaps/s.colours"},

    {.name = "FifoWhoseReaderReadsNoMoreEndsAtSigterm",
     .args = {"--runs", "1000000", "--choice", "1", "--nx", "10", "--ny", "5", "--seed", "1",
              "--csv", "{dir}/fifo", "--plot", "{dir}/chart.png"},
     .code = 4,
     .error = R"(--csv: cannot write ".*/fifo": Interrupted system call)",
     .prepare = [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0); },
     .check =
         [](const Outcome& o) {
           // The batch had begun when its CSV got stuck on the full FIFO, so the summary has to
           // say that it covers only part of the runs.
           EXPECT_NE(o.out.find("Interrupted: the figures cover the first "), std::string::npos)
               << o.out;
           EXPECT_EQ(file_text(o.dir / "chart.png").substr(1, 3), "PNG") << "the other file, whole";
           EXPECT_TRUE(hidden_files(o.dir).empty());
         },
     .fifo_holder = true,
     .stop_signal = SIGTERM},

    // Each stop signal ends a batch as SIGTERM does.
    {.name = "BatchEndsAtSigterm",
     .args = long_batch(),
     .code = 4,
     .check = expect_stopped_batch,
     .stdout_to = Stdout::Pipe,
     .stop_signal = SIGTERM},
    {.name = "BatchEndsAtSigint",
     .args = long_batch(),
     .code = 4,
     .check = expect_stopped_batch,
     .stdout_to = Stdout::Pipe,
     .stop_signal = SIGINT},
    {.name = "BatchEndsAtSighup",
     .args = long_batch(),
     .code = 4,
     .check = expect_stopped_batch,
     .stdout_to = Stdout::Pipe,
     .stop_signal = SIGHUP},
    {.name = "BatchEndsAtSigquit",
     .args = long_batch(),
     .code = 4,
     .check = expect_stopped_batch,
     .stdout_to = Stdout::Pipe,
     .stop_signal = SIGQUIT},

    // Standard output checked to its end: a summary, --help and --version
    // that cannot be written are exit code 2.
    {.name = "SummaryToAFullDevice",
     .args = kBatch,
     .code = 2,
     .error = "cannot write standard output: No space left on device",
     .stdout_to = Stdout::DevFull},
    {.name = "SummaryToAClosedStandardOutput",
     .args = kBatch,
     .code = 2,
     .error = "cannot write standard output: Bad file descriptor",
     .stdout_to = Stdout::Closed},
    {.name = "SummaryPastTheFileSizeLimit",
     .args = kBatch,
     .code = 2,
     .error = "cannot write standard output: File too large",
     .file_size_limit = 1024},
    {.name = "HelpToAFullDevice",
     .args = {"--help"},
     .code = 2,
     .error = "cannot write standard output: No space left on device",
     .stdout_to = Stdout::DevFull},
    {.name = "HelpPastTheFileSizeLimit",
     .args = {"--help"},
     .code = 2,
     .error = "cannot write standard output: File too large",
     .file_size_limit = 1024},
    {.name = "VersionToAClosedStandardOutput",
     .args = {"--version"},
     .code = 2,
     .error = "cannot write standard output: Bad file descriptor",
     .stdout_to = Stdout::Closed},
    {.name = "SummaryAndErrorsBothToAFullDevice",
     .args = kBatch,
     .code = 2,
     .stdout_to = Stdout::DevFull,
     .stderr_to_dev_full = true},
    {.name = "ScriptedRunWithStandardOutputClosed",
     .args = scripted_with({"--dump-text", "{dir}/screen.txt"}),
     .code = 3,
     .check = [](const Outcome& o) { EXPECT_EQ(lines_in(file_text(o.dir / "screen.txt")), 30u); },
     .stdout_to = Stdout::Closed},

    // One output, one file.
    {.name = "CsvAndChartOnOneFile",
     .args = batch_with({"--csv", "{dir}/x", "--plot", "{dir}/x"}),
     .code = 2,
     .error = R"(--csv and --plot name the same file ".*/x": each output needs a file of its own)",
     .check =
         [](const Outcome& o) {
           // The clash has to be found before either output is created.
           EXPECT_FALSE(fs::exists(o.dir / "x"));
           EXPECT_EQ(o.out, "") << "no run";
         }},
    {.name = "CsvAndSumsOnOneFileThroughALink",
     .args = batch_with({"--csv", "{dir}/x", "--sums", "{dir}/link"}),
     .code = 2,
     .error =
         R"(--csv and --sums name the same file ".*/link": each output needs a file of its own)",
     .prepare =
         [](const fs::path& dir) {
           put(dir / "x", "old");
           // A relative target is resolved from the link's own folder, so this leads to {dir}/x.
           // The two options give different names for one file, and comparing the names as text
           // would miss that.
           fs::create_symlink("x", dir / "link");
         },
     .check = [](const Outcome& o) { EXPECT_EQ(file_text(o.dir / "x"), "old"); }},
    {.name = "SumsReadReplacedByTheCsv",
     .args = batch_with({"--from-sums", "{dir}/s", "--csv", "{dir}/s"}),
     .code = 2,
     .error =
         R"(--csv and --from-sums name the same file ".*/s": each output needs a file of its own)",
     .prepare = [](const fs::path& dir) { put(dir / "s", "old"); },
     .check = [](const Outcome& o) { EXPECT_EQ(file_text(o.dir / "s"), "old"); }},
    {.name = "CsvAndChartOnStandardOutput",
     .args = batch_with({"--csv", "-", "--plot", "/dev/stdout"}),
     .code = 2,
     .error =
         R"(--csv and --plot name the same file "/dev/stdout": each output needs a file of its own)"},
    {.name = "CsvToTheFileStandardOutputGoesTo",
     .args = batch_with({"--csv", "{dir}/stdout"}),
     .code = 2,
     .error =
         R"(--csv and standard output name the same file ".*/stdout": each output needs a file of its own)"},
    {.name = "LogAndDumpOnOneFile",
     .args = scripted_with({"--log", "{dir}/out", "--dump-text", "{dir}/./out"}),
     .code = 2,
     .error =
         R"(--dump-text and --log name the same file ".*/out": each output needs a file of its own)",
     .check = [](const Outcome& o) { EXPECT_FALSE(fs::exists(o.dir / "out")); }},
    {.name = "SameFileInDutch",
     .args = batch_with({"--csv", "{dir}/x", "--plot", "{dir}/x"}),
     .program = "spredix_nl",
     .code = 2,
     .error =
         R"(--csv en --plot noemen hetzelfde bestand ".*/x": elke uitvoer vraagt een eigen bestand)"},
    {.name = "LinkToDevStdoutIntoAFile",
     .args = batch_with({"--csv", "{dir}/to_stdout"}),
     .prepare = [](const fs::path& dir) { fs::create_symlink("/dev/stdout", dir / "to_stdout"); },
     .check =
         [](const Outcome& o) {
           // The link leads to /dev/stdout and from there to {dir}/stdout, where this row's output
           // goes. If that file were replaced by a new one, the program's open descriptor would
           // still belong to the old one.
           EXPECT_TRUE(is_csv(o.out, 20)) << "written into standard output's file, not replaced";
           EXPECT_TRUE(summary_in(o.err));
         }},
    {.name = "KeyFileReplacedByTheLog",
     .args = {"--headless", "--keys-file", "{dir}/keys", "--log", "{dir}/keys"},
     .code = 2,
     .error =
         R"(--log and --keys-file name the same file ".*/keys": each output needs a file of its own)",
     .prepare = [](const fs::path& dir) { put(dir / "keys", "   "); },
     .check = [](const Outcome& o) { EXPECT_EQ(file_text(o.dir / "keys"), "   "); }},
    {.name = "TwoOutputsToTheNullDevice",
     .args = batch_with({"--csv", "/dev/null", "--plot", "/dev/null"}),
     .check = [](const Outcome& o) { EXPECT_TRUE(summary_in(o.out)); }},

    // Names printed safely.
    {.name = "NameWithControlCharacters",
     .args = batch_with({"--csv", "{dir}/missing/" + kOddName}),
     .code = 2,
     .error =
         R"(--csv: cannot write ".*/missing/)" + kOddNameShown + R"(": No such file or directory)",
     .check = [](const Outcome& o) { EXPECT_EQ(lines_in(o.err), 1u) << o.err; }},
};

// Test names only, not the bytes of the row.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// What a non-blocking descriptor holds now.
std::string read_available(int fd) {
  // Works only on a descriptor opened with O_NONBLOCK: once the FIFO is empty, read() fails and
  // ends the loop. The holder also has the writing side open, so no end of file would come to end
  // it.
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    got.append(buffer, static_cast<std::size_t>(n));
  return got;
}

// Whether process `pid` has a handler for `signal` (the SigCgt mask of
// /proc/PID/status): from then on the signal asks the program to stop.
bool catches(pid_t pid, int signal) {
  // Sending the signal before the handler exists would end the program by the default action, and
  // the row would report a death by signal in place of an exit code.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("SigCgt:")) continue;
    // Signal n has bit n - 1 in the hexadecimal mask. SIGTERM is 15, so its bit is 14 and a mask
    // of 4000 gives true.
    unsigned long long mask = 0;
    // "SigCgt:" is seven characters long, and the extraction skips the white space after it.
    std::istringstream(line.substr(7)) >> std::hex >> mask;
    return (mask >> (signal - 1)) & 1;
  }
  // Also reached when the status file cannot be read, for instance because the process is gone.
  // The caller then goes on trying until its count runs out.
  return false;
}

// Standard output read through a pipe, with a look at what came so far.
class PipeReader {
 public:
  // The thread starts during construction and drains the pipe at once, so a program with much
  // output does not stall on a full pipe. The descriptor stays the caller's, who may close it only
  // after the thread has ended.
  explicit PipeReader(int fd)
      : thread_([this, fd] {
          char buffer[4096];
          // read() gives 0 once the last writing end is closed. An interrupted read is tried
          // again, and another error ends the loop like an end of file.
          for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            const std::lock_guard lock(mutex_);
            text_.append(buffer, static_cast<std::size_t>(n));
            changed_.notify_all();
          }
          const std::lock_guard lock(mutex_);
          // Wakes a waiter even if the program ended before it wrote enough lines. Otherwise
          // wait_for_lines() would sit out its full bound.
          ended_ = true;
          changed_.notify_all();
        }) {}
  ~PipeReader() {
    // Does the join if all() was never called. It blocks until the pipe's writing ends are closed.
    if (thread_.joinable()) thread_.join();
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  // Waits (a long bound, no aim) until `lines` lines came or the pipe ended.
  void wait_for_lines(std::size_t lines) {
    // Returns without a report when the 30 seconds pass, so a caller cannot take the lines for
    // granted.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30),
                      [&] { return ended_ || lines_in(text_) >= lines; });
  }
  std::string all() {
    // After the join nobody else touches text_, so no lock is needed. Call this once: joining a
    // second time throws.
    thread_.join();
    return text_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
  bool ended_ = false;
  // Has to stay the last member. Members are built in declaration order, and the thread uses the
  // mutex, the condition variable, the text and the flag as soon as it starts.
  std::thread thread_;
};

// Replaces each "{dir}", five characters long, by the folder's path. The search starts again from
// the front after a replacement, so the path itself must not contain the placeholder.
std::string with_dir(std::string arg, const fs::path& dir) {
  for (std::size_t at; (at = arg.find("{dir}")) != std::string::npos;)
    arg.replace(at, 5, dir.string());
  return arg;
}

// The machine's own devices and links that rows name. A writer that
// replaced one would break the machine for everything else on it (CI runs
// the tests as root): each is checked after every row, and put back.
class SystemPaths {
 public:
  SystemPaths() {
    for (const char* path : {"/dev/full", "/dev/null", "/dev/zero", "/dev/stdout"}) {
      Kept k{path};
      // A path this machine does not have is not recorded, so the destructor neither checks nor
      // creates it.
      if (::lstat(path, &k.st) != 0) continue;
      // /dev/stdout is usually a link. lstat() describes the link and not what it leads to, so its
      // target has to be kept separately to make it again.
      if (S_ISLNK(k.st.st_mode)) k.link = fs::read_symlink(path);
      kept_.push_back(k);
    }
  }
  ~SystemPaths() {
    for (const Kept& k : kept_) {
      struct stat now {};
      // Compares the type bits alone: a device that has become a regular file, or a path that is
      // gone, counts as replaced. Changed permissions do not.
      if (::lstat(k.path.c_str(), &now) == 0 && (now.st_mode & S_IFMT) == (k.st.st_mode & S_IFMT))
        continue;
      ADD_FAILURE() << k.path << " was replaced; put back";
      // The calls with an error code do not throw, which matters inside a destructor.
      std::error_code ec;
      fs::remove(k.path, ec);
      // A link is made again from its kept target, a device from its kept mode and device number.
      // The chmod() after mknod() is needed because the process's umask takes bits away from the
      // mode given to mknod().
      if (S_ISLNK(k.st.st_mode)) {
        fs::create_symlink(k.link, k.path, ec);
      } else {
        ::mknod(k.path.c_str(), k.st.st_mode, k.st.st_rdev);
        ::chmod(k.path.c_str(), k.st.st_mode & 07777);
      }
    }
  }
  SystemPaths(const SystemPaths&) = delete;
  SystemPaths& operator=(const SystemPaths&) = delete;

 private:
  // The state before the row. link is filled only when st describes a symbolic link.
  struct Kept {
    std::string path;
    struct stat st {};
    fs::path link{};
  };
  std::vector<Kept> kept_;
};

// Creates a new folder for each row and offers the steps that need special rights. These may skip
// the row, and since a skip inside a helper only returns from that helper, the test body asks
// IsSkipped() after them.
class FilesAsNamed : public ::testing::TestWithParam<FileCase> {
 protected:
  void TearDown() override {
    // Has to happen before folder_ is destroyed, because a folder with something mounted on it
    // cannot be removed. MNT_DETACH takes the mount away even if it is still in use.
    if (mounted_) ::umount2((dir_ / "ro").c_str(), MNT_DETACH);
    std::error_code ec;
    // Gives the owner the rights back that mode 0555 took away. The error code absorbs the failure
    // in rows that have no such folder.
    fs::permissions(dir_ / "ro", fs::perms::owner_all, fs::perm_options::add, ec);
  }

  // Root writes into any folder its modes forbid: it gets a read-only mount.
  void make_read_only_folder() {
    fs::create_directories(dir_ / "ro");
    // An ordinary user is stopped by mode 0555 with "Permission denied", root by the mount with
    // "Read-only file system". The row's expression accepts both reasons.
    if (::geteuid() != 0) {
      fs::permissions(dir_ / "ro", static_cast<fs::perms>(0555));
      return;
    }
    if (::mount("tmpfs", (dir_ / "ro").c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
      GTEST_SKIP() << "root needs a read-only mount for a read-only folder; mount: "
                   << std::strerror(errno);
    }
    // Set only after a successful mount, so TearDown() does not try to undo one that failed.
    mounted_ = true;
  }

  // {dir}/shared, sticky and writable by anyone, and what the other user
  // plants there; skipped when there is no other user.
  void plant(const FileCase& c) {
    if (const char* reason = test::no_other_user_reason()) GTEST_SKIP() << reason;
    const std::optional<test::OtherUser> user = test::other_user();
    if (!user) GTEST_SKIP() << "no free user id";
    // In 0711 the last digit gives others only the right to pass through. The other user can reach
    // shared by its name but cannot list the folder around it.
    fs::permissions(dir_, static_cast<fs::perms>(0711));  // the other user passes through
    fs::create_directories(dir_ / "shared");
    // The leading 1 is the sticky bit: anyone may create entries here, but an entry can be removed
    // or renamed only by its owner, the folder's owner or root.
    fs::permissions(dir_ / "shared", static_cast<fs::perms>(01777));
    const fs::path shared = dir_ / "shared";
    // The function turns the result of the planting call into 0 for success and 1 for failure. A
    // failure is reported here, and the row still goes on.
    EXPECT_EQ(test::as_user(*user, [&] { return c.plant(shared) == 0 ? 0 : 1; }), 0);
  }

  // The order matters: pipes, FIFO holder and threads are set up before the program starts, and
  // the parent's ends are closed after it has ended and before the readers are joined.
  Outcome run(const FileCase& c) {
    Outcome o;
    o.dir = dir_;
    std::vector<std::string> argv = {(fs::path(SPREDIX_BIN_DIR) / c.program).string()};
    for (const std::string& a : c.args) argv.push_back(with_dir(a, dir_));
    SpawnRequest request{
        .argv = argv,
        .stdout_path = c.stdout_to == Stdout::DevFull ? "/dev/full" : (dir_ / "stdout").string(),
        .stdout_closed = c.stdout_to == Stdout::Closed,
        .stderr_path = c.stderr_to_dev_full ? "/dev/full" : (dir_ / "stderr").string(),
        .file_size_limit = c.file_size_limit,
        .time_limit_seconds = 60};
    int ends[2] = {-1, -1};
    std::optional<PipeReader> pipe_reader;
    if (c.stdout_to == Stdout::Pipe || c.stdout_to == Stdout::ClosedPipe) {
      // O_CLOEXEC keeps the program from inheriting the two original descriptors next to its
      // standard output.
      EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
      request.stdout_descriptor = ends[1];
      // Closing the only reading end before the start makes the program's first write fail with
      // "Broken pipe", without depending on timing.
      if (c.stdout_to == Stdout::ClosedPipe) {
        ::close(ends[0]);
      } else {
        pipe_reader.emplace(ends[0]);
      }
    }
    // A FIFO already full, whose reader reads no more: the program's first
    // write to it waits for room.
    const int holder =
        c.fifo_holder ? ::open((dir_ / "fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
    const std::string filler(4096, 'f');
    // The holder was opened for reading and writing, so on Linux its open does not wait, and the
    // program finds a reader. 4096 bytes is the size Linux writes to a pipe whole or not at all,
    // so the non-blocking loop stops when no further block fits.
    while (holder >= 0 && ::write(holder, filler.data(), filler.size()) > 0) {}
    if (c.stop_signal != 0) {
      request.while_running = [&](pid_t pid) {
        // 30,000 tries with a pause of 1 ms are at least 30 seconds. If the handler has not
        // appeared by then, the signal is sent all the same and the row's checks show what came of
        // it.
        for (int tries = 0; tries < 30'000 && !catches(pid, c.stop_signal); ++tries)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Ensures that at least one run is in the output, which expect_stopped_batch() asks for.
        if (pipe_reader) pipe_reader->wait_for_lines(2);  // the CSV's header and first row
        // An empty stop_after ends this loop at once.
        for (int tries = 0;
             tries < 30'000 && !c.stop_after.empty() && !fs::exists(dir_ / c.stop_after); ++tries)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::kill(pid, c.stop_signal);
      };
    }
    // One thread serves both uses, so a row may set fifo_reader or fifo_writes but not both:
    // assigning to a std::thread that still runs ends the test program.
    std::thread fifo;
    // Opening a FIFO waits for the other side, so this cannot be done on the thread that starts
    // the program.
    if (c.fifo_reader) fifo = std::thread([&] { o.fifo = file_text(dir_ / "fifo"); });
    if (!c.fifo_writes.empty()) fifo = std::thread([&] { put(dir_ / "fifo", c.fifo_writes); });
    o.run = spawn_and_wait(request);
    if (holder >= 0) {
      // Takes out what the FIFO still holds, which includes the filler written above.
      o.fifo = read_available(holder);
      ::close(holder);
    }
    // The parent's copy of the writing end has to go first. While it is open the reader sees no
    // end of file, and all() on the next line would wait for ever.
    if (ends[1] >= 0) ::close(ends[1]);
    if (pipe_reader) o.out = pipe_reader->all();
    // In the ClosedPipe case this end was closed before the start, and closing the number again
    // could hit a descriptor opened since then.
    if (c.stdout_to == Stdout::Pipe) ::close(ends[0]);
    if (fifo.joinable()) fifo.join();
    // The other modes leave no such file to read, and Pipe has already filled out.
    if (c.stdout_to == Stdout::File) o.out = file_text(dir_ / "stdout");
    o.err = file_text(dir_ / "stderr");
    return o;
  }

  // First of the members, so it is built before the row touches anything and destroyed last, after
  // the temporary folder. A replaced device is then still reported as a failure of the row that
  // replaced it.
  SystemPaths system_paths_;
  test::TempFolder folder_{"spredix-files"};
  const fs::path dir_ = folder_.path();
  bool mounted_ = false;
};

TEST_P(FilesAsNamed, GivesWhatTheKindOfPathCallsFor) {
  const FileCase& c = GetParam();
  if (c.needs_root && ::geteuid() != 0) GTEST_SKIP() << "mknod makes a device only as root";
  if (c.read_only_folder) make_read_only_folder();
  if (IsSkipped()) return;
  // Comes before plant(), because a planted link leads to a file that prepare creates.
  c.prepare(dir_);
  if (c.plant) plant(c);
  if (IsSkipped()) return;
  const Outcome o = run(c);
  ASSERT_TRUE(o.run.started) << o.run.start_error;
  ASSERT_FALSE(o.run.timed_out);
  // Rows with a stop signal also expect a normal exit, with code 4. A program that dies of the
  // signal fails here, with the signal's name in the message.
  ASSERT_TRUE(o.run.exited) << "ended by signal " << o.run.signal << " (" << strsignal(o.run.signal)
                            << ")";
  EXPECT_EQ(o.run.exit_code, c.code) << o.err;
  if (c.error.empty()) {
    // Standard error may hold a summary, so only the program's error prefix is ruled out.
    EXPECT_EQ(o.err.find(c.program + ": "), std::string::npos) << o.err;
  } else {
    // The error is one line, the last one on stderr (after a summary
    // sent there).
    const std::size_t start = o.err.rfind('\n', o.err.size() >= 2 ? o.err.size() - 2 : 0);
    const std::string last = o.err.substr(start == std::string::npos ? 0 : start + 1);
    // regex_match() must cover the whole line, and "." does not match a newline, so nothing can
    // hide in front of the message or behind it.
    EXPECT_TRUE(std::regex_match(last, std::regex(c.program + ": " + c.error + "\n"))) << o.err;
  }
  c.check(o);
}

INSTANTIATE_TEST_SUITE_P(Paths, FilesAsNamed, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FileCase>& row) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // wants each name once, so a new row needs a name of that kind.
                           return row.param.name;
                         });

}  // namespace
}  // namespace spredix::test
