// SPDX-License-Identifier: MIT
// Soak test: thousands of headless sessions of the three programs on random
// key scripts, each run as the real binary with a wall-time limit.
//
// Every script follows the program's flow as a user would: the help pages,
// menu visits with their answers (good ones, junk, values out of range, too
// big to fit, typed ahead, edited, interrupted by Shift, extended keys or a
// Ctrl+NumLock pause), the key waits of each experiment, and an ending (the
// empty menu answer, the script running out, Ctrl+Break, or a key typed
// during the tossing of choice 2). The generator keeps a model of the
// keyboard buffer, so it knows how each session must end. Each script is run
// on all three programs, which must agree.
//
// A session fails on: a crash (signal), a hang (wall-time limit), exit code 2
// or any code but the expected one, a sanitizer report or anything else on
// stderr, a malformed text dump or log, an error without its report on the
// screen or its "error" event in the log, and programs that disagree (exit
// codes; logs and, between the two English programs, text dumps, when no
// Ctrl+Break makes the builds differ in timing). A failure is printed with
// the seed and the key script, which are also kept in a file for replaying.
//
// The dumps, the log and the batches' CSV go to paths of random kinds (a new
// or existing file, a link, a FIFO, standard output, a device, a missing
// folder); each must be written whole where it leads, or, when it cannot
// be, give exit code 2 and one line naming it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "formats/cp437.h"
#include "support/spawn.h"

namespace spredix::soak {
namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------ random source

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 to n - 1.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  int between(int low, int high) { return low + below(high - low + 1); }
  bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1p-53 < p; }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))];
  }

 private:
  std::uint64_t state_;
};

// --------------------------------------------------------------- the model

// A key as the keyboard buffer holds it.
struct Key {
  enum class Kind { Printable, Enter, Backspace, Esc, Extended, Modifier } kind = Kind::Printable;
  std::string token;  // as written in the script
  char byte = 0;      // Printable: the code page 437 byte
};

Key printable(std::uint8_t c) {
  return {Key::Kind::Printable, c == '<' ? std::string("<lt>") : cp437_to_utf8(c),
          static_cast<char>(c)};
}
const Key kEnter{Key::Kind::Enter, "<Enter>"};
const Key kBackspace{Key::Kind::Backspace, "<Backspace>"};
const Key kEsc{Key::Kind::Esc, "<Esc>"};

const std::vector<std::string> kExtended = {
    "<Up>",   "<Down>", "<Left>", "<Right>", "<Home>", "<End>", "<Ins>", "<Del>", "<PgUp>",
    "<PgDn>", "<F1>",   "<F2>",   "<F9>",    "<F10>",  "<F11>", "<F12>", "<Tab>"};
const std::vector<std::string> kModifiers = {"<Shift>", "<Ctrl>", "<Alt>"};

// Code page 437 bytes that are printable keys (no control bytes: the glyphs
// of bytes 1-31 type those control codes).
std::uint8_t junk_byte(Rng& r) {
  if (r.chance(0.6)) return static_cast<std::uint8_t>(r.between(0x21, 0x7E));
  return static_cast<std::uint8_t>(r.between(0x80, 0xFF));
}

// Junk that no prompt can read as a number and the menu not as a choice:
// it starts with a letter or a non-ASCII character.
std::string junk_text(Rng& r, int max_length) {
  std::string s;
  s += r.chance(0.5) ? static_cast<char>(r.chance(0.5) ? r.between('a', 'z') : r.between('A', 'Z'))
                     : static_cast<char>(r.between(0x80, 0xFE));
  const int n = r.between(0, max_length - 1);
  for (int i = 0; i < n; ++i)
    s += static_cast<char>(r.chance(0.15) ? ' ' : static_cast<char>(junk_byte(r)));
  while (s.back() == ' ') s.pop_back();
  return s;
}

enum class Ending { MenuEnd, RunsOut, Break, Stop };

// The kinds of path a user may name an output with; the soak sends the
// dumps, the log and the CSV to them at random.
enum class PathKind {
  New,
  Existing,
  Link,
  DanglingLink,
  Fifo,
  Stdout,
  DevStdout,
  DevNull,
  DevFull,
  MissingFolder
};

const char* kind_name(PathKind k) {
  switch (k) {
    case PathKind::New: return "a new file";
    case PathKind::Existing: return "an existing file";
    case PathKind::Link: return "a link to a file";
    case PathKind::DanglingLink: return "a dangling link";
    case PathKind::Fifo: return "a FIFO";
    case PathKind::Stdout: return "-";
    case PathKind::DevStdout: return "/dev/stdout";
    case PathKind::DevNull: return "/dev/null";
    case PathKind::DevFull: return "/dev/full";
    case PathKind::MissingFolder: return "a missing folder";
  }
  return "?";
}

// Mostly a new file, as most runs name one.
PathKind readable_kind(Rng& r, bool stdout_free) {
  if (r.chance(0.6)) return PathKind::New;
  const std::vector<PathKind> kinds = {PathKind::Existing, PathKind::Link, PathKind::DanglingLink,
                                       PathKind::Fifo};
  if (stdout_free && r.chance(0.2)) return r.chance(0.5) ? PathKind::Stdout : PathKind::DevStdout;
  return r.pick(kinds);
}

struct Session {
  std::string script;
  std::vector<std::size_t> boundaries;  // script offsets after each complete key
  std::uint32_t program_seed = 0;
  int expected = 0;
  bool has_break = false;
  bool keys_file = false;
  std::string outline;  // what the session does, for reports
  PathKind dump_kind = PathKind::New, log_kind = PathKind::New;
  // An output more (--dump-colours) that is no file: /dev/null, or one
  // that cannot be written, which ends the run with exit code 2.
  std::optional<PathKind> extra_kind;

  bool extra_fails() const { return extra_kind && *extra_kind != PathKind::DevNull; }
  int expected_exit() const { return extra_fails() ? 2 : expected; }
};

struct Limits {
  bool heavy = false;       // long runs: large fields with small distances too
  double max_cost = 2.5e7;  // choice 2: positions x allowed occupations
};

// Choice 2 costs time in proportion to the field times the occupations it
// allows (every scanned position is tested against those made).
double choice2_cost(int nx, int ny, int d) {
  const double ax = std::nearbyint(static_cast<double>(nx) / d + nx % d);
  const double ay = std::nearbyint(static_cast<double>(ny) / d + ny % d);
  return static_cast<double>(nx) * ny * ax * ay;
}

class Generator {
 public:
  Generator(std::uint64_t seed, const Limits& limits) : r_(seed), limits_(limits) {}

  Session make() {
    Session s = make_script();
    s.dump_kind = readable_kind(r_, true);
    s.log_kind =
        readable_kind(r_, s.dump_kind != PathKind::Stdout && s.dump_kind != PathKind::DevStdout);
    if (r_.chance(0.06))
      s.extra_kind = r_.pick(
          std::vector<PathKind>{PathKind::DevNull, PathKind::DevFull, PathKind::MissingFolder});
    s.outline += std::string(" dump to ") + kind_name(s.dump_kind) + ", log to " +
                 kind_name(s.log_kind) + ";";
    if (s.extra_kind) s.outline += std::string(" colours to ") + kind_name(*s.extra_kind) + ";";
    return s;
  }

 private:
  Session make_script() {
    s_.program_seed = static_cast<std::uint32_t>(r_.next());
    large_ = r_.chance(limits_.heavy ? 0.3 : 0.12);
    s_.keys_file = r_.chance(0.1);
    note(large_ ? "large fields;" : "small fields;");
    for (int page = 0; page < 3; ++page) wait_read();
    const int visits = r_.between(1, 4);
    for (int v = 0; v < visits && !stopped_; ++v) menu_visit();
    if (stopped_) {
      s_.expected = 0;
      return s_;
    }
    const int end = r_.below(100);
    if (end < 65) {
      note(" end;");
      answer("");
      s_.expected = 0;
      if (r_.chance(0.2)) {
        for (int i = r_.between(1, 3); i > 0; --i) key(printable(junk_byte(r_)));  // never typed
      }
    } else if (end < 85) {
      note(" runs out;");
      s_.expected = 3;
    } else {
      // Cut at a random key and end there, with or without Ctrl+Break.
      const std::size_t at = s_.boundaries.empty()
                                 ? 0
                                 : s_.boundaries[static_cast<std::size_t>(
                                       r_.below(static_cast<int>(s_.boundaries.size())))];
      s_.script.resize(at);
      std::erase_if(s_.boundaries, [&](std::size_t b) { return b > at; });
      if (end < 97) {
        note(" Ctrl+Break after key " + std::to_string(s_.boundaries.size()) + ";");
        if (r_.chance(0.4)) raw(r_.chance(0.5) ? "<wait 0.3>" : "<wait 2.5>");
        raw("<Ctrl+Break>");
        s_.has_break = true;
        if (r_.chance(0.5)) raw(" ");
        s_.expected = 4;
      } else {
        note(" cut after key " + std::to_string(s_.boundaries.size()) + ";");
        s_.expected = 3;
      }
    }
    return s_;
  }

 private:
  void note(const std::string& text) { s_.outline += text; }
  void raw(std::string_view token) { s_.script += token; }
  void boundary() { s_.boundaries.push_back(s_.script.size()); }

  void key(const Key& k, bool typed_ahead = false) {
    if (typed_ahead) raw("<wait 0>");
    raw(k.token);
    boundary();
    after_modifier_wait_ = false;
  }

  // A Ctrl+NumLock pause, ended by a key that is not kept. With a delay it
  // comes while a tune plays or a wait runs, or at the next keyboard poll.
  void numlock_pause() {
    if (r_.chance(0.3)) raw(r_.chance(0.5) ? "<wait 0.3>" : "<wait 2.5>");
    raw("<Ctrl+NumLock>");
    key(r_.chance(0.3) ? Key{Key::Kind::Modifier, r_.pick(kModifiers)} : printable(junk_byte(r_)));
  }

  // A key for a key wait; with keys waiting, never an Enter, which could be
  // left over to end the next answer.
  Key wait_key_choice() {
    const int k = r_.below(100);
    if (k < 35) return printable(' ');
    if (k < 55 && buffer_.empty()) return kEnter;
    if (k < 70) return printable(junk_byte(r_));
    if (k < 82) return {Key::Kind::Extended, r_.pick(kExtended)};
    if (k < 92) return {Key::Kind::Modifier, r_.pick(kModifiers)};
    return r_.chance(0.5) ? kBackspace : kEsc;
  }

  // A wait for a key, then read_key: the typed key goes into the buffer
  // (a modifier does not) and the oldest waiting key comes out.
  void wait_read() {
    if (r_.chance(0.05)) numlock_pause();
    const Key k = wait_key_choice();
    key(k);
    if (k.kind != Key::Kind::Modifier) buffer_.push_back(k);
    if (!buffer_.empty()) buffer_.pop_front();
    // Keys typed ahead right after a modifier would reach the buffer before
    // this read_key, which would take the first of them.
    after_modifier_wait_ = k.kind == Key::Kind::Modifier;
  }

  // A wait with a time limit and no read: the key stays waiting.
  void timed_wait() {
    const Key k = wait_key_choice();
    key(k);
    if (k.kind != Key::Kind::Modifier) buffer_.push_back(k);
  }

  // Types an answer and Enter. Keys left waiting come first; their
  // characters are wiped with Esc. Noise keys never change the answer.
  void answer(const std::string& text) {
    std::string line;
    for (const Key& k : buffer_) {
      if (k.kind == Key::Kind::Printable) line += k.byte;
      if (k.kind == Key::Kind::Backspace && !line.empty()) line.pop_back();
      if (k.kind == Key::Kind::Esc) line.clear();
    }
    buffer_.clear();
    const bool ahead = !after_modifier_wait_ && r_.chance(0.15);
    if (!line.empty()) key(kEsc, ahead);
    std::size_t length = 0;  // the line as typed so far, kept short of the row's end
    if (r_.chance(0.12)) {
      const std::string junk = junk_text(r_, 5);
      for (char c : junk) key(printable(static_cast<std::uint8_t>(c)), ahead);
      if (r_.chance(0.5)) {
        key(kEsc, ahead);
      } else {
        for (std::size_t i = 0; i < junk.size(); ++i) key(kBackspace, ahead);
      }
    }
    for (char c : text) {
      if (r_.chance(0.04)) key({Key::Kind::Extended, r_.pick(kExtended)}, ahead);
      if (r_.chance(0.03)) key({Key::Kind::Modifier, r_.pick(kModifiers)}, ahead);
      if (!ahead && r_.chance(0.02)) numlock_pause();
      if (length < 16 && r_.chance(0.04)) {
        key(printable(junk_byte(r_)), ahead);
        key(kBackspace, ahead);
      }
      key(printable(static_cast<std::uint8_t>(c)), ahead);
      ++length;
    }
    key(kEnter, ahead);
  }

  // ---- answers by kind ----

  std::string integer_form(int v) {
    const int k = r_.below(100);
    if (k < 55 || v < 1) return std::to_string(v);
    if (k < 62) return "  " + std::to_string(v) + " ";
    if (k < 68) return std::to_string(v) + ".0";
    if (k < 74) return std::to_string(v) + ".3";
    if (k < 80) return v % 2 == 0 ? std::to_string(v) + ".5" : std::to_string(v - 1) + ".51";
    if (k < 85) return std::to_string(v - 1) + ".5" + (v % 2 == 0 ? "" : "1");
    if (k < 90) return "0" + std::to_string(v);
    if (k < 95 && v % 10 == 0) return std::to_string(v / 10) + "e1";
    return std::to_string(v) + "E0";
  }

  std::string default_form() {
    static const std::vector<std::string> forms = {"",    "",     "",    "0", "  ",
                                                   "0.4", "-0.4", "0e3", "-0"};
    return r_.pick(forms);
  }

  std::string unreadable() {
    static const std::vector<std::string> forms = {"abc",   "x",    "1,2", "--5", "1e",
                                                   ".",     "+",    "12x", "5 5", "0x10",
                                                   "\"5\"", "1..2", "e5",  "1e+", "-"};
    return r_.chance(0.6) ? r_.pick(forms) : junk_text(r_, 10);
  }

  std::string too_big() {
    static const std::vector<std::string> forms = {
        "32768", "-32769", "99999", "1e5", "32767.5", "123456789", "-1e10", "99999999999999999999"};
    return r_.pick(forms);
  }

  // Answers that the prompt refuses, then the accepted one.
  void integer_prompt(const std::vector<std::string>& out_of_range, const std::string& accepted) {
    const int refusals = r_.chance(0.3) ? r_.between(1, 3) : 0;
    for (int i = 0; i < refusals; ++i) {
      const int k = r_.below(3);
      answer(k == 0 ? r_.pick(out_of_range) : k == 1 ? unreadable() : too_big());
    }
    answer(accepted);
  }

  int ask_field(bool x) {
    const int lo = x ? 10 : 5, hi = x ? 200 : 150, fallback = x ? 65 : 40;
    int v;
    std::string form;
    if (r_.chance(0.15)) {
      v = fallback;
      form = default_form();
    } else {
      v = large_ ? (r_.chance(0.2) ? hi : r_.between(lo, hi)) : r_.between(lo, x ? 40 : 30);
      if (r_.chance(0.1)) v = lo;
      form = integer_form(v);
    }
    const std::vector<std::string> out =
        x ? std::vector<std::string>{"9",    "201",   "-5",     "1000", "7.6", "1e3",
                                     "-0.6", "32767", "-32768", "250",  "1"}
          : std::vector<std::string>{"4", "151", "-1", "1", "200", "4.4", "-32768", "1000"};
    integer_prompt(out, form);
    return v;
  }

  float ask_density(int positions) {
    static const std::vector<std::string> small = {"0.001", "1e-3",      ".25", "0.5", "1",
                                                   "0.1",   "0.0000001", ".75", "0.33"};
    static const std::vector<std::string> big = {"10",   "1E1", "5",   "2.5", "9.99",
                                                 "3.75", "7",   "1.5", "2",   "4"};
    std::string form;
    float d;
    const int k = r_.below(100);
    if (k < 12) {
      static const std::vector<std::string> defaults = {"", "", "0", "-0", "0.0", "0e5", "  "};
      form = r_.pick(defaults);
      d = 0.25f;
    } else {
      form = k < 55 ? r_.pick(small) : r_.pick(big);
      d = std::strtof(form.c_str(), nullptr);
    }
    const int refusals = r_.chance(0.3) ? r_.between(1, 3) : 0;
    static const std::vector<std::string> out = {"-0.5", "10.5",  "11",    "1e3",
                                                 "-1",   "10.01", "-0.001"};
    static const std::vector<std::string> huge = {"1e39", "-1e39", "3.5e38", "1e100"};
    for (int i = 0; i < refusals; ++i) {
      const int j = r_.below(3);
      answer(j == 0 ? r_.pick(out) : j == 1 ? unreadable() : r_.pick(huge));
    }
    answer(form);
    static_cast<void>(positions);
    return d;
  }

  int ask_distance(int nx, int ny) {
    const int most = std::min(nx, ny);
    int d;
    std::string form;
    if (r_.chance(0.2)) {
      d = 3;
      form = default_form();
    } else {
      d = r_.chance(0.3) ? r_.between(1, std::min(most, 4)) : r_.between(1, most);
      form = integer_form(d);
    }
    if (choice2_cost(nx, ny, d) > limits_.max_cost && !(limits_.heavy && r_.chance(0.1))) {
      while (d < most && choice2_cost(nx, ny, d) > limits_.max_cost) ++d;
      form = integer_form(d);
    }
    const std::vector<std::string> out = {"-1", std::to_string(most + 1), "201", "-32768",
                                          std::to_string(most + 50)};
    integer_prompt(out, form);
    return d;
  }

  void menu_visit() {
    const int junk = r_.chance(0.3) ? r_.between(1, 2) : 0;
    static const std::vector<std::string> ignored = {
        "4", "0", "12", "01", "1.0", "-1", "\"4\"", "3 3", "2,", "1,2", "\" 1\"", "11", "\"\"x"};
    for (int i = 0; i < junk; ++i) {
      std::string a = r_.chance(0.6) ? r_.pick(ignored) : junk_text(r_, 12);
      if (a == "2,") a = "2,x";  // "2," alone would be the choice 2
      answer(a);
    }
    const int k = r_.below(100);
    const int choice = k < 42 ? 1 : k < 84 ? 2 : 3;
    const std::string c = std::to_string(choice);
    static const std::vector<std::string> frames = {"#",     "#",  "#",       "#",     " # ",
                                                    "\"#\"", "#,", "  #  , ", "\"#\","};
    std::string form = r_.pick(frames);
    form.replace(form.find('#'), 1, c);
    answer(form);
    if (choice == 3) {
      note(" help;");
      for (int page = 0; page < 3; ++page) wait_read();
      return;
    }
    const int nx = ask_field(true);
    const int ny = ask_field(false);
    if (choice == 1) {
      const float d = ask_density(nx * ny);
      const float tosses = static_cast<float>(nx * ny) * d;
      note(" 1: " + std::to_string(nx) + "x" + std::to_string(ny) + " D " + std::to_string(d) +
           ";");
      if (tosses > 32000.0f) timed_wait();
      wait_read();
      wait_read();
      return;
    }
    const int d = ask_distance(nx, ny);
    note(" 2: " + std::to_string(nx) + "x" + std::to_string(ny) + " distance " + std::to_string(d) +
         ";");
    if (r_.chance(0.08)) {
      note(" STOP;");
      key(printable(static_cast<std::uint8_t>(r_.chance(0.5) ? ' ' : junk_byte(r_))), true);
      stopped_ = true;
      return;
    }
    wait_read();
    wait_read();
  }

  Rng r_;
  Limits limits_;
  Session s_;
  std::deque<Key> buffer_;
  bool large_ = false;
  bool stopped_ = false;
  bool after_modifier_wait_ = false;
};

// ------------------------------------------------------------ output paths

// An output's path of some kind, made ready in `dir`, and where its bytes
// can be read after the run.
struct OutputPath {
  std::string arg{};     // on the command line
  fs::path read_from{};  // a file; empty: see fifo and to_stdout, or nowhere
  bool fifo = false;
  bool to_stdout = false;
  bool stays = false;  // a device, FIFO or link that must still be one afterwards
};

// As root, a writer that replaced what it must not would replace the
// machine's own /dev/null or /dev/stdout: root gets stand-ins in the work
// folder (a device with the same numbers, a link to the same descriptor),
// which such a fault spoils only there.
std::string system_path(const fs::path& dir, const std::string& path) {
  if (::geteuid() != 0) return path;
  const fs::path standin = dir / ("dev_" + fs::path(path).filename().string());
  std::error_code ec;
  fs::remove(standin, ec);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return path;
  if (S_ISCHR(st.st_mode) && ::mknod(standin.c_str(), S_IFCHR | 0666, st.st_rdev) == 0)
    return standin.string();
  if (S_ISLNK(st.st_mode)) {
    fs::create_symlink(fs::read_symlink(path), standin, ec);
    if (!ec) return standin.string();
  }
  return path;
}

// What is wrong with an output's path after the run: empty when a
// device, FIFO or link is still one.
std::string damage(const OutputPath& path) {
  if (!path.stays || path.arg == "-") return {};
  struct stat st {};
  if (::lstat(path.arg.c_str(), &st) != 0) return path.arg + " is gone";
  if (S_ISREG(st.st_mode)) return path.arg + " was replaced by a file";
  return {};
}

OutputPath prepare_output(PathKind kind, const fs::path& dir, const std::string& name) {
  std::error_code ec;
  const fs::path plain = dir / name, elsewhere = dir / "elsewhere" / name;
  fs::remove(plain, ec);
  fs::remove(elsewhere, ec);
  switch (kind) {
    case PathKind::New: return {plain.string(), plain};
    case PathKind::Existing:
      std::ofstream(plain, std::ios::binary)
          << "an older file, longer than the new one " << std::string(9000, 'o');
      return {plain.string(), plain};
    case PathKind::Link:
    case PathKind::DanglingLink:
      fs::create_directories(dir / "elsewhere");
      if (kind == PathKind::Link) std::ofstream(elsewhere, std::ios::binary) << "old";
      fs::create_symlink(fs::path("elsewhere") / name, plain);
      return {.arg = plain.string(), .read_from = elsewhere, .stays = true};
    case PathKind::Fifo:
      ::mkfifo(plain.c_str(), 0600);
      return {.arg = plain.string(), .fifo = true, .stays = true};
    case PathKind::Stdout: return {.arg = "-", .to_stdout = true};
    case PathKind::DevStdout:
      return {.arg = system_path(dir, "/dev/stdout"), .to_stdout = true, .stays = true};
    case PathKind::DevNull: return {.arg = system_path(dir, "/dev/null"), .stays = true};
    case PathKind::DevFull: return {.arg = system_path(dir, "/dev/full"), .stays = true};
    case PathKind::MissingFolder: return {.arg = (dir / "missing" / name).string()};
  }
  return {};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a FIFO while the program writes it.
class FifoReader {
 public:
  explicit FifoReader(fs::path path)
      : path_(std::move(path)), thread_([this] {
          text_ = read_file(path_);
          done_ = true;
        }) {}
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  ~FifoReader() { finish(); }

  // After the program has ended: a reader that still waits for a writer
  // (the program never opened the FIFO) is let go.
  std::string finish() {
    while (!done_) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (thread_.joinable()) thread_.join();
    return text_;
  }

 private:
  fs::path path_;
  std::string text_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// What a run left at an output.
std::string output_text(const OutputPath& path, std::optional<FifoReader>& reader,
                        const fs::path& stdout_file) {
  if (path.fifo) return reader->finish();
  if (path.to_stdout) return read_file(stdout_file);
  return path.read_from.empty() ? std::string() : read_file(path.read_from);
}

// ------------------------------------------------------------- running one

struct Outcome {
  enum class End { Exited, Signalled, Hung, SpawnFailed } end = End::Exited;
  int code = -1;  // exit code or signal
  double seconds = 0;
  std::string dump, log, err;
  std::vector<std::string> damaged;  // outputs' paths that are no longer what they were
};

Outcome run_one(const fs::path& binary, const Session& session, const fs::path& dir,
                double time_limit) {
  const fs::path err = dir / "stderr.txt", keys = dir / "keys.txt", out_file = dir / "stdout.txt";
  std::vector<std::string> args = {binary.string(), "--headless", "--seed",
                                   std::to_string(session.program_seed)};
  if (session.keys_file) {
    // Line ends in a keys file are ignored: put some in.
    std::string text;
    std::size_t next = 0;
    for (std::size_t b : session.boundaries) {
      text += session.script.substr(next, b - next);
      if (b % 7 == 0) text += "\n";
      next = b;
    }
    text += session.script.substr(next);
    std::ofstream(keys, std::ios::binary) << text;
    args.insert(args.end(), {"--keys-file", keys.string()});
  } else {
    args.insert(args.end(), {"--keys", session.script});
  }
  const OutputPath dump = prepare_output(session.dump_kind, dir, "dump.txt");
  const OutputPath log = prepare_output(session.log_kind, dir, "log.jsonl");
  args.insert(args.end(), {"--dump-text", dump.arg, "--log", log.arg});
  const std::optional<OutputPath> colours =
      session.extra_kind ? std::optional(prepare_output(*session.extra_kind, dir, "dump.colours"))
                         : std::nullopt;
  if (colours) args.insert(args.end(), {"--dump-colours", colours->arg});
  std::optional<FifoReader> dump_reader, log_reader;
  if (dump.fifo) dump_reader.emplace(dump.arg);
  if (log.fifo) log_reader.emplace(log.arg);
  Outcome out;
  const test::SpawnResult run = test::spawn_and_wait({.argv = args,
                                                      .stdout_path = out_file.string(),
                                                      .stderr_path = err.string(),
                                                      .time_limit_seconds = time_limit});
  out.seconds = run.seconds;
  out.dump = output_text(dump, dump_reader, out_file);
  out.log = output_text(log, log_reader, out_file);
  out.err = read_file(err);
  for (const OutputPath* path : {&dump, &log, colours ? &*colours : nullptr}) {
    if (path && !damage(*path).empty()) out.damaged.push_back(damage(*path));
  }
  if (!run.started) {
    out.end = Outcome::End::SpawnFailed;
    out.err = run.start_error;
  } else if (run.timed_out) {
    out.end = Outcome::End::Hung;
  } else if (run.exited) {
    out.code = run.exit_code;
  } else {
    out.end = Outcome::End::Signalled;
    out.code = run.signal;
  }
  return out;
}

// ------------------------------------------------------------------ checks

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

const char* error_text(int code) {
  switch (code) {
    case 4: return "*Break*";
    case 5: return "Illegal function call";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    default: return nullptr;
  }
}

// Problems with one run, empty when it is sound.
std::vector<std::string> check_run(const Session& s, const Outcome& o) {
  std::vector<std::string> problems;
  switch (o.end) {
    case Outcome::End::SpawnFailed: return {"could not start: " + o.err};
    case Outcome::End::Hung: return {"hung: killed after " + std::to_string(o.seconds) + " s"};
    case Outcome::End::Signalled:
      problems.push_back("crashed with signal " + std::to_string(o.code) + " (" +
                         strsignal(o.code) + ")");
      break;
    case Outcome::End::Exited: break;
  }
  problems.insert(problems.end(), o.damaged.begin(), o.damaged.end());
  const bool file_error = s.extra_fails();
  if (o.err.find("ERROR: AddressSanitizer") != std::string::npos ||
      o.err.find("runtime error:") != std::string::npos ||
      o.err.find("ERROR: LeakSanitizer") != std::string::npos) {
    problems.push_back("sanitizer report on stderr");
  } else if (file_error) {
    // One line naming the file that could not be written.
    if (o.err.find(": --dump-colours: cannot write \"") == std::string::npos ||
        lines_of(o.err).size() != 1) {
      problems.push_back("not one line naming the --dump-colours file on stderr");
    }
  } else if (!o.err.empty()) {
    problems.push_back("unexpected output on stderr");
  }
  if (o.end != Outcome::End::Exited) return problems;

  if (o.code == 2 && !file_error) {
    problems.push_back("exit code 2: the program refused a valid command line");
    return problems;
  }
  if (o.code != s.expected_exit()) {
    problems.push_back("exit code " + std::to_string(o.code) + ", expected " +
                       std::to_string(s.expected_exit()));
  }
  // A file that cannot be made ends the run before it starts.
  if (s.extra_kind == PathKind::MissingFolder) return problems;
  // The run's own end, which a file that could not be written turns into 2.
  const int own = file_error ? s.expected : o.code;
  const char* report = error_text(own);
  if (own != 0 && own != 3 && !report)
    problems.push_back("exit code " + std::to_string(own) + " is none of 0, 3, 4-7, 9");

  const std::vector<std::string> rows = lines_of(o.dump);
  bool rows_ok = rows.size() == 30;
  for (const std::string& row : rows) rows_ok = rows_ok && code_points(row) == 80;
  if (!rows_ok) problems.push_back("the text dump is not 30 rows of 80 characters");

  const std::vector<std::string> events = lines_of(o.log);
  std::vector<std::string> errors;
  long long last = 0;
  bool log_ok = !events.empty();
  for (const std::string& e : events) {
    log_ok = log_ok && e.starts_with("{\"t\":") && e.ends_with("}");
    const long long t = std::atoll(e.c_str() + 5);
    log_ok = log_ok && t >= last;
    last = t;
    if (const auto p = e.find(",\"error\":\""); p != std::string::npos && e.size() >= p + 12) {
      errors.push_back(e.substr(p + 10, e.size() - p - 12));
    }
  }
  if (!log_ok) problems.push_back("malformed log (a line not {\"t\":MS,...} or time going back)");
  if (events.empty() || !events.back().ends_with(",\"exit\":" + std::to_string(o.code) + "}")) {
    problems.push_back("the log does not end with the exit code");
  }
  if (report) {
    if (errors.size() != 1 || errors[0] != report)
      problems.push_back(std::string("no single \"error\" event \"") + report + "\" in the log");
    if (o.dump.find("Hit any key to return to system") == std::string::npos) {
      problems.push_back("exit code " + std::to_string(own) +
                         " without \"Hit any key to return to system\" on the screen");
    }
    if (o.dump.find(report) == std::string::npos)
      problems.push_back(std::string("the report does not show \"") + report + "\"");
  } else if (!errors.empty()) {
    problems.push_back("an \"error\" event in the log of a run that ended with " +
                       std::to_string(own));
  }
  if (own == 4 && !s.has_break) problems.push_back("*Break* without Ctrl+Break in the script");
  return problems;
}

// ------------------------------------------------------------------- driver

struct Config {
  int sessions = 100;
  int batches = 20;
  std::uint64_t seed = 1;
  fs::path bin_dir = ".";
  double time_limit = 20;
  int jobs = 4;
  std::vector<std::string> programs = {"spredix_nl", "spredix_en", "spredix_en_fast"};
  Limits limits;
  std::optional<int> only_session;
  bool verbose = false;
};

void usage() {
  std::cout
      << "usage: spredix_soak [options]\n"
         "  --sessions N       key scripts, each run on every program (default 100)\n"
         "  --seed S           seed of the scripts (default 1)\n"
         "  --bin-dir DIR      where spredix_nl, spredix_en, spredix_en_fast are (default .)\n"
         "  --programs A,B     the programs to run (default all three)\n"
         "  --time-limit SEC   wall time per run before it counts as hung (default 20)\n"
         "  --jobs J           runs at the same time (default 4)\n"
         "  --batches N        random batch command lines (--runs), after the sessions (default "
         "20)\n"
         "  --heavy            also large fields with small distances (long runs)\n"
         "  --session K        only script number K (to replay a failure)\n"
         "  --verbose          one line per script\n"
         "Prints one summary line; exits 1 on any failure.\n";
}

std::optional<Config> parse_args(int argc, char** argv) {
  Config c;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--sessions")
      c.sessions = std::stoi(value());
    else if (a == "--seed")
      c.seed = std::stoull(value());
    else if (a == "--bin-dir")
      c.bin_dir = value();
    else if (a == "--time-limit")
      c.time_limit = std::stod(value());
    else if (a == "--jobs")
      c.jobs = std::max(1, std::stoi(value()));
    else if (a == "--batches")
      c.batches = std::max(0, std::stoi(value()));
    else if (a == "--heavy")
      c.limits.heavy = true;
    else if (a == "--session")
      c.only_session = std::stoi(value());
    else if (a == "--verbose")
      c.verbose = true;
    else if (a == "--programs") {
      c.programs.clear();
      std::istringstream in(value());
      for (std::string p; std::getline(in, p, ',');) c.programs.push_back(p);
    } else if (a == "--help") {
      usage();
      std::exit(0);
    } else {
      throw std::runtime_error("unknown option " + a);
    }
  }
  return c;
}

// The script as a shell argument.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// ------------------------------------------------------------ batch runs

// A random batch command line (--runs), mostly valid, some with one bad
// value; `expected` is its exit code.
struct BatchLine {
  std::vector<std::string> args;
  int expected = 0;
  int runs = 0;
  std::optional<PathKind> csv;  // where --csv goes
  OutputPath csv_path;
};

BatchLine random_batch(Rng& r, const fs::path& dir) {
  BatchLine b;
  auto add = [&](const std::string& name, const std::string& value) {
    b.args.insert(b.args.end(), {name, value});
  };
  auto bad = [&](const std::string& name, const std::vector<std::string>& values) {
    add(name, r.pick(values));
    b.expected = 2;
  };
  b.runs = r.between(1, 25);
  if (r.chance(0.05))
    bad("--runs", {"0", "1000001", "x", ""});
  else if (!r.chance(0.03))
    add("--runs", std::to_string(b.runs));
  else
    b.expected = 2;  // batch options without --runs
  const int choice = r.between(1, 2);
  if (r.chance(0.04))
    bad("--choice", {"0", "3", "one"});
  else if (!r.chance(0.03))
    add("--choice", std::to_string(choice));
  else
    b.expected = 2;
  int nx = 65, ny = 40;
  if (r.chance(0.6))
    add("--nx", std::to_string(nx = r.between(10, 200)));
  else if (r.chance(0.05))
    bad("--nx", {"9", "201", "1e2"});
  if (r.chance(0.6))
    add("--ny", std::to_string(ny = r.between(5, 150)));
  else if (r.chance(0.05))
    bad("--ny", {"4", "151", "-40"});
  if (choice == 1 && r.chance(0.7))
    add("--density", std::to_string(r.between(1, 1000) / 100.0).substr(0, 5));
  else if (r.chance(0.05))
    bad("--density", {"0", "10.5", "-1", "x"});
  if (choice == 2 && r.chance(0.7))
    add("--distance", std::to_string(r.between(1, std::min({nx, ny, 12}))));
  else if (choice == 2 && r.chance(0.05))
    bad("--distance", {"0", std::to_string(std::min(nx, ny) + 1)});
  else if (choice == 1 && r.chance(0.03))
    bad("--distance", {"3"});
  if (r.chance(0.5)) add("--seed", std::to_string(r.next() & 0xFFFFFFFFu));
  if (r.chance(0.5)) add("--jobs", std::to_string(r.between(1, 8)));
  if (r.chance(0.4)) {
    b.csv = r.chance(0.85) ? readable_kind(r, true)
                           : r.pick(std::vector<PathKind>{PathKind::DevNull, PathKind::DevFull});
  } else if (r.chance(0.04)) {
    b.csv = PathKind::MissingFolder;
  }
  if (b.csv) {
    b.csv_path = prepare_output(*b.csv, dir, "runs.csv");
    add("--csv", b.csv_path.arg);
    // A CSV that cannot be written: exit code 2, before the runs or after.
    if (*b.csv == PathKind::DevFull || *b.csv == PathKind::MissingFolder) b.expected = 2;
  }
  if (r.chance(0.2)) add("--plot", (dir / "chart.png").string());
  return b;
}

// A summary, in either language: its lines hold the first seed and the
// figures, so it is more than one line.
bool summary_has_wall_time(const std::string& text) { return lines_of(text).size() > 5; }

// Problems with one batch run, empty when it is sound. `csv` is what the
// CSV's path holds after the run.
std::vector<std::string> check_batch(const BatchLine& b, const test::SpawnResult& run,
                                     const std::string& out, const std::string& err,
                                     const std::string& csv) {
  if (!run.started) return {"could not start: " + run.start_error};
  if (run.timed_out) return {"hung"};
  if (!run.exited) return {"crashed with signal " + std::to_string(run.signal)};
  std::vector<std::string> problems;
  if (run.exit_code != b.expected) {
    problems.push_back("exit code " + std::to_string(run.exit_code) + ", expected " +
                       std::to_string(b.expected) + ": " + err.substr(0, 200));
  }
  const bool csv_to_stdout = b.csv && b.csv_path.to_stdout;
  const std::string& summary = csv_to_stdout ? err : out;
  if (run.exit_code == 2) {
    // The error line last; before it the summary, when only the CSV's
    // writes failed.
    const std::vector<std::string> err_lines = lines_of(err);
    const bool after_runs = b.csv == PathKind::DevFull && summary_has_wall_time(out);
    if (err_lines.empty() || (!after_runs && err_lines.size() != 1) || !err.ends_with("\n")) {
      problems.push_back("exit code 2 without one error line");
    }
    if (csv.starts_with("seed,")) problems.push_back("a CSV file after exit code 2");
    return problems;
  }
  if (!csv_to_stdout && !err.empty()) problems.push_back("output on stderr");
  if (!summary_has_wall_time(summary))
    problems.push_back(csv_to_stdout ? "no summary on stderr" : "no summary");
  if (b.csv && *b.csv != PathKind::DevNull) {
    const auto lines = std::count(csv.begin(), csv.end(), '\n');
    if (lines != b.runs + 1 || !csv.ends_with("\r\n") || !csv.starts_with("seed,")) {
      problems.push_back(std::string("the CSV sent to ") + kind_name(*b.csv) +
                         " has not one row per run");
    }
  }
  return problems;
}

// Random batch command lines on random programs; failures are printed.
int soak_batches(const Config& config, const fs::path& work) {
  Rng r(config.seed * 0x9E3779B97F4A7C15ULL + 7);
  const fs::path dir = work / "batch";
  int failures = 0;
  for (int i = 0; i < config.batches; ++i) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const BatchLine b = random_batch(r, dir);
    const std::string& program = r.pick(config.programs);
    std::vector<std::string> argv = {(config.bin_dir / program).string()};
    argv.insert(argv.end(), b.args.begin(), b.args.end());
    std::optional<FifoReader> reader;
    if (b.csv_path.fifo) reader.emplace(b.csv_path.arg);
    const test::SpawnResult run = test::spawn_and_wait({.argv = argv,
                                                        .stdout_path = (dir / "out").string(),
                                                        .stderr_path = (dir / "err").string(),
                                                        .time_limit_seconds = config.time_limit});
    const std::string csv = b.csv ? output_text(b.csv_path, reader, dir / "out") : std::string();
    auto problems = check_batch(b, run, read_file(dir / "out"), read_file(dir / "err"), csv);
    if (const std::string d = damage(b.csv_path); !d.empty()) problems.push_back(d);
    if (config.verbose)
      std::cout << "batch " << i << " (expect " << b.expected << "): " << run.exit_code << '\n';
    if (problems.empty()) continue;
    ++failures;
    std::cout << "FAIL batch " << i << ": " << program;
    for (const std::string& a : b.args) std::cout << ' ' << quoted(a);
    std::cout << '\n';
    for (const std::string& p : problems) std::cout << "  " << p << '\n';
  }
  std::cout << "soak: " << config.batches << " batch command lines, " << failures << " failures\n";
  return failures;
}

struct Totals {
  std::mutex mutex;
  int runs = 0, ended0 = 0, ended3 = 0, failures = 0;
  std::map<int, int> errors;
  double slowest = 0;
  std::string slowest_what;
};

int run(const Config& config) {
  const fs::path work = fs::temp_directory_path() / ("spredix-soak-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const fs::path kept = work / "failures";
  for (const std::string& p : config.programs) {
    if (!fs::exists(config.bin_dir / p)) {
      std::cerr << "spredix_soak: " << (config.bin_dir / p).string() << " not found\n";
      return 2;
    }
  }

  Totals totals;
  std::atomic<int> next{config.only_session.value_or(0)};
  const int last = config.only_session ? *config.only_session + 1 : config.sessions;
  auto worker = [&](int slot) {
    const fs::path dir = work / ("slot" + std::to_string(slot));
    fs::create_directories(dir);
    for (int index = next++; index < last; index = next++) {
      const Session session =
          Generator(config.seed * 0x100000001B3ULL + static_cast<std::uint64_t>(index),
                    config.limits)
              .make();
      std::vector<Outcome> outcomes;
      std::vector<std::string> report;
      for (const std::string& program : config.programs) {
        outcomes.push_back(run_one(config.bin_dir / program, session, dir, config.time_limit));
        for (const std::string& p : check_run(session, outcomes.back()))
          report.push_back(program + ": " + p);
      }
      // The programs agree: they run the same steps. Without Ctrl+Break
      // (which checked and fast builds act on at different moments) their
      // logs are the same, and the English programs show the same text.
      for (std::size_t i = 1; i < outcomes.size(); ++i) {
        const Outcome& a = outcomes[0];
        const Outcome& b = outcomes[i];
        if (a.end != Outcome::End::Exited || b.end != Outcome::End::Exited) continue;
        if (a.code != b.code) {
          report.push_back(config.programs[0] + " and " + config.programs[i] +
                           " end differently (" + std::to_string(a.code) + ", " +
                           std::to_string(b.code) + ")");
        } else if (!session.has_break && a.log != b.log) {
          report.push_back(config.programs[0] + " and " + config.programs[i] + " logs differ");
        }
      }
      if (!session.has_break) {
        const auto en = std::find(config.programs.begin(), config.programs.end(), "spredix_en");
        const auto fast =
            std::find(config.programs.begin(), config.programs.end(), "spredix_en_fast");
        if (en != config.programs.end() && fast != config.programs.end()) {
          const Outcome& a = outcomes[static_cast<std::size_t>(en - config.programs.begin())];
          const Outcome& b = outcomes[static_cast<std::size_t>(fast - config.programs.begin())];
          if (a.end == Outcome::End::Exited && b.end == Outcome::End::Exited && a.dump != b.dump) {
            report.push_back("spredix_en and spredix_en_fast leave different screens");
          }
        }
      }

      std::lock_guard lock(totals.mutex);
      for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const Outcome& o = outcomes[i];
        ++totals.runs;
        if (o.end == Outcome::End::Exited) {
          if (o.code == 0)
            ++totals.ended0;
          else if (o.code == 3)
            ++totals.ended3;
          else
            ++totals.errors[o.code];
        }
        if (o.seconds > totals.slowest) {
          totals.slowest = o.seconds;
          totals.slowest_what = config.programs[i] + " session " + std::to_string(index);
        }
      }
      if (config.verbose) {
        std::cout << "session " << index << " (expect " << session.expected_exit() << "):";
        for (const Outcome& o : outcomes)
          std::cout << ' ' << o.code << " in " << o.seconds << " s;";
        std::cout << session.outline << '\n';
      }
      if (report.empty()) continue;
      ++totals.failures;
      fs::create_directories(kept);
      const fs::path keys = kept / ("session" + std::to_string(index) + ".keys");
      std::ofstream(keys, std::ios::binary) << session.script;
      std::cout << "FAIL session " << index << " (--seed " << config.seed << " --session " << index
                << "):\n";
      for (const std::string& r : report) std::cout << "  " << r << '\n';
      for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (!outcomes[i].err.empty())
          std::cout << "  " << config.programs[i] << " stderr:\n"
                    << outcomes[i].err.substr(0, 4000) << '\n';
      }
      std::cout << "  outline:" << session.outline << " expected exit " << session.expected_exit()
                << '\n'
                << "  replay: " << (config.bin_dir / config.programs[0]).string()
                << " --headless --seed " << session.program_seed << " --keys-file " << keys.string()
                << " --dump-text /dev/stdout\n"
                << "  keys: " << quoted(session.script) << '\n';
    }
  };
  std::vector<std::thread> threads;
  for (int j = 0; j < config.jobs; ++j) threads.emplace_back(worker, j);
  for (std::thread& t : threads) t.join();

  if (!config.only_session) totals.failures += soak_batches(config, work);

  int errors = 0;
  std::string by_code;
  for (const auto& [code, count] : totals.errors) {
    errors += count;
    by_code += (by_code.empty() ? "" : ", ") + std::to_string(code) + ": " + std::to_string(count);
  }
  std::cout << "soak: " << totals.runs << " sessions, " << totals.ended0 << " ended 0, "
            << totals.ended3 << " ended 3, " << errors << " errors ("
            << (by_code.empty() ? "none" : by_code) << "), " << totals.failures << " failures\n";
  std::cout << "slowest: " << totals.slowest << " s (" << totals.slowest_what << ")\n";
  std::error_code ec;
  if (totals.failures == 0) {
    fs::remove_all(work, ec);
  } else {
    std::cout << "failing key scripts kept in " << kept.string() << '\n';
  }
  return totals.failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace spredix::soak

int main(int argc, char** argv) {
  try {
    const auto config = spredix::soak::parse_args(argc, argv);
    return spredix::soak::run(*config);
  } catch (const std::exception& e) {
    std::cerr << "spredix_soak: " << e.what() << '\n';
    return 2;
  }
}
