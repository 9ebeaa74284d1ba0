// SPDX-License-Identifier: MIT
// The browser backend on Emscripten: the picture (web_picture), the
// keyboard (web_input, browser_keys) and the sound (web_audio), tied
// together here with the page's clock and its one thread. Every wait and,
// during long busy work, every frame's worth of pump() calls hands the
// thread back to the browser through Asyncify. Only platform/web talks to
// the browser, through the functions of web_library.js.
#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/web/web_audio.h"
#include "platform/web/web_input.h"
#include "platform/web/web_js.h"
#include "platform/web/web_picture.h"
#include "services/screen.h"

namespace spredix {

namespace {

class WebPlatform final : public Platform {
 public:
  WebPlatform() = default;
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;
  ~WebPlatform() override;

  // The reason it could not, in one line; empty when it opened.
  std::string open(const std::string& title);

  double now() override { return (emscripten_get_now() - start_ms_) / 1000.0; }
  double time_of_day() override { return spredix_web_time_of_day(); }
  void attach(const Screen& screen) override;
  bool pump(std::vector<KeyEvent>& keys) override;
  void wait_until(double deadline) override;
  int audio_sample_rate() override { return audio_.sample_rate(); }
  void play_samples(const std::vector<std::int16_t>& samples, double seconds) override {
    audio_.play(samples, seconds, now());
  }
  double sound_end() override { return audio_.sound_end(now()); }
  void set_waiting_for_key(bool waiting) override { waiting_for_key_ = waiting; }
  void show_text_cursor(std::optional<TextCursor> cursor) override {
    picture_.show_text_cursor(cursor, now());
  }

 private:
  void present_if_due();
  void yield_to_page();
  void publish();
  void publish_text(bool read_out);

  bool opened_ = false;
  double start_ms_ = 0;
  double last_yield_ = 0;

  const Screen* screen_ = nullptr;
  WebPicture picture_;
  WebInput input_;
  WebAudio audio_;

  int keys_taken_ = 0;         // keys handed to the program so far
  int keys_before_wait_ = -1;  // keys_taken_ when the last wait for a key began
  bool waiting_ = false;
  bool waiting_for_key_ = false;                    // the services wait for a key, not for a tune
  std::uint64_t text_version_ = ~std::uint64_t{0};  // screen version of the text last published
  std::uint64_t read_out_version_ = ~std::uint64_t{0};  // ... and of the text last read out
};

WebPlatform::~WebPlatform() {
  if (!opened_) return;
  input_.close();
  spredix_web_close();
}

std::string WebPlatform::open(const std::string& title) {
  start_ms_ = emscripten_get_now();
  if (spredix_web_open(title.c_str()) == 0) return "the page has no canvas for the picture";
  opened_ = true;
  audio_.open();
  input_.open();
  publish();
  return {};
}

void WebPlatform::attach(const Screen& screen) {
  screen_ = &screen;
  picture_.attach(screen);
}

bool WebPlatform::pump(std::vector<KeyEvent>& keys) {
  // A frame's worth of busy work: show the picture and let the page live.
  if (now() - last_yield_ >= picture_.period()) {
    present_if_due();
    yield_to_page();
  }
  if (!input_.empty()) {
    keys_taken_ += static_cast<int>(input_.take(keys));
    publish();
  }
  return spredix_web_stop_requested() == 0;
}

// The page's state says when the program waits for a key, for scripted
// visits, and the text copy is read out then.
void WebPlatform::wait_until(double deadline) {
  present_if_due();
  const bool for_key = waiting_for_key_;
  if (for_key) {
    waiting_ = true;
    keys_before_wait_ = keys_taken_;
  }
  publish_text(for_key);
  publish();
  while (input_.empty() && spredix_web_stop_requested() == 0) {
    const double t = now();
    if (t >= deadline) break;
    // Keys and stop requests wake the sleep, so it lasts the whole wait
    // unless a picture is still to be shown.
    const double until = picture_.next_wake(t, deadline);
    spredix_web_sleep(std::max(0.0, (until - t) * 1000.0));
    last_yield_ = now();
    present_if_due();
  }
  if (for_key) {
    waiting_ = false;
    publish();
  }
}

void WebPlatform::present_if_due() {
  if (picture_.present_if_due(now())) publish();
}

void WebPlatform::yield_to_page() {
  spredix_web_yield();
  last_yield_ = now();
}

void WebPlatform::publish() {
  spredix_web_publish(waiting_ ? 1 : 0, keys_taken_, keys_before_wait_, picture_.current() ? 1 : 0);
}

// The page's text copy follows the screen at each wait; it reads the text
// out at each wait for a key or an answer whose screen differs from the
// one read out last.
void WebPlatform::publish_text(bool read_out) {
  if (!screen_) return;
  const std::uint64_t version = screen_->version();
  if (version == text_version_ && (!read_out || version == read_out_version_)) return;
  text_version_ = version;
  if (read_out) read_out_version_ = version;
  spredix_web_show_text(screen_->text_dump().c_str(), read_out ? 1 : 0);
}

}  // namespace

PlatformOpening make_web_platform(const std::string& title) {
  auto platform = std::make_unique<WebPlatform>();
  std::string error = platform->open(title);
  if (!error.empty()) return {nullptr, std::move(error)};
  return {std::move(platform), {}};
}

}  // namespace spredix
