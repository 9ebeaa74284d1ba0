// SPDX-License-Identifier: MIT
#include "services/keyboard.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "formats/errors.h"
#include "formats/line_input.h"

namespace spredix {

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();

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

// Tells the platform, while it lives, that the program waits for a key; a
// wait inside another (a pause during a tune or a key wait) leaves the outer
// one's state behind.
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

}  // namespace

Keyboard::Keyboard(Platform& platform, Screen& screen, ScriptPlayer script, bool headless)
    : platform_(platform), screen_(screen), script_(std::move(script)), headless_(headless) {}

void Keyboard::echo(std::string_view text, bool end_line) {
  screen_.print(text, end_line);
  after_draw();
}

template <typename Answer, typename Target>
void Keyboard::input_answer(std::string_view prompt, Answer (*parse)(std::string_view),
                            Target& target) {
  for (;;) {
    echo(prompt, false);
    Answer a = parse(read_answer());
    if (a.status == AnswerStatus::Accepted) {
      target = Target(std::move(a.value));
      return;
    }
    if (a.status == AnswerStatus::Overflow) echo("Overflow", true);
    echo("Redo from start", true);
  }
}

void Keyboard::input_value(std::string_view prompt, Int16& target) {
  input_answer(prompt, parse_integer_answer, target);
}

void Keyboard::input_value(std::string_view prompt, float& target) {
  input_answer(prompt, parse_real_answer, target);
}

void Keyboard::input_value(std::string_view prompt, std::string& target) {
  input_answer(prompt, parse_string_answer, target);
}

// The answer is echoed at the text cursor and kept on its row: keys that
// would run past column 80 are not taken. Backspace removes the last
// character, Esc the whole answer, Enter ends it and its line; other control
// and extended keys are ignored.
std::string Keyboard::read_answer() {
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
    after_draw();
  };
  AnswerCursor cursor(platform_);
  for (;;) {
    const int next = std::min(start + static_cast<int>(line.size()), Screen::kColumns);
    cursor.show(TextCursor{row, next, screen_.colour()});
    const std::optional<KeyEvent> key = next_answer_key();
    if (!key || key->kind != KeyEvent::Kind::Character) continue;
    const std::uint8_t c = key->code;
    if (c == ascii::kEnter) {
      cursor.hide();
      echo("", true);
      return line;
    }
    if (c == ascii::kBackspace) {
      if (!line.empty()) erase_last();
    } else if (c == ascii::kEsc) {
      while (!line.empty()) erase_last();
    } else if (c >= 0x20 && c != 0x7F && line.size() < limit) {
      line += static_cast<char>(c);
      echo(std::string_view(line).substr(line.size() - 1), false);
    }
  }
}

// A waiting key, or else the first key to go down; none when that key was a
// modifier alone.
std::optional<KeyEvent> Keyboard::next_answer_key() {
  serve();
  if (auto k = keys_.pop()) return k;
  wait_for_key_press(0);
  return keys_.pop();
}

std::string Keyboard::read_key() {
  take_input(kChecked);
  const std::optional<KeyEvent> k = keys_.pop();
  return k ? key_text(*k) : std::string();
}

bool Keyboard::wait_for_key_press(double seconds) {
  const KeyWait for_key(platform_, waiting_for_key_);
  serve();
  script_.take_snapshots();
  const double deadline = seconds > 0 ? platform_.now() + seconds : kForever;
  const std::uint64_t presses = key_presses_;
  for (;;) {
    if (key_presses_ != presses) return true;
    if (platform_.now() >= deadline) return false;
    if (script_.has_key()) {
      const std::optional<double> due = script_.next_due();
      if (!due || *due <= platform_.now()) {
        handle_key(script_.type_next(due ? *due : platform_.now()));
      } else {
        platform_.wait_until(std::min(*due, deadline));
      }
    } else if (headless_) {
      if (deadline == kForever) throw ProgramEnd(exit_code::kScriptExhausted);
      platform_.wait_until(deadline);
    } else {
      // The platform returns as soon as a key or a close arrives.
      platform_.wait_until(deadline);
    }
    serve();
  }
}

void Keyboard::idle_until(double deadline) {
  double until = deadline;
  if (script_.has_key()) {
    if (const std::optional<double> due = script_.next_due()) until = std::min(until, *due);
  }
  platform_.wait_until(until);
  serve();
}

void Keyboard::take_input(bool act_on_break) {
  incoming_.clear();
  if (!platform_.pump(incoming_)) throw ProgramEnd(exit_code::kNormal);
  for (const KeyEvent& k : incoming_) handle_key(k);
  script_.type_due([this] { return platform_.now(); },
                   [this](const KeyEvent& k) { handle_key(k); });
  // A script's <Close> ends the run as a closed window does.
  if (close_pending_) throw ProgramEnd(exit_code::kNormal);
  if (ending_ || !act_on_break) return;
  if (break_pending_) {
    break_pending_ = false;
    pause_pending_ = false;
    throw BreakRequest{};
  }
  if (pause_pending_) pause_until_key();
}

void Keyboard::handle_key(const KeyEvent& key) {
  switch (key.kind) {
    case KeyEvent::Kind::Break: break_pending_ = true; return;
    case KeyEvent::Kind::Pause: pause_pending_ = true; return;
    case KeyEvent::Kind::Close: close_pending_ = true; return;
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
void Keyboard::pause_until_key() {
  pause_pending_ = false;
  swallow_next_key_ = true;
  const std::uint64_t presses = key_presses_;
  wait_for_key_press(0);
  swallow_next_key_ = false;
  key_presses_ = presses;  // the key that ends a pause ends nothing else
}

}  // namespace spredix
