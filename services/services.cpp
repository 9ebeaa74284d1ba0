// SPDX-License-Identifier: MIT
#include "services/services.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "formats/line_input.h"

namespace spredix {

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();
constexpr double kErrorPause = 0.5;  // seconds before the end-of-run key wait

// Marks a service as waiting while it lives: Ctrl+Break and Ctrl+NumLock
// act then in every build.
class ServiceWait {
 public:
  explicit ServiceWait(bool& flag) : flag_(flag), outer_(flag) { flag_ = true; }
  ~ServiceWait() { flag_ = outer_; }
  ServiceWait(const ServiceWait&) = delete;
  ServiceWait& operator=(const ServiceWait&) = delete;

 private:
  bool& flag_;
  bool outer_;
};

// Tells the platform, while it lives, that the program waits for a key.
class KeyWait {
 public:
  KeyWait(Platform& platform, bool& flag) : platform_(platform), flag_(flag), outer_(flag) {
    set(true);
  }
  ~KeyWait() { set(outer_); }
  KeyWait(const KeyWait&) = delete;
  KeyWait& operator=(const KeyWait&) = delete;

 private:
  void set(bool waiting) {
    flag_ = waiting;
    platform_.set_waiting_for_key(waiting);
  }
  Platform& platform_;
  bool& flag_;
  bool outer_;
};

// The text cursor of an answer being typed; none once it goes.
class AnswerCursor {
 public:
  explicit AnswerCursor(Platform& platform) : platform_(platform) {}
  ~AnswerCursor() { hide(); }
  AnswerCursor(const AnswerCursor&) = delete;
  AnswerCursor& operator=(const AnswerCursor&) = delete;

  void show(const TextCursor& cursor) {
    if (shown_ && cursor == shown_cursor_) return;
    shown_ = true;
    shown_cursor_ = cursor;
    platform_.show_text_cursor(cursor);
  }
  void hide() {
    if (!shown_) return;
    shown_ = false;
    platform_.show_text_cursor(std::nullopt);
  }

 private:
  Platform& platform_;
  bool shown_ = false;
  TextCursor shown_cursor_;
};

}  // namespace

// ----------------------------------------------------------------- Services

Services::Services(Platform& platform, ServicesOptions options)
    : platform_(platform),
      options_(std::move(options)),
      script_(options_.script, options_.snapshot),
      log_(options_.log) {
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
  print_text(format_using(tmpl, list), end_line);
}

void Services::set_world_window(float x1, float y1, float x2, float y2) {
  screen_.set_world_window(x1, y1, x2, y2);
}

void Services::fill_box(float x1, float y1, float x2, float y2) {
  screen_.fill_box(x1, y1, x2, y2);
  drew();
}

void Services::drew() {
  if ((++draw_count_ & 0x3F) == 0) poll_platform(kChecked);
}

// Keyboard.

template <typename Answer, typename Target>
void Services::input_answer(std::string_view prompt, Answer (*parse)(std::string_view),
                            Target& target) {
  for (;;) {
    Answer a = parse(read_answer(prompt));
    if (a.status == AnswerStatus::Accepted) {
      target = Target(std::move(a.value));
      return;
    }
    if (a.status == AnswerStatus::Overflow) print_text("Overflow", true);
    print_text("Redo from start", true);
  }
}

void Services::input_value(std::string_view prompt, Int16& target) {
  input_answer(prompt, parse_integer_answer, target);
}

void Services::input_value(std::string_view prompt, float& target) {
  input_answer(prompt, parse_real_answer, target);
}

void Services::input_value(std::string_view prompt, std::string& target) {
  input_answer(prompt, parse_string_answer, target);
}

// The answer is echoed after the prompt and kept on the prompt's row: keys
// that would run past column 80 are not taken. Backspace removes the last
// character, Esc the whole answer; other control and extended keys are
// ignored.
std::string Services::read_answer(std::string_view prompt) {
  print_text(prompt, false);
  const int row = screen_.row();
  const int start = screen_.columns_left() == 0 ? Screen::kColumns + 1 : screen_.column();
  const std::size_t limit = static_cast<std::size_t>(screen_.columns_left());
  std::string line;
  auto erase_last = [&] {
    line.pop_back();
    const int column = start + static_cast<int>(line.size());
    screen_.move_cursor(row, column);
    screen_.print(" ", false);
    screen_.move_cursor(row, column);
    drew();
  };
  AnswerCursor cursor(platform_);
  for (;;) {
    const int next = std::min(start + static_cast<int>(line.size()), Screen::kColumns);
    cursor.show(TextCursor{row, next, screen_.colour()});
    const std::optional<KeyEvent> key = next_input_key();
    if (!key || key->kind != KeyEvent::Kind::Character) continue;
    const std::uint8_t c = key->code;
    if (c == ascii::kEnter) {
      cursor.hide();
      print_text("", true);
      return line;
    }
    if (c == ascii::kBackspace) {
      if (!line.empty()) erase_last();
    } else if (c == ascii::kEsc) {
      while (!line.empty()) erase_last();
    } else if (c >= 0x20 && c != 0x7F && line.size() < limit) {
      line += static_cast<char>(c);
      print_text(std::string_view(line).substr(line.size() - 1), false);
    }
  }
}

std::optional<KeyEvent> Services::next_input_key() {
  poll_platform(true);
  if (auto k = keys_.pop()) return k;
  wait_for_key_press(0);
  return keys_.pop();
}

std::string Services::read_key() {
  poll_platform(kChecked);
  const std::optional<KeyEvent> k = keys_.pop();
  return k ? key_text(*k) : std::string();
}

void Services::wait_key(double seconds) {
  log_.wait(now(), seconds);
  wait_for_key_press(seconds);
}

// Waits for a key to go down after the wait started; keys already waiting
// do not count. Returns false when the time limit ran out first.
bool Services::wait_for_key_press(double seconds) {
  const ServiceWait waiting(in_service_wait_);
  const KeyWait for_key(platform_, waiting_for_key_);
  poll_platform(true);
  script_.take_snapshots();
  const double deadline = seconds > 0 ? now() + seconds : kForever;
  const std::uint64_t presses = key_presses_;
  for (;;) {
    if (key_presses_ != presses) return true;
    if (now() >= deadline) return false;
    if (script_.has_key()) {
      const std::optional<double> due = script_.next_due();
      if (!due || *due <= now()) {
        type_next_script_key(due ? *due : now());
        poll_platform(true);
      } else {
        platform_.wait_until(std::min(*due, deadline));
        poll_platform(true);
      }
    } else if (options_.headless) {
      if (deadline == kForever) throw ProgramEnd(exit_code::kScriptExhausted);
      platform_.wait_until(deadline);
      poll_platform(true);
    } else {
      // The platform returns as soon as a key or a close arrives.
      platform_.wait_until(deadline);
      poll_platform(true);
    }
  }
}

void Services::poll_platform(bool act_on_break) {
  incoming_.clear();
  if (!platform_.pump(incoming_)) throw ProgramEnd(exit_code::kNormal);
  for (const KeyEvent& k : incoming_) handle_key(k);
  script_.type_due([this] { return now(); }, [this](const KeyEvent& k) { handle_key(k); });
  if (reporting_ || !(act_on_break || in_service_wait_)) return;
  if (break_pending_) {
    break_pending_ = false;
    pause_pending_ = false;
    throw BreakRequest{};
  }
  if (pause_pending_) pause_until_key();
}

void Services::handle_key(const KeyEvent& key) {
  switch (key.kind) {
    case KeyEvent::Kind::Break: break_pending_ = true; return;
    case KeyEvent::Kind::Pause: pause_pending_ = true; return;
    case KeyEvent::Kind::Modifier: ++key_presses_; return;
    case KeyEvent::Kind::Character:
    case KeyEvent::Kind::Extended:
      ++key_presses_;
      if (swallow_next_key_) {
        swallow_next_key_ = false;
        return;
      }
      keys_.push(key);
      return;
  }
}

// Ctrl+NumLock: everything stops until the next key, which is not kept.
void Services::pause_until_key() {
  pause_pending_ = false;
  swallow_next_key_ = true;
  const std::uint64_t presses = key_presses_;
  wait_for_key_press(0);
  swallow_next_key_ = false;
  key_presses_ = presses;  // the key that ends a pause ends nothing else
}

// Key script.

void Services::type_next_script_key(double when) { handle_key(script_.type_next(when)); }

// Speaker.

void Services::play_tune(std::string_view music) {
  const std::vector<Note> notes = parse_music(music, music_);
  log_.tune(now(), music);
  const double seconds = tune_seconds(notes);
  std::vector<std::int16_t> samples;
  if (const int rate = platform_.audio_sample_rate(); rate > 0) {
    render_square_wave(notes, rate, static_cast<std::int16_t>(options_.volume), samples);
  }
  const ServiceWait waiting(in_service_wait_);
  poll_platform(true);
  platform_.play_samples(samples, seconds);
  while (now() < platform_.sound_end()) {
    double until = platform_.sound_end();
    if (script_.has_key()) {
      if (const std::optional<double> due = script_.next_due()) until = std::min(until, *due);
    }
    platform_.wait_until(until);
    poll_platform(true);
  }
}

void Services::sleep_for(double seconds) {
  const double deadline = now() + seconds;
  while (now() < deadline) {
    platform_.wait_until(deadline);
    poll_platform(true);
  }
}

// Clock and random source.

void Services::seed_random_from_clock() {
  if (options_.seed) {
    random_.seed(*options_.seed);
    return;
  }
  random_.seed(clock_seed(platform_.time_of_day()));
}

void Services::seed_random(std::uint32_t seed) { random_.seed(seed); }

float Services::random_unit() { return random_.next(); }

void Services::end_program() { throw ProgramEnd(exit_code::kNormal); }

// Ending a run.

int Services::report_error(const RuntimeError& error) {
  std::string message = error_text(error.kind);
  message += " in ";
  message += error_location_.empty() ? "main program" : error_location_;
  log_.error(now(), error_text(error.kind));
  report(message);
  return exit_code_for(error.kind);
}

int Services::report_break() {
  log_.error(now(), "*Break*");
  report("*Break*");
  return exit_code::kBreak;
}

void Services::report(const std::string& message) {
  reporting_ = true;
  try {
    print_text("", true);
    print_text(message, true);
    print_text("", true);
    print_text("Hit any key to return to system", false);
    sleep_for(kErrorPause);
    keys_.clear();
    wait_for_key_press(0);
    print_text("", true);
  } catch (const ProgramEnd&) {
    // The window was closed or the key script ran out: the run ends anyway.
  }
}

void Services::log_exit(int code) { log_.exit(now(), code); }

}  // namespace spredix
