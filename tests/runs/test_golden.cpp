// SPDX-License-Identifier: MIT
// Whole headless runs against committed files: each row of
// tests/golden/cases.tsv (name, program, seed, key script; tab-separated)
// runs one program and its text dump, colour dump and event log must equal
// tests/golden/NAME.txt, NAME.colours and NAME.log byte for byte.
//
// With SPREDIX_REGENERATE_GOLDEN=1 the runs write those files into the
// source tree instead of comparing (new rows get new files), and the files
// of rows no longer in the table are removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/spawn.h"
#include "support/temp_folder.h"

namespace spredix::test {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = SPREDIX_GOLDEN_DIR;
const std::vector<std::string> kExtensions = {".txt", ".colours", ".log"};

std::string regenerate_command() {
  return std::string("cmake --build ") + SPREDIX_BUILD_DIR +
         " && SPREDIX_REGENERATE_GOLDEN=1 ctest --test-dir " + SPREDIX_BUILD_DIR + " -R golden";
}

bool regenerating() {
  const char* value = std::getenv("SPREDIX_REGENERATE_GOLDEN");
  return value != nullptr && *value != '\0' && std::string(value) != "0";
}

struct GoldenCase {
  std::string name, program;
  unsigned seed = 0;
  std::string keys;
};

// In test names: the program and seed (the keys are in a failure's message).
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.program << " --seed " << c.seed; }

struct GoldenTable {
  std::vector<GoldenCase> cases;
  std::vector<std::string> problems;  // rows that could not be read
};

bool is_name(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The key script is the rest of the row after the third tab, blanks and all.
GoldenTable read_table() {
  GoldenTable table;
  const fs::path path = kGoldenDir / "cases.tsv";
  std::set<std::string> names;
  std::istringstream in(read_file(path));
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::string where = path.string() + ":" + std::to_string(number) + ": ";
    std::vector<std::string> fields = split(line, '\t');
    if (fields.size() > 4) {
      table.problems.push_back(where + "a tab in the key script (write <Tab>)");
      continue;
    }
    if (fields.size() != 4) {
      table.problems.push_back(where + "not four tab-separated fields");
      continue;
    }
    GoldenCase c{fields[0], fields[1], 0, fields[3]};
    if (!is_name(c.name))
      table.problems.push_back(where + "the name must be lower-case letters, digits and _");
    if (!names.insert(c.name).second)
      table.problems.push_back(where + "the name " + c.name + " comes twice");
    if (std::find(kPrograms.begin(), kPrograms.end(), c.program) == kPrograms.end()) {
      table.problems.push_back(where + "no program " + c.program);
    }
    try {
      std::size_t used = 0;
      const unsigned long seed = std::stoul(fields[2], &used);
      if (used != fields[2].size() || seed > 4294967295UL) throw std::out_of_range("seed");
      c.seed = static_cast<unsigned>(seed);
    } catch (const std::exception&) {
      table.problems.push_back(where + "the seed is not a number from 0 to 4294967295");
    }
    table.cases.push_back(c);
  }
  if (table.cases.empty()) table.problems.push_back(path.string() + ": no rows");
  return table;
}

const GoldenTable& table() {
  static const GoldenTable t = read_table();
  return t;
}

std::vector<GoldenCase> runnable_cases() {
  std::vector<GoldenCase> out;
  for (const GoldenCase& c : table().cases) {
    if (is_name(c.name)) out.push_back(c);
  }
  return out;
}

// Empty when equal; otherwise the first line that differs, both ways.
std::string first_difference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return {};
  const std::vector<std::string> want = split(expected, '\n');
  const std::vector<std::string> got = split(actual, '\n');
  std::size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  auto line = [](const std::vector<std::string>& lines, std::size_t k) {
    if (k >= lines.size()) return std::string("(no such line)");
    if (k + 1 == lines.size() && lines[k].empty()) return std::string("(end of file)");
    return "\"" + lines[k] + "\"";
  };
  return "line " + std::to_string(i + 1) + "\n  golden: " + line(want, i) +
         "\n  now:    " + line(got, i);
}

class GoldenRun : public ::testing::TestWithParam<GoldenCase> {
 protected:
  // A failed run's files are kept for a look.
  void TearDown() override {
    if (!HasFailure()) return;
    folder_.keep();
    std::cout << "this run's files: " << dir_.string() << "\n";
  }
  test::TempFolder folder_{"spredix-golden"};
  const fs::path dir_ = folder_.path();
};

TEST_P(GoldenRun, MatchesItsFiles) {
  const GoldenCase& c = GetParam();
  const fs::path out = dir_ / c.name;
  const fs::path err = dir_ / "stderr.txt";
  const SpawnResult run = spawn_and_wait({
      .argv = {(fs::path(SPREDIX_BIN_DIR) / c.program).string(), "--headless", "--seed",
               std::to_string(c.seed), "--keys", c.keys, "--dump-text", out.string() + ".txt",
               "--dump-colours", out.string() + ".colours", "--log", out.string() + ".log"},
      .stderr_path = err.string(),
      .time_limit_seconds = 120,
  });
  SCOPED_TRACE("keys: \"" + c.keys + "\"");
  ASSERT_TRUE(run.started) << run.start_error;
  ASSERT_FALSE(run.timed_out) << c.program << " still running after 120 s";
  ASSERT_TRUE(run.exited) << c.program << " ended by signal " << run.signal;
  // Every row's run ends well enough to write its dumps; exit code 2 (a bad
  // option or key script) does not.
  ASSERT_NE(run.exit_code, 2) << read_file(err);
  EXPECT_EQ(read_file(err), "");

  for (const std::string& extension : kExtensions) {
    const fs::path golden = kGoldenDir / (c.name + extension);
    const std::string now = read_file(out.string() + extension);
    if (regenerating()) {
      if (!fs::exists(golden) || read_file(golden) != now) {
        std::ofstream(golden, std::ios::binary) << now;
        std::cout << "wrote " << golden.string() << "\n";
      }
      continue;
    }
    ASSERT_TRUE(fs::exists(golden))
        << "no " << golden.string() << "; make it with\n  " << regenerate_command();
    const std::string difference = first_difference(read_file(golden), now);
    if (!difference.empty()) {
      ADD_FAILURE() << c.name << extension << " differs from " << golden.string() << " at "
                    << difference << "\nif the change is meant, rewrite the golden files with\n  "
                    << regenerate_command();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(golden, GoldenRun, ::testing::ValuesIn(runnable_cases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& row) {
                           return row.param.name;
                         });

// The table reads cleanly and every golden file (.txt, .colours, .log in
// tests/golden) belongs to one of its rows; regenerating removes those of
// rows taken out. Other files there are left alone.
TEST(golden, TableAndFilesAgree) {
  for (const std::string& problem : table().problems) ADD_FAILURE() << problem;
  // ctest knows the rows as they were when this program was built.
  ASSERT_LE(fs::last_write_time(kGoldenDir / "cases.tsv"), fs::last_write_time("/proc/self/exe"))
      << "cases.tsv changed since test_golden was built: build first, then\n  "
      << regenerate_command();
  std::set<std::string> names;
  for (const GoldenCase& c : table().cases) names.insert(c.name);
  for (const auto& entry : fs::directory_iterator(kGoldenDir)) {
    const fs::path& path = entry.path();
    const bool dump =
        std::find(kExtensions.begin(), kExtensions.end(), path.extension()) != kExtensions.end();
    if (!dump || names.count(path.stem().string()) != 0) continue;
    if (regenerating()) {
      fs::remove(path);
      std::cout << "removed " << path.string() << "\n";
    } else {
      ADD_FAILURE() << path.string() << " belongs to no row of cases.tsv; remove it with\n  "
                    << regenerate_command();
    }
  }
}

}  // namespace
}  // namespace spredix::test
