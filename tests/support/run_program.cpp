// SPDX-License-Identifier: MIT
#include "support/run_program.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/spawn.h"
#include "support/temp_folder.h"

namespace spredix::test {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, not an error, so run() sees an output the
// program did not write as empty.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A newline at the end of the text adds no empty last line, but blank lines in between are kept,
// so that line i is still screen row i + 1.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Snapshot read_snapshot(const fs::path& text, const fs::path& colours) {
  return Snapshot{split_lines(read_all(text)), split_lines(read_all(colours))};
}

// {"t":12,"tune":"l6b-"}: the three fields, without a JSON library.
LogEvent parse_event(const std::string& line) {
  LogEvent e;
  // The first colon and the first comma enclose the time, so "t" must be the first field and its
  // value a plain integer; std::stoll throws otherwise.
  const auto colon = line.find(':');
  const auto comma = line.find(',');
  e.t = std::stoll(line.substr(colon + 1, comma - colon - 1));
  const auto key_start = line.find('"', comma) + 1;
  const auto key_end = line.find('"', key_start);
  e.kind = line.substr(key_start, key_end - key_start);
  // Skips the key's closing quote and the colon, and drops the final brace. In the example above,
  // key_end is 13 and the size 22, so this takes 6 characters from 15: "l6b-" with its quotes. A
  // value without quotes stays as written.
  std::string value = line.substr(key_end + 2, line.size() - key_end - 3);
  if (!value.empty() && value.front() == '"') {
    std::string unescaped;
    // Runs between the outer quotes. A backslash is dropped and the character after it taken as it
    // is, so \" gives a plain quote.
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
      if (value[i] == '\\' && i + 2 < value.size()) ++i;
      unescaped += value[i];
    }
    value = unescaped;
  }
  e.value = value;
  return e;
}

}  // namespace

// Row and column count from 1. A row outside the snapshot throws std::out_of_range; a column past
// the line's end gives an empty string, and a length past it is cut short.
std::string Snapshot::text(int row, int column, int length) const {
  const std::string& line = rows.at(row - 1);
  // Cells are UTF-8 characters: walk them.
  std::size_t pos = 0;
  // Moves pos over whole characters: one lead byte, then its continuation bytes (10xxxxxx). With
  // "é│a", text(1, 2, 1) starts at byte 2 and takes 3 bytes.
  auto skip = [&](int cells) {
    for (int i = 0; i < cells && pos < line.size(); ++i) {
      ++pos;
      while (pos < line.size() && (static_cast<unsigned char>(line[pos]) & 0xC0) == 0x80) ++pos;
    }
  };
  skip(column - 1);
  const std::size_t start = pos;
  skip(length);
  return line.substr(start, pos - start);
}

std::vector<std::string> RunResult::tunes() const {
  std::vector<std::string> out;
  for (const LogEvent& e : log)
    if (e.kind == "tune") out.push_back(e.value);
  return out;
}

std::vector<LogEvent> RunResult::events(const std::string& kind) const {
  std::vector<LogEvent> out;
  for (const LogEvent& e : log)
    if (e.kind == kind) out.push_back(e);
  return out;
}

// Throws only when there is no result to judge, as when the program does not start or runs out of
// time; a failing exit code is returned for the test to check.
RunResult run(const RunRequest& request) {
  // The runs' files, removed when the test program ends.
  static const TempFolder root;
  // A folder for each run keeps files of an earlier run from being read as this one's.
  static int counter = 0;
  const fs::path dir = root / std::to_string(++counter);
  fs::create_directories(dir);

  std::vector<std::string> args = {
      (fs::path(SPREDIX_BIN_DIR) / request.program).string(),
      "--seed",
      std::to_string(request.seed),
      request.keys_file ? "--keys-file" : "--keys",
      request.keys_file.value_or(request.keys),
      "--dump-text",
      (dir / "screen.txt").string(),
      "--dump-colours",
      (dir / "screen.colours").string(),
      "--dump-screen",
      (dir / "screen.png").string(),
      "--snap-dir",
      (dir / "snaps").string(),
      "--log",
      (dir / "log.jsonl").string(),
  };
  if (request.headless) args.push_back("--headless");
  args.insert(args.end(), request.extra_args.begin(), request.extra_args.end());

  const std::string err_path = (dir / "stderr.txt").string();
  const SpawnResult spawned =
      spawn_and_wait({.argv = args, .stderr_path = err_path, .time_limit_seconds = 120});
  if (!spawned.started) throw std::runtime_error("cannot start " + spawned.start_error);
  if (spawned.timed_out) throw std::runtime_error(args[0] + " still running after 120 s, killed");

  RunResult r;
  // A death by signal is reported as shells do: signal 11 gives 139.
  r.exit_code = spawned.exited ? spawned.exit_code : 128 + spawned.signal;
  r.screen = read_snapshot(dir / "screen.txt", dir / "screen.colours");
  r.png_path = (dir / "screen.png").string();
  r.stderr_text = read_all(err_path);
  for (const std::string& line : split_lines(read_all(dir / "log.jsonl"))) {
    // An empty line has no number for parse_event to read and would make it throw.
    if (!line.empty()) r.log.push_back(parse_event(line));
  }
  if (fs::is_directory(dir / "snaps")) {
    for (const auto& entry : fs::directory_iterator(dir / "snaps")) {
      // Each .txt file stands for one snap; its colours are looked up by the same stem.
      if (entry.path().extension() != ".txt") continue;
      const std::string name = entry.path().stem().string();
      r.snaps[name] = read_snapshot(entry.path(), dir / "snaps" / (name + ".colours"));
    }
  }
  return r;
}

}  // namespace spredix::test
