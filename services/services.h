// SPDX-License-Identifier: MIT
// The screen, keyboard, speaker, clock and random source of the program.
// The procedures of the program reach the platform only through this class.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/errors.h"
#include "formats/key_script.h"
#include "formats/text_format.h"
#include "services/basic_types.h"
#include "services/event_log.h"
#include "services/keyboard.h"
#include "services/platform.h"
#include "services/procedure_stack.h"
#include "services/random_source.h"
#include "services/run_report.h"
#include "services/screen.h"
#include "services/speaker.h"

namespace spredix {

// A value for print_using: a 16-bit integer or a single-precision real.
class Printable {
 public:
  template <bool C>
  Printable(BasicInt16<C> v) : value_(UsingValue::integer(v.get())) {}  // NOLINT
  Printable(float v) : value_(UsingValue::real(v)) {}                   // NOLINT
  UsingValue value() const { return value_; }

 private:
  UsingValue value_;
};

struct ServicesOptions {
  bool headless = false;                             // key script ends the run when it runs out
  std::optional<std::uint32_t> seed;                 // replaces the clock's seed
  std::vector<ScriptItem> script;                    // keys typed for the user
  std::ostream* log = nullptr;                       // JSON lines, see README.md
  std::function<void(const std::string&)> snapshot;  // <snap NAME>
};

// What the procedures call: each call goes to the part that does it.
class Services {
 public:
  Services(Platform& platform, ServicesOptions options);

  // Screen (the cursor, colour and window are program-wide state).
  void open_graphics_screen();
  void clear_screen();
  void set_colour(int colour);
  void move_cursor(int row, int column);
  void print_text(std::string_view text, bool end_line);
  template <bool C>
  void print_number(BasicInt16<C> value, bool end_line) {
    print_text(format_free(value.get()), end_line);
  }
  void print_number(float value, bool end_line) { print_text(format_free(value), end_line); }
  void print_using(std::string_view tmpl, std::initializer_list<Printable> values, bool end_line);
  void set_world_window(float x1, float y1, float x2, float y2);
  void fill_box(float x1, float y1, float x2, float y2);

  // Keyboard.
  void input_value(std::string_view prompt, Int16& target) {
    keyboard_.input_value(prompt, target);
  }
  void input_value(std::string_view prompt, float& target) {
    keyboard_.input_value(prompt, target);
  }
  void input_value(std::string_view prompt, std::string& target) {
    keyboard_.input_value(prompt, target);
  }
  std::string read_key() { return keyboard_.read_key(); }
  // 0: until a key goes down; n > 0: at most n seconds.
  void wait_key(double seconds);

  // Speaker.
  void play_tune(std::string_view music) { speaker_.play_tune(music); }

  // Clock and random source: the seed of the options, or else the clock's.
  void seed_random_from_clock();
  float random_unit() { return random_.next(); }

  [[noreturn]] void end_program();

  // The keyboard poll of the program's own steps, once per loop pass; every
  // Keyboard::kPollInterval passes it looks at the platform. In a checked
  // build a Ctrl+Break then ends the run and Ctrl+NumLock pauses; in every
  // build it keeps the picture and the window up to date.
  void poll() { keyboard_.poll(); }

  // Names the running procedure for the error report while it lives.
  ProcedureStack::Procedure procedure(const char* name) { return procedures_.enter(name); }

// Opens a Procedure scope named after the enclosing function, so the name in
// the error report cannot drift from the function's own:
//   void ask_nx(Program& program) { SPREDIX_PROCEDURE(program.io); ... }
#define SPREDIX_PROCEDURE(io) auto spredix_procedure_scope = (io).procedure(__func__)

  // The end-of-run report for an error ("*Break*" has no location); returns
  // the exit code.
  int report_error(const RuntimeError& error) { return report_.report_error(error); }
  int report_break() { return report_.report_break(); }
  void log_exit(int code);

  const Screen& screen() const { return screen_; }

 private:
  friend class test::ServicesSeam;

  void drew() { keyboard_.after_draw(); }

  Platform& platform_;
  std::optional<std::uint32_t> seed_;
  EventLog log_;
  Screen screen_;
  Keyboard keyboard_;
  Speaker speaker_;
  RandomSource random_;
  ProcedureStack procedures_;
  RunReport report_;
};

}  // namespace spredix
