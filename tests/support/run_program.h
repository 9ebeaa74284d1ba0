// SPDX-License-Identifier: MIT
// Runs a deliverable in a headless scripted run and collects what it left:
// exit code, text and colour dumps, snapshots, the event log and stderr.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace spredix::test {

inline const std::vector<std::string> kPrograms = {"spredix_nl", "spredix_en", "spredix_en_fast"};

struct LogEvent {
  long long t = 0;    // virtual milliseconds
  std::string kind;   // "tune", "wait", "error" or "exit"
  std::string value;  // the tune, the wait's seconds, the error text, the exit code
};

struct Snapshot {
  std::vector<std::string> rows;     // 30 rows of 80 characters (UTF-8)
  std::vector<std::string> colours;  // 30 rows of 80 hexadecimal digits
  // Row and column counted from 1; the text is UTF-8, one character a cell.
  std::string text(int row, int column, int length) const;
  char colour(int row, int column) const { return colours.at(row - 1).at(column - 1); }
};

struct RunResult {
  int exit_code = -1;
  Snapshot screen;                        // the final dumps
  std::map<std::string, Snapshot> snaps;  // <snap NAME> snapshots
  std::vector<LogEvent> log;
  std::string stderr_text;
  std::string png_path;  // the --dump-screen picture (kept until the test program ends)

  std::vector<std::string> tunes() const;
  // Events of one kind, in order.
  std::vector<LogEvent> events(const std::string& kind) const;
};

struct RunRequest {
  std::string program = "spredix_en";
  std::string keys;
  std::optional<std::string> keys_file;  // instead of keys
  unsigned seed = 1;
  bool headless = true;
  std::vector<std::string> extra_args;
};

RunResult run(const RunRequest& request);

// The keys that page through the three help pages at start-up.
inline const std::string kPastHelp = "   ";

}  // namespace spredix::test
