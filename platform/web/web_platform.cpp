// SPDX-License-Identifier: MIT
// The browser backend on Emscripten: the 640x480 picture on the page's
// canvas, the keyboard from the page's key events, tunes through WebAudio.
// The program runs on the page's only thread: every wait and, during long
// busy work, every frame's worth of pump() calls hands the thread back to
// the browser through Asyncify. This is the only file that talks to the
// browser; what a key means is in browser_keys.
//
// The JavaScript side keeps its state in Module.spredixWeb; the page reads
// spredixWeb.state (what the program is doing) and calls spredixWeb.stop().
#include "platform/web/web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/common/cursor_blink.h"
#include "platform/common/frame_pacer.h"
#include "platform/common/modifier_tracker.h"
#include "platform/common/pixels.h"
#include "platform/common/sound_clock.h"
#include "platform/web/browser_keys.h"
#include "services/screen.h"

// clang-format off

// Sets up the canvas, the audio context and the page-side state; 0 when the
// page gave no usable canvas.
EM_JS(int, spredix_web_open, (const char* title), {
  var canvas = Module["canvas"];
  var ctx = canvas && canvas.getContext ? canvas.getContext("2d", {alpha: false}) : null;
  if (!ctx) return 0;
  canvas.width = 640;
  canvas.height = 480;
  var web = {
    ctx: ctx,
    image: ctx.createImageData(640, 480),
    audio: null,
    audioEnd: 0,
    wake: null,
    stopped: false,
    listeners: [],
    channel: new MessageChannel(),
    yielded: null,
    muted: !!Module["spredixMuted"],
    state: {
      program: UTF8ToString(title),
      waitingForKey: false,
      keysTaken: 0,
      keysBeforeWait: -1,
      pictureCurrent: false,
      sound: "none",
      muted: !!Module["spredixMuted"],
      keyLog: []
    }
  };
  web.channel.port1.onmessage = function() {
    var resume = web.yielded;
    web.yielded = null;
    if (resume) resume();
  };
  web.notify = function() {
    if (Module["onStatus"]) Module["onStatus"](web.state);
  };
  web["stop"] = function() {
    web.stopped = true;
    if (web.wake) web.wake();
  };
  web["state"] = web.state;
  Module["spredixWeb"] = web;

  var AudioContextClass = window.AudioContext || window.webkitAudioContext;
  if (AudioContextClass) {
    try { web.audio = new AudioContextClass(); } catch (e) { web.audio = null; }
  }
  if (web.audio) {
    var audio = web.audio;
    var update = function() {
      web.state.sound = audio.state === "running" ? "running" : audio.state === "closed" ? "none" : "suspended";
      web.notify();
    };
    audio.onstatechange = update;
    // Browsers keep audio suspended until the user does something on the
    // page: the first click or key turns the sound on, unless the page
    // has it off. Off, the tunes keep their timing silently.
    var resume = function() {
      if (audio.state === "suspended" && !web.muted) audio.resume().catch(function() {});
    };
    web["setMuted"] = function(muted) {
      web.muted = web.state.muted = muted;
      if (muted) audio.suspend().catch(function() {});
      else resume();
    };
    if (web.muted) audio.suspend().catch(function() {});
    ["pointerdown", "keydown", "touchend"].forEach(function(type) {
      window.addEventListener(type, resume, true);
      web.listeners.push([type, resume]);
    });
    update();
  }
  return 1;
});

EM_JS(void, spredix_web_close, (), {
  var web = Module["spredixWeb"];
  if (!web) return;
  web.listeners.forEach(function(l) { window.removeEventListener(l[0], l[1], true); });
  web.listeners = [];
  web.channel.port1.onmessage = null;
  web.channel.port1.close();
  if (web.audio) {
    web.audio.onstatechange = null;
    web.audio.close().catch(function() {});
    web.audio = null;
  }
  web.state.waitingForKey = false;
  web.state.sound = "none";
  web.notify();
});

EM_JS(double, spredix_web_time_of_day, (), {
  var d = new Date();
  return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
});

// The picture, with the text cursor's underline over it when `width` > 0
// (in canvas pixels: the canvas holds the 640x480 picture).
EM_JS(void, spredix_web_present,
      (const void* rgba, int upload, int x, int y, int width, int height, int r, int g, int b), {
  var web = Module["spredixWeb"];
  if (upload) web.image.data.set(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4));
  web.ctx.putImageData(web.image, 0, 0);
  if (width > 0) {
    web.ctx.fillStyle = "rgb(" + r + "," + g + "," + b + ")";
    web.ctx.fillRect(x, y, width, height);
  }
});

// Sleeps for ms milliseconds, or until a key or a stop request wakes it.
EM_ASYNC_JS(void, spredix_web_sleep, (double ms), {
  var web = Module["spredixWeb"];
  await new Promise(function(resolve) {
    var timer = 0;
    web.wake = function() {
      clearTimeout(timer);
      web.wake = null;
      resolve();
    };
    // Whole milliseconds, rounded up: a timer cut short would cost a second
    // wake-up just to sleep out the rest. Longer than a timer can wait
    // (24 days), it would fire at once.
    timer = setTimeout(web.wake, Math.min(Math.ceil(ms), 0x7fffffff));
  });
});

// Lets the browser handle its events and show a frame, then goes on at
// once (a message to itself, which no timer clamping slows down).
EM_ASYNC_JS(void, spredix_web_yield, (), {
  var web = Module["spredixWeb"];
  await new Promise(function(resolve) {
    web.yielded = resolve;
    web.channel.port2.postMessage(0);
  });
});

EM_JS(void, spredix_web_wake, (), {
  var web = Module["spredixWeb"];
  if (web && web.wake) web.wake();
});

EM_JS(int, spredix_web_stop_requested, (), {
  return Module["spredixWeb"].stopped ? 1 : 0;
});

EM_JS(void, spredix_web_publish, (int waiting, int keys_taken, int keys_before_wait, int picture_current), {
  var state = Module["spredixWeb"].state;
  state.waitingForKey = waiting !== 0;
  state.keysTaken = keys_taken;
  state.keysBeforeWait = keys_before_wait;
  state.pictureCurrent = picture_current !== 0;
});

EM_JS(void, spredix_web_log_key, (int kind, int code), {
  var log = Module["spredixWeb"].state.keyLog;
  log.push("CEMBP".charAt(kind) + (kind < 2 ? code.toString(16).toUpperCase().padStart(2, "0") : ""));
  if (log.length > 32) log.shift();
});

EM_JS(int, spredix_web_audio_rate, (), {
  var audio = Module["spredixWeb"].audio;
  return audio ? audio.sampleRate | 0 : 0;
});

// Schedules the samples after what is already playing; nothing while the
// audio is suspended, so that no sound piles up to play all at once later.
EM_JS(void, spredix_web_play, (const std::int16_t* samples, int count), {
  var web = Module["spredixWeb"];
  var audio = web.audio;
  if (!audio || audio.state !== "running" || count <= 0) return;
  var buffer = audio.createBuffer(1, count, audio.sampleRate);
  var channel = buffer.getChannelData(0);
  var first = samples >> 1;
  for (var i = 0; i < count; ++i) channel[i] = HEAP16[first + i] / 32768;
  var source = audio.createBufferSource();
  source.buffer = buffer;
  source.connect(audio.destination);
  var start = Math.max(audio.currentTime, web.audioEnd);
  source.start(start);
  web.audioEnd = start + count / audio.sampleRate;
});

// Seconds of scheduled sound still ahead of the audio clock; -1 when the
// audio does not run.
EM_JS(double, spredix_web_audio_ahead, (), {
  var web = Module["spredixWeb"];
  var audio = web.audio;
  if (!audio || audio.state !== "running") return -1;
  return Math.max(0, web.audioEnd - audio.currentTime);
});

// The text layer as UTF-8 rows, for the page's text copy of the screen;
// read_out when the program waits for a key or an answer.
EM_JS(void, spredix_web_show_text, (const char* rows, int read_out), {
  var web = Module["spredixWeb"];
  web.state.text = UTF8ToString(rows);
  if (Module["onScreenText"]) Module["onScreenText"](web.state.text, read_out !== 0);
});

// clang-format on

namespace spredix {

namespace {

constexpr std::size_t kPixels = static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight;

class WebPlatform final : public Platform {
 public:
  WebPlatform() = default;
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;
  ~WebPlatform() override;

  bool open(const std::string& title, std::string& error);

  double now() override { return clock(); }
  double time_of_day() override { return spredix_web_time_of_day(); }
  void attach(const Screen& screen) override;
  bool pump(std::vector<KeyEvent>& keys) override;
  void wait_until(double deadline) override;
  int audio_sample_rate() override { return audio_rate_; }
  void play_samples(const std::vector<std::int16_t>& samples, double seconds) override;
  double sound_end() override;
  void set_waiting_for_key(bool waiting) override { waiting_for_key_ = waiting; }
  void show_text_cursor(std::optional<TextCursor> cursor) override;

 private:
  static EM_BOOL on_key_down(int event_type, const EmscriptenKeyboardEvent* event, void* self);
  static EM_BOOL on_key_up(int event_type, const EmscriptenKeyboardEvent* event, void* self);
  static EM_BOOL on_blur(int event_type, const EmscriptenFocusEvent* event, void* self);
  bool take_key(const EmscriptenKeyboardEvent& event);
  void take_key_up(const EmscriptenKeyboardEvent& event);
  void queue(const KeyEvent& key);

  double clock() const { return (emscripten_get_now() - start_ms_) / 1000.0; }
  bool picture_changed() const;
  bool picture_pending() const;
  std::optional<TextCursor> visible_cursor() const;
  bool cursor_changed() const { return visible_cursor() != shown_cursor_; }
  // When the picture, or the cursor's blink, next wants a present.
  double next_present(double deadline) const;
  void present_if_due();
  void present();
  void yield_to_page();
  void publish();
  void publish_text(bool read_out);

  bool opened_ = false;
  double start_ms_ = 0;

  const Screen* screen_ = nullptr;
  PixelPalette colours_{};
  std::vector<std::uint32_t> rgba_;
  std::uint64_t shown_version_ = 0;
  bool upload_needed_ = true;
  FramePacer pacer_;
  double last_yield_ = 0;
  std::optional<TextCursor> cursor_;
  CursorBlink blink_;
  std::optional<TextCursor> shown_cursor_;  // as last presented

  std::vector<KeyEvent> pending_;
  ModifierTracker modifiers_;
  int keys_taken_ = 0;         // keys handed to the program so far
  int keys_before_wait_ = -1;  // keys_taken_ when the last wait for a key began
  bool waiting_ = false;
  bool waiting_for_key_ = false;  // the services wait for a key, not for a tune
  std::uint64_t text_version_ = ~std::uint64_t{0};      // screen version of the text last published
  std::uint64_t read_out_version_ = ~std::uint64_t{0};  // ... and of the text last read out

  int audio_rate_ = 0;
  SoundClock sound_clock_;
};

WebPlatform::~WebPlatform() {
  if (!opened_) return;
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  spredix_web_close();
}

bool WebPlatform::open(const std::string& title, std::string& error) {
  start_ms_ = emscripten_get_now();
  if (spredix_web_open(title.c_str()) == 0) {
    error = "the page has no canvas for the picture";
    return false;
  }
  opened_ = true;
  audio_rate_ = spredix_web_audio_rate();
  // On the window, so that keys arrive wherever the focus is on the page.
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &on_key_down);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &on_key_up);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &on_blur);
  rgba_.assign(kPixels, 0);
  publish();
  return true;
}

void WebPlatform::attach(const Screen& screen) {
  screen_ = &screen;
  colours_ = pack_palette(Screen::palette(), PixelOrder::kRgbaBytes);  // as ImageData holds them
  upload_needed_ = true;
}

// ---------------------------------------------------------------- keys

EM_BOOL WebPlatform::on_key_down(int, const EmscriptenKeyboardEvent* event, void* self) {
  return static_cast<WebPlatform*>(self)->take_key(*event) ? EM_TRUE : EM_FALSE;
}

EM_BOOL WebPlatform::on_key_up(int, const EmscriptenKeyboardEvent* event, void* self) {
  static_cast<WebPlatform*>(self)->take_key_up(*event);
  return EM_FALSE;
}

// The page (or the browser's own window) has the keys now.
EM_BOOL WebPlatform::on_blur(int, const EmscriptenFocusEvent*, void* self) {
  static_cast<WebPlatform*>(self)->modifiers_.focus_lost();
  return EM_FALSE;
}

bool WebPlatform::take_key(const EmscriptenKeyboardEvent& event) {
  const BrowserKeyAction action = map_browser_key(BrowserKey{
      event.key, event.ctrlKey != 0, event.altKey != 0, event.metaKey != 0, event.repeat != 0});
  if (action.modifier) {
    if (event.repeat == 0) modifiers_.down(*action.modifier);
  } else {
    modifiers_.other_key();
  }
  if (action.key) queue(*action.key);
  return action.prevent;
}

void WebPlatform::take_key_up(const EmscriptenKeyboardEvent& event) {
  const std::optional<Modifier> modifier = browser_modifier(event.key);
  if (modifier && modifiers_.up(*modifier)) queue(KeyEvent::modifier());
}

void WebPlatform::queue(const KeyEvent& key) {
  pending_.push_back(key);
  spredix_web_log_key(static_cast<int>(key.kind), key.code);
  spredix_web_wake();
}

bool WebPlatform::pump(std::vector<KeyEvent>& keys) {
  // A frame's worth of busy work: show the picture and let the page live.
  if (now() - last_yield_ >= pacer_.period()) {
    present_if_due();
    yield_to_page();
  }
  if (!pending_.empty()) {
    keys.insert(keys.end(), pending_.begin(), pending_.end());
    keys_taken_ += static_cast<int>(pending_.size());
    pending_.clear();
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
  while (pending_.empty() && spredix_web_stop_requested() == 0) {
    const double t = now();
    if (t >= deadline) break;
    // Keys and stop requests wake the sleep, so it lasts the whole wait
    // unless a picture is still to be shown.
    const double until = next_present(deadline);
    spredix_web_sleep(std::max(0.0, (until - t) * 1000.0));
    last_yield_ = now();
    present_if_due();
  }
  if (for_key) {
    waiting_ = false;
    publish();
  }
}

void WebPlatform::yield_to_page() {
  spredix_web_yield();
  last_yield_ = now();
}

void WebPlatform::publish() {
  spredix_web_publish(waiting_ ? 1 : 0, keys_taken_, keys_before_wait_,
                      picture_pending() ? 0 : 1);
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

// ---------------------------------------------------------------- picture

bool WebPlatform::picture_changed() const {
  return upload_needed_ || screen_->version() != shown_version_;
}

bool WebPlatform::picture_pending() const { return screen_ && pacer_.wanted(picture_changed()); }

void WebPlatform::show_text_cursor(std::optional<TextCursor> cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  blink_ = CursorBlink(now());
}

std::optional<TextCursor> WebPlatform::visible_cursor() const {
  if (cursor_ && blink_.on(clock())) return cursor_;
  return std::nullopt;
}

double WebPlatform::next_present(double deadline) const {
  double until = deadline;
  if (picture_pending()) until = std::min(until, pacer_.next_frame());
  if (cursor_) until = std::min(until, blink_.next_change(clock()));
  return until;
}

// A blink of the cursor is presented as a change of the picture is; the
// page's pictureCurrent speaks of the picture alone.
void WebPlatform::present_if_due() {
  if (screen_ && pacer_.due(now(), picture_changed() || cursor_changed())) present();
}

void WebPlatform::present() {
  pacer_.presented(now());
  const bool upload = picture_changed();
  if (upload) expand_pixels(screen_->pixels(), rgba_.size(), colours_, rgba_.data());
  shown_cursor_ = visible_cursor();
  if (shown_cursor_) {
    constexpr int kCellWidth = Screen::kWidth / Screen::kColumns;
    constexpr int kCellHeight = Screen::kHeight / Screen::kRows;
    constexpr int kThickness = 2;
    const Rgb c = Screen::palette()[static_cast<std::size_t>(shown_cursor_->colour & 0x0F)];
    spredix_web_present(rgba_.data(), upload ? 1 : 0, (shown_cursor_->column - 1) * kCellWidth,
                        shown_cursor_->row * kCellHeight - kThickness, kCellWidth, kThickness, c.r,
                        c.g, c.b);
  } else {
    spredix_web_present(rgba_.data(), upload ? 1 : 0, 0, 0, 0, 0, 0, 0, 0);
  }
  shown_version_ = screen_->version();
  upload_needed_ = false;
  publish();
}

// ---------------------------------------------------------------- sound

void WebPlatform::play_samples(const std::vector<std::int16_t>& samples, double seconds) {
  sound_clock_.start(now(), seconds);
  if (samples.empty()) return;
  spredix_web_play(samples.data(), static_cast<int>(samples.size()));
}

// By the audio clock while the audio runs; by the clock alone while the
// audio is suspended, so that tunes keep their time in silence.
double WebPlatform::sound_end() {
  const double ahead = spredix_web_audio_ahead();
  return sound_clock_.end(now(), ahead < 0 ? std::nullopt : std::optional<double>(ahead));
}

}  // namespace

std::unique_ptr<Platform> make_web_platform(const std::string& title, std::string& error) {
  auto platform = std::make_unique<WebPlatform>();
  if (!platform->open(title, error)) return nullptr;
  return platform;
}

}  // namespace spredix
