// SPDX-License-Identifier: MIT
// The command line as a user meets it: every error one line with the
// program's name in front and exit code 2, whether the options themselves
// or the files they name are wrong; --version and --help.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/spawn.h"
#include "support/temp_folder.h"

namespace spredix::test {
namespace {

namespace fs = std::filesystem;

// Starts the built programs with many argument lists and checks what a user would get back: the
// exit code, standard output and standard error. The fixture sends both streams to files in a
// temporary folder, waits for the program to end and reads the files back, so a test compares
// finished text. A table of wrong command lines runs against the programs in kPrograms, and the
// other tests pin the wording of the version, help and Dutch messages.
struct Output {
  SpawnResult result;
  std::string out, err;
};

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CommandLine : public ::testing::Test {
 protected:
  // Creates a plain file that under_a_file() then uses as if it were a folder.
  void SetUp() override { std::ofstream(dir_ / "a_file") << "x"; }

  Output start(const std::string& program, const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {(fs::path(SPREDIX_BIN_DIR) / program).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // The program has ended, or met the 30 second limit, before the two files are read, so their
    // text no longer grows.
    Output o;
    o.result = spawn_and_wait({.argv = argv,
                               .stdout_path = (dir_ / "out").string(),
                               .stderr_path = (dir_ / "err").string(),
                               .time_limit_seconds = 30});
    o.out = read_all(dir_ / "out");
    o.err = read_all(dir_ / "err");
    return o;
  }

  // A path that no file can be written to or created at: under a file.
  std::string under_a_file(const std::string& name) const {
    // The system refuses a path that goes through a regular file with "Not a directory".
    // Permission bits play no part in that, so the expected reason is the same when the tests run
    // as root.
    return (dir_ / "a_file" / name).string();
  }

  test::TempFolder folder_{"spredix-cli"};
  // Declared after folder_, because members are initialised in declaration order and this one
  // reads the folder's path.
  const fs::path dir_ = folder_.path();
};

TEST_F(CommandLine, EveryErrorIsOneLineWithTheProgramsNameAndExitCodeTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string names;  // what the line must mention
  };
  // 4294967296 is one more than the highest seed the programs accept. "--see" must be refused as
  // it stands, not taken as short for "--seed". The rows with a file end their text in a newline,
  // so the system's reason has to be the last thing on the line.
  const std::vector<Case> cases = {
      {{"--seed", "-1"}, "--seed"},
      {{"--seed", "4294967296"}, "--seed"},
      {{"--bogus"}, "--bogus"},
      {{"--see", "1"}, "\"--see\""},
      {{"-hh"}, "\"-hh\""},
      {{"--runs", "1", "--choice", "1", "--keys", "x"}, "--keys "},
      {{"--headless", "--keys", "<NoSuchKey>"}, "--keys: "},
      // A file error names the file and the system's reason.
      {{"--headless", "--keys-file", under_a_file("keys")},
       "--keys-file: cannot read \"" + under_a_file("keys") + "\": Not a directory\n"},
      {{"--headless", "--keys", "", "--dump-text", under_a_file("t.txt")},
       "--dump-text: cannot write \"" + under_a_file("t.txt") + "\": Not a directory\n"},
      {{"--headless", "--keys", "", "--dump-colours", under_a_file("t.colours")},
       "--dump-colours: cannot write \"" + under_a_file("t.colours") + "\": Not a directory\n"},
      {{"--headless", "--keys", "", "--dump-screen", under_a_file("t.png")},
       "--dump-screen: cannot write \"" + under_a_file("t.png") + "\": Not a directory\n"},
      {{"--headless", "--keys", "", "--log", under_a_file("t.log")},
       "--log: cannot write \"" + under_a_file("t.log") + "\": Not a directory\n"},
      {{"--headless", "--keys", "", "--snap-dir", under_a_file("snaps")},
       "--snap-dir: cannot create \"" + under_a_file("snaps") + "\": Not a directory\n"},
  };
  for (const std::string& program : kPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(program + " " + c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
      const Output o = start(program, c.args);
      EXPECT_TRUE(o.result.exited);
      EXPECT_EQ(o.result.exit_code, 2);
      // rfind() with position 0 can match only at the start, which makes this a prefix test.
      EXPECT_EQ(o.err.rfind(program + ": ", 0), 0u) << o.err;
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
      EXPECT_NE(o.err.find(c.names), std::string::npos) << o.err;
      EXPECT_EQ(o.out, "");
    }
  }
}

TEST_F(CommandLine, VersionNamesTheProgramThePackagesVersionAndTheNotices) {
  for (const std::string& program : kPrograms) {
    const Output o = start(program, {"--version"});
    EXPECT_EQ(o.result.exit_code, 0);
    // The neighbouring literals are joined at compile time, so SPREDIX_VERSION has to be a string
    // literal itself.
    EXPECT_TRUE(o.out.starts_with(program + " (SPREDIX) " SPREDIX_VERSION "\nCopyright (c) "))
        << o.out;
    EXPECT_NE(o.out.find("Terminus Font, Copyright (c) "), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "");
  }
}

TEST_F(CommandLine, TheDutchProgramHelpsAndComplainsInDutch) {
  const Output help = start("spredix_nl", {"--help"});
  EXPECT_EQ(help.result.exit_code, 0);
  EXPECT_TRUE(help.out.starts_with("Gebruik: spredix_nl [opties]\n")) << help.out;
  EXPECT_NE(help.out.find("Toetsen in het venster:"), std::string::npos);
  const Output bad = start("spredix_nl", {"--seed", "x"});
  EXPECT_EQ(bad.result.exit_code, 2);
  // Compared whole, so a changed word, quote or line end in the Dutch message fails here.
  EXPECT_EQ(bad.err,
            "spredix_nl: --seed: verwacht een geheel getal van 0 tot en met 4294967295, gekregen "
            "\"x\"\n");
}

TEST_F(CommandLine, HelpNamesStandardOutputAndWhereToReportBugs) {
  struct Case {
    std::string program, dash, bugs;
  };
  const std::vector<Case> cases = {
      {"spredix_en", "A FILE of \"-\" is the standard output", "Report bugs to <"},
      {"spredix_en_fast", "A FILE of \"-\" is the standard output", "Report bugs to <"},
      {"spredix_nl", "BESTAND \"-\" is de standaarduitvoer", "Meld fouten bij <"},
  };
  for (const Case& c : cases) {
    const Output o = start(c.program, {"--help"});
    EXPECT_EQ(o.result.exit_code, 0);
    // The newline and two blanks in front require the sentence to begin an indented line of its
    // own.
    EXPECT_NE(o.out.find("\n  " + c.dash), std::string::npos) << o.out;
    // The blank line in front and ends_with() make the address the last paragraph of the help
    // text.
    EXPECT_TRUE(o.out.ends_with("\n\n" + c.bugs + SPREDIX_BUG_ADDRESS ">.\n")) << o.out;
  }
}

TEST_F(CommandLine, HelpListsEveryKeyTheWindowTakes) {
  const Output o = start("spredix_en", {"--help"});
  EXPECT_EQ(o.result.exit_code, 0);
  // Searching only from this heading keeps a key named earlier in the help from counting. Without
  // the heading find() gives npos and substr() throws, which fails the test.
  const std::string keys = o.out.substr(o.out.find("Window keys:"));
  for (const char* key :
       {"F11", "Alt+Enter", "Shift, Ctrl or Alt alone", "Ctrl+Break", "Ctrl+Pause",
        "Ctrl+ScrollLock", "Ctrl+C", "Pause or", "Ctrl+NumLock", "Alt+F4"}) {
    EXPECT_NE(keys.find(key), std::string::npos) << key;
  }
  EXPECT_NE(o.out.find("--version"), std::string::npos);
}

}  // namespace
}  // namespace spredix::test
