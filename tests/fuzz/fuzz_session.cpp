// SPDX-License-Identifier: MIT
// Whole headless sessions typed by the fuzzer. The first four bytes seed the
// random source; every further byte becomes a key or a short answer of the
// key script (below). Built once per build variant (fuzz_session: checked,
// fuzz_session_fast: fast), both with the English texts.
//
// What must hold for every session: the options are valid, so the run ends
// with 0 (normal end), 3 (script ran out) or a run-time error / Ctrl+Break
// (4 to 9) whose report "Hit any key to return to system" is on the screen
// and whose "error" event is in the log; the log ends with the exit code.
// Within the ranges that the prompts admit no run-time error can arise, so
// codes 5 to 9 are failures too (set SPREDIX_FUZZ_ALLOW_ERRORS=1 to accept
// them while one is being fixed). SPREDIX_FUZZ_SHOW=1 prints each script
// with its exit code.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "formats/cp437.h"
#include "formats/errors.h"
#include "formats/line_input.h"
#include "app/options.h"
#include "platform/headless/headless_platform.h"
#include "support/fuzz_support.h"

namespace spredix::fuzz {
namespace {

// The largest field (Nx x Ny) that the typed answers may ask for. Choice 2
// with a minimum distance of 1 costs time in proportion to the square of
// the field, and a fuzzer input must stay well under a second.
constexpr long kMaxPositions = 2700;
// The keyboard polls a session may make before the fuzzer cuts it short
// (as if the window had been closed): a safety net behind kMaxPositions.
constexpr long kMaxPumps = 30000;
constexpr std::size_t kMaxInput = 600;

// The headless backend, cut off after kMaxPumps keyboard polls.
class BoundedPlatform final : public Platform {
 public:
  double now() override { return inner_.now(); }
  double time_of_day() override { return inner_.time_of_day(); }
  void attach(const Screen& screen) override { inner_.attach(screen); }
  bool pump(std::vector<KeyEvent>& keys) override {
    if (++pumps_ > kMaxPumps) {
      cut_ = true;
      return false;
    }
    return inner_.pump(keys);
  }
  void wait_until(double deadline) override { inner_.wait_until(deadline); }
  int audio_sample_rate() override { return inner_.audio_sample_rate(); }
  void play_samples(const std::vector<std::int16_t>& samples, double seconds) override {
    inner_.play_samples(samples, seconds);
  }
  double sound_end() override { return inner_.sound_end(); }
  bool cut() const { return cut_; }

 private:
  HeadlessPlatform inner_;
  long pumps_ = 0;
  bool cut_ = false;
};

// Builds the key script, keeping track of the answer being typed so that
// no session asks for a field larger than kMaxPositions.
class ScriptWriter {
 public:
  void character(std::uint8_t c) {
    if (c < 0x20 || c == 0x7F) c = '?';
    script_ += c == '<' ? std::string("<lt>") : cp437_to_utf8(c);
    line_ += static_cast<char>(c);
  }
  void text(std::string_view t) {
    for (char c : t) character(static_cast<std::uint8_t>(c));
  }
  void backspace() {
    script_ += "<Backspace>";
    if (!line_.empty()) line_.pop_back();
  }
  void escape() {
    script_ += "<Esc>";
    line_.clear();
  }
  void enter() {
    const IntegerAnswer a = parse_integer_answer(line_);
    line_.clear();
    if (a.status == AnswerStatus::Accepted) {
      const long v = a.value == 0 ? 65 : a.value;  // 0 and empty give a default, at most 65
      if (v >= 10 && v <= 200) {
        const long low = std::min(v, first_), high = std::max(v, first_);
        if (high * std::max(low, second_) > kMaxPositions) {
          script_ += "<Esc>9<Enter>";  // 9: no field size at all
          return;
        }
        if (v > first_) {
          second_ = first_;
          first_ = v;
        } else if (v > second_) {
          second_ = v;
        }
      }
    }
    script_ += "<Enter>";
  }
  void token(std::string_view t) { script_ += t; }
  void ctrl_break() {
    script_ += "<Ctrl+Break>";
    has_break_ = true;
  }

  const std::string& script() const { return script_; }
  bool has_break() const { return has_break_; }

 private:
  std::string script_;
  std::string line_;
  long first_ = 0, second_ = 0;  // the two largest field sizes asked for
  bool has_break_ = false;
};

constexpr std::string_view kAnswers[] = {
    "",    "0",   "1",     "2",   "3",   "4",   "10",  "5",    "12",   "65",  "-1",
    "7.6", "1e3", "99999", "201", "abc", "1,2", "0.5", "10.5", "-0.5", ".25", "\"2\"",
    " 2 ", "1,",  "1e-3",  "x",   "01",  "200", "150", "30",   "20",   "15"};
constexpr std::string_view kExtendedKeys[] = {
    "<Up>",   "<Down>", "<Left>", "<Right>", "<Home>", "<End>", "<Ins>", "<Del>",
    "<PgUp>", "<PgDn>", "<F1>",   "<F5>",    "<F10>",  "<F11>", "<F12>", "<Tab>"};
constexpr std::string_view kDigits = "1122334567890012";
constexpr std::string_view kPunctuation = ".-,e \"";

// Byte ranges, most of them digits, Enter and whole answers.
void map_byte(std::uint8_t b, ByteReader& in, ScriptWriter& w) {
  if (b < 64) {
    w.character(static_cast<std::uint8_t>(kDigits[b % kDigits.size()]));
  } else if (b < 96) {
    w.enter();
  } else if (b < 128) {
    w.text(kAnswers[b - 96]);
    w.enter();
  } else if (b < 144) {
    if (b % 2 == 0)
      w.backspace();
    else
      w.escape();
  } else if (b < 160) {
    w.character(static_cast<std::uint8_t>(0x20 + in.byte() % 0xE0));
  } else if (b < 176) {
    w.token(kExtendedKeys[b - 160]);
  } else if (b < 184) {
    w.token(b % 3 == 0 ? "<Shift>" : b % 3 == 1 ? "<Ctrl>" : "<Alt>");
  } else if (b < 192) {
    w.token("<wait 0>");
  } else if (b < 196) {
    w.token("<wait 0.3>");
  } else if (b < 198) {
    w.token("<wait 2.5>");
  } else if (b < 200) {
    w.token("<Ctrl+NumLock>");
  } else if (b == 200) {
    w.ctrl_break();
  } else if (b < 207) {
    w.character(static_cast<std::uint8_t>(kPunctuation[b - 201]));
  } else {
    w.character(' ');  // turns a page, or a blank in an answer
  }
}

// The text dump and the log of the run, one pair per fuzzer process,
// removed when it exits.
struct Files {
  std::string text, log;
  Files() {
    const std::string base =
        (std::filesystem::temp_directory_path() / ("spredix-fuzz-" + std::to_string(::getpid())))
            .string();
    text = base + ".txt";
    log = base + ".log";
  }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove(text, ec);
    std::filesystem::remove(log, ec);
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

const char* expected_error(int code) {
  switch (code) {
    case exit_code::kBreak: return "*Break*";
    case exit_code::kIllegalFunctionCall: return "Illegal function call";
    case exit_code::kOverflow: return "Overflow";
    case exit_code::kOutOfMemory: return "Out of memory";
    case exit_code::kSubscriptOutOfRange: return "Subscript out of range";
    default: return nullptr;
  }
}

void check_session(const std::string& script, bool has_break, int code, const std::string& dump,
                   const std::string& log) {
  const std::string where = "keys " + shown(script) + ", exit code " + std::to_string(code);
  const bool is_error = code >= 4 && code <= 9;
  SPREDIX_FUZZ_CHECK(code == 0 || code == 3 || (is_error && expected_error(code)),
                     "unexpected exit code: " + where);
  SPREDIX_FUZZ_CHECK(lines_of(dump).size() == 30, "the text dump has not 30 lines: " + where);

  const std::vector<std::string> events = lines_of(log);
  SPREDIX_FUZZ_CHECK(!events.empty(), "empty log: " + where);
  long long last_t = 0;
  std::vector<std::string> errors;
  for (const std::string& e : events) {
    SPREDIX_FUZZ_CHECK(e.starts_with("{\"t\":") && e.ends_with("}"),
                       "malformed log line " + shown(e) + ": " + where);
    const long long t = std::atoll(e.c_str() + 5);
    SPREDIX_FUZZ_CHECK(t >= last_t, "log time goes back at " + shown(e) + ": " + where);
    last_t = t;
    if (const auto p = e.find(",\"error\":\""); p != std::string::npos) {
      errors.push_back(e.substr(p + 10, e.size() - p - 12));
    }
  }
  SPREDIX_FUZZ_CHECK(events.back().ends_with(",\"exit\":" + std::to_string(code) + "}"),
                     "the log ends with " + shown(events.back()) + ": " + where);

  if (!is_error) {
    SPREDIX_FUZZ_CHECK(errors.empty(), "an error event in a run that ended normally: " + where);
    return;
  }
  SPREDIX_FUZZ_CHECK(errors.size() == 1 && errors[0] == expected_error(code),
                     "error events do not match the exit code: " + where);
  SPREDIX_FUZZ_CHECK(dump.find("Hit any key to return to system") != std::string::npos,
                     "no error report on the screen: " + where + "\n" + dump);
  SPREDIX_FUZZ_CHECK(dump.find(expected_error(code)) != std::string::npos,
                     "the report does not name the error: " + where + "\n" + dump);
  if (code == exit_code::kBreak) {
    SPREDIX_FUZZ_CHECK(has_break, "*Break* without Ctrl+Break: " + where);
  } else {
    static const bool allow = std::getenv("SPREDIX_FUZZ_ALLOW_ERRORS") != nullptr;
    SPREDIX_FUZZ_CHECK(allow,
                       "a run-time error within the admitted ranges: " + where + "\n" + dump);
  }
}

}  // namespace
}  // namespace spredix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace spredix;
  using namespace spredix::fuzz;
  if (size > kMaxInput) return 0;
  static const Files files;
  ByteReader in(data, size);
  const auto seed = in.value<std::uint32_t>();
  ScriptWriter writer;
  while (!in.empty()) map_byte(in.byte(), in, writer);

  Options options;
  options.headless = true;
  options.seed = seed;
  options.keys = writer.script();
  options.dump_text = files.text;
  options.log = files.log;
  BoundedPlatform platform;
  std::ostringstream err;
  const int code = run_program(options, platform, err, "spredix_fuzz");
  SPREDIX_FUZZ_CHECK(code != exit_code::kUsage && err.str().empty(),
                     "keys " + shown(writer.script()) + " refused: " + err.str());
  static const bool show = std::getenv("SPREDIX_FUZZ_SHOW") != nullptr;
  if (show)
    std::fprintf(stderr, "exit %d%s: %s\n", code, platform.cut() ? " (cut)" : "",
                 writer.script().c_str());
  if (platform.cut()) return 0;
  check_session(writer.script(), writer.has_break(), code, read_file(files.text),
                read_file(files.log));
  return 0;
}
