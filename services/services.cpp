#include "services/services.h"

#include <bit>
#include <cmath>
#include <limits>
#include <ostream>

#include "formats/line_input.h"

namespace spredix {

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();
constexpr double kErrorPause = 0.5;  // seconds before the end-of-run key wait
constexpr double kIdleStep = 0.1;    // longest sleep while waiting on the real keyboard

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string json_number(double v) {
  std::string s = std::to_string(v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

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

}  // namespace

// ---------------------------------------------------------------- KeyBuffer

bool KeyBuffer::push(const KeyEvent& key) {
  if (keys_.size() >= kCapacity) return false;
  keys_.push_back(key);
  return true;
}

std::optional<KeyEvent> KeyBuffer::pop() {
  if (keys_.empty()) return std::nullopt;
  KeyEvent k = keys_.front();
  keys_.pop_front();
  return k;
}

// ------------------------------------------------------------- RandomSource

void RandomSource::seed(std::uint32_t seed) { state_ = 0x9E3779B97F4A7C15ULL * (std::uint64_t{seed} + 1); }

float RandomSource::next() {
  // splitmix64; the top 24 bits give the step of 2^-24.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<float>(z >> 40) * 0x1p-24f;
}

// ----------------------------------------------------------------- Services

Services::Services(Platform& platform, ServicesOptions options)
    : platform_(platform), options_(std::move(options)) {
  plan_script(options_.script);
  platform_.attach(screen_);
}

void Services::plan_script(const std::vector<ScriptItem>& items) {
  PlannedKey next;
  for (const ScriptItem& item : items) {
    switch (item.kind) {
      case ScriptItem::Kind::Snap: next.snaps.push_back(item.name); break;
      case ScriptItem::Kind::Wait: next.delay = item.seconds; break;
      case ScriptItem::Kind::Key:
        next.key = item.key;
        plan_.push_back(std::move(next));
        next = PlannedKey{};
        break;
    }
  }
  if (!next.snaps.empty()) plan_.push_back(std::move(next));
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

void Services::input_value(std::string_view prompt, Int16& target) {
  for (;;) {
    const IntegerAnswer a = parse_integer_answer(read_answer(prompt));
    if (a.status == AnswerStatus::Accepted) {
      target = Int16(a.value);
      return;
    }
    if (a.status == AnswerStatus::Overflow) print_text("Overflow", true);
    print_text("Redo from start", true);
  }
}

void Services::input_value(std::string_view prompt, float& target) {
  for (;;) {
    const RealAnswer a = parse_real_answer(read_answer(prompt));
    if (a.status == AnswerStatus::Accepted) {
      target = a.value;
      return;
    }
    if (a.status == AnswerStatus::Overflow) print_text("Overflow", true);
    print_text("Redo from start", true);
  }
}

void Services::input_value(std::string_view prompt, std::string& target) {
  for (;;) {
    StringAnswer a = parse_string_answer(read_answer(prompt));
    if (a.status == AnswerStatus::Accepted) {
      target = std::move(a.value);
      return;
    }
    if (a.status == AnswerStatus::Overflow) print_text("Overflow", true);
    print_text("Redo from start", true);
  }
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
  for (;;) {
    const std::optional<KeyEvent> key = next_input_key();
    if (!key || key->kind != KeyEvent::Kind::Character) continue;
    const std::uint8_t c = key->code;
    if (c == ascii::kEnter) {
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
  log_line("\"wait\":" + json_number(seconds));
  wait_for_key_press(seconds);
}

// Waits for a key to go down after the wait started; keys already waiting
// do not count. Returns false when the time limit ran out first.
bool Services::wait_for_key_press(double seconds) {
  const ServiceWait waiting(in_service_wait_);
  poll_platform(true);
  take_pending_snapshots();
  const double deadline = seconds > 0 ? now() + seconds : kForever;
  const std::uint64_t presses = key_presses_;
  for (;;) {
    if (key_presses_ != presses) return true;
    if (now() >= deadline) return false;
    if (script_has_key()) {
      const std::optional<double> due = next_script_due();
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
      platform_.wait_until(std::min(deadline, now() + kIdleStep));
      poll_platform(true);
    }
  }
}

void Services::poll_platform(bool act_on_break) {
  incoming_.clear();
  if (!platform_.pump(incoming_)) throw ProgramEnd(exit_code::kNormal);
  for (const KeyEvent& k : incoming_) handle_key(k);
  type_due_script_keys();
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

bool Services::script_has_key() const {
  return script_pos_ < plan_.size() && plan_[script_pos_].key.has_value();
}

std::optional<double> Services::next_script_due() const {
  const PlannedKey& next = plan_[script_pos_];
  if (!next.delay) return std::nullopt;
  return last_script_key_time_ + *next.delay;
}

void Services::type_due_script_keys() {
  while (script_has_key()) {
    const std::optional<double> due = next_script_due();
    if (!due || *due > now()) return;
    type_next_script_key(*due);
  }
}

void Services::type_next_script_key(double when) {
  take_pending_snapshots();
  PlannedKey& next = plan_[script_pos_++];
  last_script_key_time_ = when;
  handle_key(*next.key);
}

void Services::take_pending_snapshots() {
  if (script_pos_ >= plan_.size()) return;
  PlannedKey& next = plan_[script_pos_];
  for (const std::string& name : next.snaps) {
    if (options_.snapshot) options_.snapshot(name);
  }
  next.snaps.clear();
  if (!next.key) ++script_pos_;
}

// Speaker.

void Services::play_tune(std::string_view music) {
  const std::vector<Note> notes = parse_music(music, music_);
  log_line("\"tune\":" + json_string(music));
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
    if (script_has_key()) {
      if (const std::optional<double> due = next_script_due()) until = std::min(until, *due);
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
  // The clock reading in hundredths of a second, as a single-precision real
  // widened to double, gives the seed.
  const auto timer = static_cast<float>(std::round(platform_.time_of_day() * 100.0) / 100.0);
  const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(timer));
  random_.seed(static_cast<std::uint32_t>(bits ^ (bits >> 32)));
}

void Services::seed_random(std::uint32_t seed) { random_.seed(seed); }

float Services::random_unit() { return random_.next(); }

void Services::end_program() { throw ProgramEnd(exit_code::kNormal); }

// Ending a run.

int Services::report_error(const RuntimeError& error) {
  std::string message = error_text(error.kind);
  message += " in ";
  message += error_location_.empty() ? "main program" : error_location_;
  log_line("\"error\":" + json_string(error_text(error.kind)));
  report(message);
  return exit_code_for(error.kind);
}

int Services::report_break() {
  log_line("\"error\":\"*Break*\"");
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

void Services::log_exit(int code) { log_line("\"exit\":" + std::to_string(code)); }

void Services::log_line(const std::string& body) {
  if (!options_.log) return;
  const auto ms = static_cast<long long>(std::llround(now() * 1000.0));
  *options_.log << "{\"t\":" << ms << ',' << body << "}\n";
  options_.log->flush();
}

}  // namespace spredix
