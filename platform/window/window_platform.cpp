// SPDX-License-Identifier: MIT
// The desktop window backend on SDL2: the picture (window_picture), the
// keyboard (window_input, sdl_keys) and the sound (window_audio), tied
// together here with SDL's event loop and clock. Only platform/window
// talks to SDL.
#include "platform/window/window_platform.h"

#include "platform/window/sdl_library.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/files/output_file.h"
#include "platform/files/stop_request.h"
#include "platform/common/time_of_day.h"
#include "platform/window/window_audio.h"
#include "platform/window/window_input.h"
#include "platform/window/window_picture.h"
#include "platform/window/window_stats.h"
#include "platform/window/x11_window.h"

namespace spredix {

namespace {

constexpr double kLongestSleep = 0.05;  // seconds per SDL_WaitEventTimeout

std::string one_line(const char* text) {
  std::string s = (text && *text) ? text : "no display?";
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

int sleep_ms(double seconds) {
  return static_cast<int>(std::ceil(std::clamp(seconds, 0.001, kLongestSleep) * 1000.0));
}

// Without a display SDL falls back on drivers that show nothing; the run
// would go on unseen. They are taken only when asked for by name.
bool shows_windows() {
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver != "offscreen" && driver != "dummy") return true;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (asked && driver == asked) return true;
  SDL_SetError("no display?");
  return false;
}

// SDL's own messages, one line each with the program's name in front (a
// copy of the name, which outlives the platform).
void log_line(void* program, int, SDL_LogPriority, const char* message) {
  std::fprintf(stderr, "%s: %s\n", static_cast<const std::string*>(program)->c_str(),
               one_line(message).c_str());
}

void route_sdl_log(const std::string& program) {
  static std::string name;
  name = program;
  SDL_LogSetOutputFunction(&log_line, &name);
}

// Without a Wayland display SDL would still try its Wayland driver, whose
// library writes on stderr when XDG_RUNTIME_DIR is not set: the X11 driver
// is asked for then. SDL_VIDEODRIVER in the environment still decides.
void choose_video_driver() {
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if (!wayland || !*wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
}

class WindowPlatform final : public Platform {
 public:
  WindowPlatform() = default;
  WindowPlatform(const WindowPlatform&) = delete;
  WindowPlatform& operator=(const WindowPlatform&) = delete;
  ~WindowPlatform() override;

  // The reason it could not, in one line; empty when it opened.
  std::string open(const std::string& program, const std::string& title, ScaleMode scale);

  double now() override;
  double time_of_day() override { return local_time_of_day(); }
  void attach(const Screen& screen) override { picture_.attach(screen); }
  bool pump(std::vector<KeyEvent>& keys) override;
  void wait_until(double deadline) override;
  int audio_sample_rate() override { return audio_.sample_rate(); }
  void play_samples(const std::vector<std::int16_t>& samples, double seconds) override {
    audio_.play(samples, seconds, now());
  }
  double sound_end() override { return audio_.sound_end(now()); }
  void show_text_cursor(std::optional<TextCursor> cursor) override {
    picture_.show_text_cursor(cursor, now());
  }

  WindowStats stats() const { return picture_.stats(); }

 private:
  void drain_events();
  void handle(const SDL_Event& event);

  bool sdl_up_ = false;
  Uint64 start_ = 0;
  double counter_hz_ = 1;
  std::string program_;  // starts each line written on stderr

  WindowPicture picture_;
  WindowInput input_;
  WindowAudio audio_;

  bool closed_ = false;
  bool window_lost_ = false;  // destroyed under the program
};

WindowPlatform::~WindowPlatform() {
  audio_.close();
  // SDL would wait for ever for the unmapping of a window that no longer
  // exists; the end of the process frees what is left.
  if (window_lost_) {
    picture_.abandon();
    return;
  }
  picture_.close();
  if (sdl_up_) SDL_Quit();
}

std::string WindowPlatform::open(const std::string& program, const std::string& title,
                                 ScaleMode scale) {
  if (const std::string missing = open_sdl_library(); !missing.empty())
    return one_line(missing.c_str());
  start_ = SDL_GetPerformanceCounter();
  counter_hz_ = static_cast<double>(SDL_GetPerformanceFrequency());
  program_ = program;
  SDL_SetMainReady();
  route_sdl_log(program);
  choose_video_driver();
  // The process's own stop signals (platform/files/stop_request.h) end
  // the run, as a closed window does.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // A 640x480 picture needs no OpenGL: SDL's software renderer on the
  // window's own surface copies a picture scaled here, or draws a whole
  // factor's blocks itself, in a few milliseconds a frame at most, where the
  // software OpenGL driver of a machine without a graphics card alone holds
  // some 90 MB (measured under Xvfb: 18 MB resident at the menu, against
  // 110 MB). SDL_RENDER_DRIVER in the environment still picks another.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  sdl_up_ = SDL_Init(SDL_INIT_VIDEO) == 0;
  if (!sdl_up_ || !shows_windows() || !picture_.open(title, scale)) return one_line(SDL_GetError());
  watch_display_errors(picture_.window());
  SDL_StartTextInput();
  audio_.open();
  return {};
}

double WindowPlatform::now() {
  return static_cast<double>(SDL_GetPerformanceCounter() - start_) / counter_hz_;
}

bool WindowPlatform::pump(std::vector<KeyEvent>& keys) {
  drain_events();
  input_.take(keys);
  // A stop signal (SIGTERM at a logout, say) ends the run as closing the window does.
  if (stop_signalled()) closed_ = true;
  if (!closed_) picture_.present_if_due(now());
  return !closed_;
}

void WindowPlatform::wait_until(double deadline) {
  picture_.present_if_due(now());
  while (!closed_ && input_.empty() && !stop_signalled()) {
    const double t = now();
    if (t >= deadline) return;
    const double until = std::min(deadline, picture_.next_wake(t));
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, sleep_ms(until - t)) == 1) {
      handle(event);
      drain_events();
    }
    picture_.present_if_due(now());
  }
}

void WindowPlatform::drain_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) handle(event);
  // A window destroyed under the program, or any other request the display
  // refused, ends the run as a closed window does.
  if (const std::optional<DisplayFailure> failure = display_failed()) {
    if (failure->on_window) {
      window_lost_ = true;
    } else if (!closed_) {
      std::fprintf(stderr, "%s: the display refused a request (X error %d, request %d); closing\n",
                   program_.c_str(), failure->error_code, failure->request_code);
    }
    closed_ = true;
  }
  if (!closed_) picture_.fit_decorations(now());
}

void WindowPlatform::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: closed_ = true; break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input_.focus_lost();
      picture_.handle(event.window);
      break;
    case SDL_KEYDOWN:
      switch (input_.key_down(event.key)) {
        case WindowCommand::kFullScreen: picture_.toggle_full_screen(); break;
        case WindowCommand::kScale: picture_.toggle_scale(); break;
        case WindowCommand::kNone: break;
      }
      break;
    case SDL_KEYUP: input_.key_up(event.key); break;
    case SDL_TEXTINPUT: input_.text(event.text.text); break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: picture_.handle_render_reset(event); break;
    case SDL_SYSWMEVENT:
      if (destroys_window(event)) window_lost_ = closed_ = true;
      if (grab_takes_keyboard(event)) input_.focus_lost();
      break;
    default: break;
  }
}

}  // namespace

PlatformOpening make_window_platform(const std::string& program, const std::string& title,
                                     ScaleMode scale) {
  auto platform = std::make_unique<WindowPlatform>();
  std::string error = platform->open(program, title, scale);
  if (!error.empty()) return {nullptr, std::move(error)};
  return {std::move(platform), {}};
}

std::optional<WindowStats> window_stats(const Platform& platform) {
  if (const auto* window = dynamic_cast<const WindowPlatform*>(&platform)) return window->stats();
  return std::nullopt;
}

std::optional<FileError> write_window_stats(const Platform& platform, const std::string& path) {
  const std::optional<WindowStats> s = window_stats(platform);
  if (!s) return std::nullopt;
  char text[256];
  std::snprintf(text, sizeof text,
                "frames %llu\nuploads %llu\npresent_seconds %.6f\nrefresh_hz %.3f\n",
                static_cast<unsigned long long>(s->frames),
                static_cast<unsigned long long>(s->uploads), s->present_seconds, s->refresh_hz);
  OutputFile file;
  if (file.open(path)) {
    file.write(text);
    if (file.commit()) return std::nullopt;
  }
  return file.error();
}

}  // namespace spredix
