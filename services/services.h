// SPDX-License-Identifier: MIT
// The screen, keyboard, speaker, clock and random source of the program.
// The procedures of the program reach the platform only through this class.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/errors.h"
#include "formats/key_script.h"
#include "formats/keys.h"
#include "formats/music.h"
#include "formats/text_format.h"
#include "services/basic_types.h"
#include "services/event_log.h"
#include "services/key_buffer.h"
#include "services/platform.h"
#include "services/random_source.h"
#include "services/screen.h"
#include "services/script_player.h"

namespace spredix {

// A value for print_using: a 16-bit integer or a single-precision real.
class Printable {
 public:
  template <bool C>
  Printable(BasicInt16<C> v) : value_(UsingValue::integer(v.get())) {}  // NOLINT
  Printable(float v) : value_(UsingValue::real(v)) {}                    // NOLINT
  UsingValue value() const { return value_; }

 private:
  UsingValue value_;
};

struct ServicesOptions {
  bool headless = false;                 // key script ends the run when it runs out
  std::optional<std::uint32_t> seed;     // replaces the clock's seed
  std::vector<ScriptItem> script;        // keys typed for the user
  std::ostream* log = nullptr;           // JSON lines, see README.md
  std::function<void(const std::string&)> snapshot;  // <snap NAME>
  int volume = 3000;                     // square wave amplitude (of 32767)
};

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
  void input_value(std::string_view prompt, Int16& target);
  void input_value(std::string_view prompt, float& target);
  void input_value(std::string_view prompt, std::string& target);
  std::string read_key();
  // 0: until a key goes down; n > 0: at most n seconds.
  void wait_key(double seconds);

  // Speaker.
  void play_tune(std::string_view music);

  // Clock and random source.
  void seed_random_from_clock();
  void seed_random(std::uint32_t seed);
  float random_unit();

  [[noreturn]] void end_program();

  // The keyboard poll of the program's own steps, once per loop pass. In a
  // checked build a Ctrl+Break here ends the run and Ctrl+NumLock pauses;
  // in every build it keeps the picture and the window up to date.
  void poll() {
    if ((++poll_count_ & 0xFF) == 0) poll_platform(kChecked);
  }

  // Names the running procedure for the error report while it lives.
  class Procedure {
   public:
    Procedure(Services& s, const char* name) : s_(s), exceptions_(std::uncaught_exceptions()) {
      s_.procedures_.push_back(name);
    }
    ~Procedure() {
      // Unwinding from an error: the innermost procedure names the location.
      if (std::uncaught_exceptions() > exceptions_ && s_.error_location_.empty()) {
        s_.error_location_ = s_.procedures_.back();
      }
      s_.procedures_.pop_back();
    }
    Procedure(const Procedure&) = delete;
    Procedure& operator=(const Procedure&) = delete;

   private:
    Services& s_;
    int exceptions_;
  };
  Procedure procedure(const char* name) { return Procedure(*this, name); }

// Opens a Procedure scope named after the enclosing function, so the name in
// the error report cannot drift from the function's own:
//   void ask_nx(Program& program) { SPREDIX_PROCEDURE(program.io); ... }
#define SPREDIX_PROCEDURE(io) auto spredix_procedure_scope = (io).procedure(__func__)

  // The end-of-run report for an error ("*Break*" has no location); returns
  // the exit code.
  int report_error(const RuntimeError& error);
  int report_break();
  void log_exit(int code);

  const Screen& screen() const { return screen_; }
  const MusicState& music_state() const { return music_; }
  std::size_t keys_waiting() const { return keys_.size(); }
  double now() { return platform_.now(); }

 private:
  template <typename Answer, typename Target>
  void input_answer(std::string_view prompt, Answer (*parse)(std::string_view), Target& target);
  std::string read_answer(std::string_view prompt);
  std::optional<KeyEvent> next_input_key();
  bool wait_for_key_press(double seconds);
  void poll_platform(bool act_on_break);
  void handle_key(const KeyEvent& key);
  void pause_until_key();
  void type_next_script_key(double when);
  void sleep_for(double seconds);
  void drew();
  void report(const std::string& message);

  Platform& platform_;
  ServicesOptions options_;
  Screen screen_;
  KeyBuffer keys_;
  MusicState music_;
  RandomSource random_;
  ScriptPlayer script_;
  EventLog log_;
  std::vector<const char*> procedures_;
  std::vector<KeyEvent> incoming_;
  std::string error_location_;
  std::uint64_t key_presses_ = 0;
  std::uint32_t poll_count_ = 0;
  std::uint32_t draw_count_ = 0;
  bool in_service_wait_ = false;
  bool waiting_for_key_ = false;
  bool break_pending_ = false;
  bool pause_pending_ = false;
  bool swallow_next_key_ = false;
  bool reporting_ = false;
};

}  // namespace spredix
