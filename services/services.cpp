// SPDX-License-Identifier: MIT
#include "services/services.h"

#include <utility>

namespace spredix {

// Hands each request to the part that does it and keeps the state they share. Calls that draw
// finish with drew(), so the keyboard side hears of each new picture; changes of colour, cursor or
// window skip it, as they alter no pixels. The parts receive references to one another, so the
// members are declared with the screen before the keyboard, and the keyboard before the speaker
// and report.
Services::Services(Platform& platform, ServicesOptions options)
    : platform_(platform),
      seed_(options.seed),
      log_(options.log),
      keyboard_(platform_, screen_, ScriptPlayer(options.script, std::move(options.snapshot)),
                options.headless),
      speaker_(platform_, keyboard_, log_),
      report_(platform_, screen_, keyboard_, speaker_, log_, procedures_) {
  platform_.attach(screen_);
}

// Screen.

void Services::open_graphics_screen() {
  screen_.open();
  drew();
}

void Services::clear_screen() {
  screen_.clear();
  drew();
}

void Services::set_colour(int colour) { screen_.set_colour(colour); }

void Services::move_cursor(int row, int column) { screen_.move_cursor(row, column); }

void Services::print_text(std::string_view text, bool end_line) {
  screen_.print(text, end_line);
  drew();
}

void Services::print_using(std::string_view tmpl, std::initializer_list<Printable> values,
                           bool end_line) {
  std::vector<UsingValue> list;
  list.reserve(values.size());
  for (const Printable& p : values) list.push_back(p.value());
  // The values are joined into one string first, so the line is printed and followed by drew()
  // once.
  print_text(format_using(tmpl, list), end_line);
}

void Services::set_world_window(float x1, float y1, float x2, float y2) {
  screen_.set_world_window(x1, y1, x2, y2);
}

void Services::fill_box(float x1, float y1, float x2, float y2) {
  screen_.fill_box(x1, y1, x2, y2);
  drew();
}

// Keyboard.

void Services::wait_key(double seconds) {
  // Logged first, so the entry carries the time the wait began.
  log_.wait(platform_.now(), seconds);
  keyboard_.wait_for_key_press(seconds);
}

// Clock and random source.

void Services::seed_random_from_clock() {
  // A given seed wins even when it is 0, since the test is for presence.
  random_.seed(seed_ ? *seed_ : clock_seed(platform_.time_of_day()));
}

void Services::end_program() { throw ProgramEnd(exit_code::kNormal); }

void Services::log_exit(int code) { log_.exit(platform_.now(), code); }

}  // namespace spredix
