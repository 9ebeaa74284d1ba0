// SPDX-License-Identifier: MIT
// The files a program writes and reads, as a user or an administrator
// names them: one row per kind of path, each the program run as a user
// starts it, with what it must give (exit code, the error line, where the
// rows and the summary went, what the path is afterwards).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/spawn.h"
#include "support/temp_folder.h"

namespace spredix::test {
namespace {

namespace fs = std::filesystem;

// Runs spredix_en once for each row of kCases, every time in a fresh temporary folder. A row gives
// the arguments, the expected exit code and error, a step that prepares the folder and a check of
// what is left behind. The fixture's run() starts the program with standard output going to a
// file, a pipe or a pipe nobody reads, and serves a FIFO from a thread where the row asks for it;
// the test body then makes the checks common to all rows before the row's own. Because rows name
// real devices, the fixture also records those paths beforehand and compares them afterwards.
constexpr std::size_t kKeyFileLimit = 1024 * 1024;  // as README gives it

// A file that cannot be opened gives an empty string, the same as an empty file. On a FIFO the
// open waits for a writer and the read lasts until the writer closes, which is how run() uses it.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. On a FIFO the open waits for a reader, and the close at the end of
// the statement gives that reader its end of file.
void put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Returns once every write end of the pipe is closed, so the caller must close its own copy first.
// An interrupted read is tried again; another error ends the loop with what has arrived so far.
std::string read_to_end(int fd) {
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

std::size_t lines_in(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A CSV of `runs` rows: its header, then the rows, CRLF line ends.
bool is_csv(const std::string& text, std::size_t runs) {
  // The header counts as a line: 20 runs need 21 line ends. Other text mixed into the same stream,
  // such as a summary, would upset the count or the ending.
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

// ClosedPipe is a pipe whose read end is closed before the program starts, so that writing to it
// fails.
enum class Stdout { File, Pipe, ClosedPipe };

// With ClosedPipe, out stays empty because nobody can read it; fifo is filled only for rows with
// fifo_reader.
struct Outcome {
  SpawnResult run;
  std::string out, err, fifo;  // standard output, standard error, what a FIFO's reader got
  fs::path dir;
};

// Rows name the fields they set, in the order declared here as the language demands, and the rest
// keep these defaults. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct FileCase {
  std::string name;
  std::vector<std::string> args;  // after the program; "{dir}" is the test's folder
  int code = 0;
  std::string
      error;  // the error line, a regex after "PROGRAM: "; empty: stderr is quiet or a summary
  std::function<void(const fs::path& dir)> prepare = [](const fs::path&) {};
  std::function<void(const Outcome&)> check = [](const Outcome&) {};
  Stdout stdout_to = Stdout::File;
  bool fifo_reader = false;       // read {dir}/fifo while the program runs
  std::string fifo_writes;        // or write this to it
  // 0 sets no limit.
  int file_size_blocks = 0;       // ulimit -f
  bool needs_root = false;        // mknod
  bool read_only_folder = false;  // {dir}/ro, read-only
};

// Must stand above kCases: constants in one file are initialised from top to bottom, and
// batch_with reads this one while the rows are built. The 20 runs are the 20 that the rows pass to
// is_csv.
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

bool summary_in(const std::string& text) { return text.find("Wall time:") != std::string::npos; }

// lstat does not follow links, so a link put in the device's place fails too.
void expect_character_device(const fs::path& path) {
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << path << " is no longer a device";
}

// A key file of `size` bytes that plays the help pages and ends at the
// menu: three blanks, then line ends, which a key file ignores.
std::string key_file_of(std::size_t size) { return "   " + std::string(size - 3, '\n'); }

// Errors are regular expressions; ".*" covers the temporary folder, whose path the table cannot
// know.
const std::vector<FileCase> kCases = {
    {.name = "LinkToAFileElsewhere",
     .args = batch_with({"--csv", "{dir}/link"}),
     .prepare =
         [](const fs::path& dir) {
           // The target lies in a folder of its own, so the check can look there for temporary
           // files left beside the real file.
           fs::create_directories(dir / "elsewhere");
           put(dir / "elsewhere" / "runs.csv", "old");
           fs::create_symlink(dir / "elsewhere" / "runs.csv", dir / "link");
         },
     .check =
         [](const Outcome& o) {
           // Needed beside the next check, since file_text follows a link and would read a plain
           // file put in its place just as well.
           EXPECT_TRUE(fs::is_symlink(o.dir / "link")) << "the link was replaced";
           EXPECT_TRUE(is_csv(file_text(o.dir / "elsewhere" / "runs.csv"), 20));
           EXPECT_TRUE(hidden_files(o.dir / "elsewhere").empty());
           EXPECT_TRUE(summary_in(o.out));
         }},
    {.name = "FifoWithAReader",
     .args = batch_with({"--csv", "{dir}/fifo"}),
     .prepare = [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0); },
     .check =
         [](const Outcome& o) {
           EXPECT_TRUE(is_csv(o.fifo, 20)) << o.fifo;
           EXPECT_TRUE(fs::is_fifo(o.dir / "fifo"));
           EXPECT_TRUE(summary_in(o.out));
         },
     .fifo_reader = true},
    {.name = "DevStdoutIntoAPipe",
     .args = batch_with({"--csv", "/dev/stdout"}),
     .check =
         [](const Outcome& o) {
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
           // A failure on one output must not cost the user the other one.
           EXPECT_TRUE(is_csv(file_text(o.dir / "runs.csv"), 20)) << "the other file, whole";
           expect_character_device("/dev/full");
         }},
    {.name = "ChartAcrossScalesToStandardOutput",
     .args = batch_with({"--plot-scales", "-"}),
     .check =
         [](const Outcome& o) {
           // A PNG file starts with a byte that is not text, followed by the letters PNG, hence
           // the offset of 1.
           EXPECT_EQ(o.out.substr(1, 3), "PNG");
           EXPECT_TRUE(summary_in(o.err));
         }},
    {.name = "DeviceNodeMadeWithMknod",
     .args = batch_with({"--csv", "{dir}/null", "--plot", "{dir}/null"}),
     .prepare =
         [](const fs::path& dir) {
           // Major 1, minor 3 is the null device on Linux. A private node lets the row try both
           // outputs on a device without touching the machine's own.
           ASSERT_EQ(::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         },
     .check =
         [](const Outcome& o) {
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
           // The earlier file must survive a write that fails halfway, and no partial temporary
           // file may stay beside it.
           EXPECT_EQ(file_text(o.dir / "runs.csv"), "old");
           EXPECT_TRUE(hidden_files(o.dir).empty());
           EXPECT_NE(o.out.find("Interrupted"), std::string::npos) << "the batch ran on: " << o.out;
         },
     .file_size_blocks = 64},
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
           // The log has to record the final code, so it can only be finished after the failed
           // screen dump is known.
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
           // The menu's text shows that the three blanks were read: the file is exactly 1048576
           // bytes, 3 blanks and 1048573 line ends.
           EXPECT_NE(file_text(o.dir / "screen.txt").find("-> 3 = "), std::string::npos);
         }},
    {.name = "FifoAsKeyFile",
     .args = {"--headless", "--seed", "1", "--keys-file", "{dir}/fifo", "--dump-text",
              "{dir}/screen.txt"},
     .code = 3,
     .prepare = [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0); },
     .check =
         [](const Outcome& o) {
           // A FIFO has no length to ask for beforehand and can be read only once; the three
           // <Enter> keys take the program through the help pages to the menu.
           EXPECT_NE(file_text(o.dir / "screen.txt").find("-> 3 = "), std::string::npos);
         },
     .fifo_writes = "<Enter><Enter><Enter>"},
};

// Test names only, not the bytes of the row.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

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
      // A path this machine lacks is not recorded, and so not checked later. lstat keeps a link
      // such as /dev/stdout as a link, not as what it points to.
      if (::lstat(path, &k.st) != 0) continue;
      if (S_ISLNK(k.st.st_mode)) k.link = fs::read_symlink(path);
      kept_.push_back(k);
    }
  }
  ~SystemPaths() {
    for (const Kept& k : kept_) {
      struct stat now {};
      // Compares the file type only: a device that is still a device passes, whatever was written
      // to it.
      if (::lstat(k.path.c_str(), &now) == 0 && (now.st_mode & S_IFMT) == (k.st.st_mode & S_IFMT))
        continue;
      ADD_FAILURE() << k.path << " was replaced; put back";
      // The calls that take an error code do not throw; an exception leaving a destructor would
      // end the whole test program.
      std::error_code ec;
      fs::remove(k.path, ec);
      // mknod's mode is reduced by the umask, so the chmod after it sets the permission bits
      // exactly; 07777 leaves out the type bits.
      if (S_ISLNK(k.st.st_mode)) {
        fs::create_symlink(k.link, k.path, ec);
      } else {
        ::mknod(k.path.c_str(), k.st.st_mode, k.st.st_rdev);
        ::chmod(k.path.c_str(), k.st.st_mode & 07777);
      }
    }
  }
  // A copy would check the paths and put them back a second time.
  SystemPaths(const SystemPaths&) = delete;
  SystemPaths& operator=(const SystemPaths&) = delete;

 private:
  struct Kept {
    std::string path;
    struct stat st {};
    fs::path link{};
  };
  std::vector<Kept> kept_;
};

class FilesAsNamed : public ::testing::TestWithParam<FileCase> {
 protected:
  // Runs after a failed or skipped test too, and before folder_ is destroyed: a mount or a folder
  // without write permission would get in the way of removing the tree. The error code swallows
  // the case of rows that have no "ro" folder.
  void TearDown() override {
    if (mounted_) ::umount2((dir_ / "ro").c_str(), MNT_DETACH);
    std::error_code ec;
    fs::permissions(dir_ / "ro", fs::perms::owner_all, fs::perm_options::add, ec);
  }

  // Root writes into any folder its modes forbid: it gets a read-only mount.
  void make_read_only_folder() {
    fs::create_directories(dir_ / "ro");
    if (::geteuid() != 0) {
      fs::permissions(dir_ / "ro", static_cast<fs::perms>(0555));
      return;
    }
    // A skip here returns from this function only, so the test body must ask IsSkipped() before it
    // goes on.
    if (::mount("tmpfs", (dir_ / "ro").c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
      GTEST_SKIP() << "root needs a read-only mount for a read-only folder; mount: "
                   << std::strerror(errno);
    }
    mounted_ = true;
  }

  Outcome run(const FileCase& c) {
    Outcome o;
    o.dir = dir_;
    std::vector<std::string> argv = {(fs::path(SPREDIX_BIN_DIR) / "spredix_en").string()};
    for (const std::string& a : c.args) argv.push_back(with_dir(a, dir_));
    if (c.file_size_blocks > 0) {
      // The shell takes the first word after its script as $0, here the program, and the rest as
      // $@. exec replaces the shell, so the exit code or signal seen is the program's own.
      argv.insert(argv.begin(),
                  {"/bin/sh", "-c",
                   "ulimit -f " + std::to_string(c.file_size_blocks) + " && exec \"$0\" \"$@\""});
    }
    SpawnRequest request{.argv = argv,
                         .stdout_path = (dir_ / "stdout").string(),
                         .stderr_path = (dir_ / "stderr").string(),
                         .time_limit_seconds = 60};
    int ends[2] = {-1, -1};
    std::thread pipe_reader;
    if (c.stdout_to != Stdout::File) {
      // O_CLOEXEC keeps the read end from living on in the child; with it open there, the closed
      // pipe would still have a reader and writing would not fail.
      EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
      request.stdout_descriptor = ends[1];
      if (c.stdout_to == Stdout::ClosedPipe) {
        ::close(ends[0]);
      } else {
        // Reads while the program runs, because a pipe holds a limited amount and a program that
        // filled it would wait until the time limit.
        pipe_reader = std::thread([&] { o.out = read_to_end(ends[0]); });
      }
    }
    std::thread fifo;
    // The FIFO threads start before the program because opening either end waits for the other.
    // Both kinds share one thread object, so a row may set fifo_reader or fifo_writes, not both:
    // assigning over a running thread ends the process.
    if (c.fifo_reader) fifo = std::thread([&] { o.fifo = file_text(dir_ / "fifo"); });
    if (!c.fifo_writes.empty()) fifo = std::thread([&] { put(dir_ / "fifo", c.fifo_writes); });
    o.run = spawn_and_wait(request);
    // Has to come before the join: while this process holds a write end, read_to_end sees no end
    // of file and the join would hang.
    if (ends[1] >= 0) ::close(ends[1]);
    if (pipe_reader.joinable()) pipe_reader.join();
    // For ClosedPipe the read end was closed before the start, and its number may belong to
    // another file by now.
    if (c.stdout_to == Stdout::Pipe) ::close(ends[0]);
    if (fifo.joinable()) fifo.join();
    if (c.stdout_to == Stdout::File) o.out = file_text(dir_ / "stdout");
    o.err = file_text(dir_ / "stderr");
    return o;
  }

  // Declared first so that it is destroyed last: the devices are compared after the temporary
  // folder is gone.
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
  c.prepare(dir_);
  const Outcome o = run(c);
  // The exit code means something only for a program that started, kept within the time and was
  // not killed by a signal, so these three stop the test.
  ASSERT_TRUE(o.run.started) << o.run.start_error;
  ASSERT_FALSE(o.run.timed_out);
  ASSERT_TRUE(o.run.exited) << "ended by signal " << o.run.signal << " (" << strsignal(o.run.signal)
                            << ")";
  EXPECT_EQ(o.run.exit_code, c.code) << o.err;
  // A summary on stderr is allowed here, so only the prefix of an error line is ruled out.
  if (c.error.empty()) {
    EXPECT_EQ(o.err.find("spredix_en: "), std::string::npos) << o.err;
  } else {
    // The error is one line, the last one on stderr (after a summary
    // sent there).
    const std::size_t start = o.err.rfind('\n', o.err.size() >= 2 ? o.err.size() - 2 : 0);
    // The search started before the final line end. For "a\nb\n", 4 characters, it starts at 2 and
    // finds the line end at 1, which leaves "b\n"; with a single line nothing is found and the
    // whole text is taken.
    const std::string last = o.err.substr(start == std::string::npos ? 0 : start + 1);
    // regex_match must cover the whole line, so extra words after the system's reason fail.
    EXPECT_TRUE(std::regex_match(last, std::regex("spredix_en: " + c.error + "\n"))) << o.err;
  }
  // Still runs when an expectation above has failed, so one run shows both the wrong code and the
  // state of the files.
  c.check(o);
}

INSTANTIATE_TEST_SUITE_P(Paths, FilesAsNamed, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FileCase>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace spredix::test
