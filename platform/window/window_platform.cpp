// The desktop window backend on SDL2: the 640x480 picture in a window,
// scaled by a whole factor; the keyboard as key events; tunes through an
// SDL audio queue. This is the only file that talks to SDL.
#include "platform/window/window_platform.h"
#include "platform/common/time_of_day.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "formats/cp437.h"
#include "platform/window/window_stats.h"
#include "services/screen.h"

namespace spredix {

namespace {

constexpr int kWidth = Screen::kWidth;
constexpr int kHeight = Screen::kHeight;
constexpr double kDefaultRefreshHz = 60;
constexpr double kLongestSleep = 0.05;         // seconds per SDL_WaitEventTimeout
constexpr int kAudioRate = 48000;
constexpr Uint16 kAudioBufferSamples = 1024;   // about 21 ms at 48 kHz
constexpr double kClockAllowance = 0.03;       // how much earlier than its clock a tune may end
constexpr double kStalledAudio = 0.5;          // sound this far behind the clock is dropped
constexpr double kLongAgo = -1e9;
constexpr int kFramesAfterResize = 3;
constexpr double kFrameWait = 2;  // seconds to wait for the window manager's frame

std::string one_line(const char* text) {
  std::string s = (text && *text) ? text : "no display?";
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

bool is_modifier_key(SDL_Scancode sc) {
  return sc == SDL_SCANCODE_LSHIFT || sc == SDL_SCANCODE_RSHIFT || sc == SDL_SCANCODE_LCTRL ||
         sc == SDL_SCANCODE_RCTRL || sc == SDL_SCANCODE_LALT || sc == SDL_SCANCODE_RALT;
}

bool is_enter(SDL_Scancode sc) { return sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER; }

bool is_full_screen_key(SDL_Scancode sc, unsigned mod) {
  return sc == SDL_SCANCODE_F11 || (is_enter(sc) && (mod & KMOD_ALT) != 0);
}

// Break and pause: Ctrl+Pause, Ctrl+ScrollLock and Ctrl+C break; the Pause
// key alone and Ctrl+NumLock pause.
std::optional<KeyEvent> control_key(const SDL_Keysym& key) {
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  switch (key.scancode) {
    case SDL_SCANCODE_PAUSE: return ctrl ? KeyEvent::ctrl_break() : KeyEvent::pause();
    case SDL_SCANCODE_SCROLLLOCK:
      if (ctrl) return KeyEvent::ctrl_break();
      return std::nullopt;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      if (ctrl) return KeyEvent::pause();
      return std::nullopt;
    default: break;
  }
  if (ctrl && key.sym == SDLK_c) return KeyEvent::ctrl_break();
  return std::nullopt;
}

// The keypad's second meaning, with NumLock off.
std::optional<KeyEvent> keypad_navigation(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_KP_7: return KeyEvent::extended(scan::kHome);
    case SDL_SCANCODE_KP_8: return KeyEvent::extended(scan::kUp);
    case SDL_SCANCODE_KP_9: return KeyEvent::extended(scan::kPgUp);
    case SDL_SCANCODE_KP_4: return KeyEvent::extended(scan::kLeft);
    case SDL_SCANCODE_KP_6: return KeyEvent::extended(scan::kRight);
    case SDL_SCANCODE_KP_1: return KeyEvent::extended(scan::kEnd);
    case SDL_SCANCODE_KP_2: return KeyEvent::extended(scan::kDown);
    case SDL_SCANCODE_KP_3: return KeyEvent::extended(scan::kPgDn);
    case SDL_SCANCODE_KP_0: return KeyEvent::extended(scan::kIns);
    case SDL_SCANCODE_KP_PERIOD: return KeyEvent::extended(scan::kDel);
    default: return std::nullopt;
  }
}

// Keys whose meaning SDL_TEXTINPUT does not carry.
std::optional<KeyEvent> key_without_character(SDL_Scancode sc, unsigned mod) {
  switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return KeyEvent::character(ascii::kEnter);
    case SDL_SCANCODE_BACKSPACE: return KeyEvent::character(ascii::kBackspace);
    case SDL_SCANCODE_TAB: return KeyEvent::character(ascii::kTab);
    case SDL_SCANCODE_ESCAPE: return KeyEvent::character(ascii::kEsc);
    case SDL_SCANCODE_UP: return KeyEvent::extended(scan::kUp);
    case SDL_SCANCODE_DOWN: return KeyEvent::extended(scan::kDown);
    case SDL_SCANCODE_LEFT: return KeyEvent::extended(scan::kLeft);
    case SDL_SCANCODE_RIGHT: return KeyEvent::extended(scan::kRight);
    case SDL_SCANCODE_HOME: return KeyEvent::extended(scan::kHome);
    case SDL_SCANCODE_END: return KeyEvent::extended(scan::kEnd);
    case SDL_SCANCODE_PAGEUP: return KeyEvent::extended(scan::kPgUp);
    case SDL_SCANCODE_PAGEDOWN: return KeyEvent::extended(scan::kPgDn);
    case SDL_SCANCODE_INSERT: return KeyEvent::extended(scan::kIns);
    case SDL_SCANCODE_DELETE: return KeyEvent::extended(scan::kDel);
    case SDL_SCANCODE_F12: return function_key(12);
    default: break;
  }
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
    return function_key(1 + (sc - SDL_SCANCODE_F1));
  }
  if ((mod & KMOD_NUM) == 0) return keypad_navigation(sc);
  return std::nullopt;
}

// A window can be destroyed under the program (xdotool windowclose, xkill,
// some window managers' forced close). X11 then reports every request on
// it to an error handler, and the one SDL installs ends the process (exit
// code 1); SDL_DestroyWindow would wait for ever for its unmapping.
// watch_display_errors installs a handler that notes the failure instead;
// display_failed says whether a request failed since the last call, and
// destroys_window whether an event reports the window destroyed. Defined at
// the end of this file, after the X11 headers.
struct DisplayFailure {
  bool on_window = false;  // the failed request named the program's window
  int error_code = 0;
  int request_code = 0;
};
void watch_display_errors(SDL_Window* window);
std::optional<DisplayFailure> display_failed();
bool destroys_window(const SDL_Event& event);

int sleep_ms(double seconds) {
  return static_cast<int>(std::ceil(std::clamp(seconds, 0.001, kLongestSleep) * 1000.0));
}

class WindowPlatform final : public Platform {
 public:
  WindowPlatform() = default;
  WindowPlatform(const WindowPlatform&) = delete;
  WindowPlatform& operator=(const WindowPlatform&) = delete;
  ~WindowPlatform() override;

  bool open(const std::string& title, std::string& error);

  double now() override;
  double time_of_day() override { return local_time_of_day(); }
  void attach(const Screen& screen) override;
  bool pump(std::vector<KeyEvent>& keys) override;
  void wait_until(double deadline) override;
  int audio_sample_rate() override { return audio_rate_; }
  void play_samples(const std::vector<std::int16_t>& samples, double seconds) override;
  double sound_end() override;

  WindowStats stats() const;

 private:
  void write_stats(const char* path) const;
  bool shows_windows() const;
  bool create_window(const std::string& title);
  bool create_texture();
  int display() const { return std::max(0, SDL_GetWindowDisplayIndex(window_)); }
  double pixel_density() const;
  double refresh_period() const;
  struct Frame {
    int top = 0, left = 0, bottom = 0, right = 0;
  };
  void size_window(const Frame& frame);
  void fit_decorations();
  void open_audio();

  void drain_events();
  void handle(const SDL_Event& event);
  void handle_window(const SDL_WindowEvent& event);
  void handle_key_down(const SDL_KeyboardEvent& event);
  void handle_text(const char* text);
  void toggle_full_screen();
  void redraw(int frames) { redraws_ = std::max(redraws_, frames); }

  bool picture_pending() const;
  void present_if_due();
  void present();
  void upload();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_AudioDeviceID audio_ = 0;
  bool sdl_up_ = false;
  Uint64 start_ = 0;
  double counter_hz_ = 1;

  const Screen* screen_ = nullptr;
  std::array<Uint32, 16> colours_{};
  std::uint64_t shown_version_ = 0;
  bool upload_needed_ = true;
  int redraws_ = 1;  // frames to present even without a change of the picture
  bool minimised_ = false;
  double frame_period_ = 1.0 / kDefaultRefreshHz;
  double last_present_ = kLongAgo;
  int windowed_w_ = kWidth, windowed_h_ = kHeight;  // the size before full screen
  bool fitted_to_frame_ = false;
  WindowStats stats_;

  std::string title_;
  std::vector<KeyEvent> pending_;
  bool closed_ = false;
  bool window_lost_ = false;  // destroyed under the program
  bool drop_text_ = false;  // the text of a Ctrl or Alt chord is not a key

  int audio_rate_ = 0;
  double bytes_per_second_ = 0;
  double clock_end_ = 0;
};

WindowPlatform::~WindowPlatform() {
  if (const char* path = std::getenv("SPREDIX_WINDOW_STATS")) write_stats(path);
  if (audio_ != 0) SDL_CloseAudioDevice(audio_);
  // SDL would wait for ever for the unmapping of a window that no longer
  // exists; the end of the process frees what is left.
  if (window_lost_) return;
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (sdl_up_) SDL_Quit();
}

bool WindowPlatform::open(const std::string& title, std::string& error) {
  start_ = SDL_GetPerformanceCounter();
  counter_hz_ = static_cast<double>(SDL_GetPerformanceFrequency());
  SDL_SetMainReady();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  sdl_up_ = SDL_Init(SDL_INIT_VIDEO) == 0;
  if (!sdl_up_ || !shows_windows() || !create_window(title)) {
    error = "cannot open a window (" + one_line(SDL_GetError()) +
            "); use --headless for a run without a window";
    return false;
  }
  title_ = title;
  watch_display_errors(window_);
  frame_period_ = refresh_period();
  SDL_StartTextInput();
  open_audio();
  return true;
}

// Without a display SDL falls back on drivers that show nothing; the run
// would go on unseen. They are taken only when asked for by name.
bool WindowPlatform::shows_windows() const {
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver != "offscreen" && driver != "dummy") return true;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (asked && driver == asked) return true;
  SDL_SetError("no display?");
  return false;
}

bool WindowPlatform::create_window(const std::string& title) {
  window_ = SDL_CreateWindow(title.c_str(), 0, 0, kWidth, kHeight,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) return false;
  // Sized before the renderer exists, as some OpenGL drivers show the first
  // frames after a resize at the old size; placed again after it, as the
  // renderer may have recreated the window.
  size_window(Frame{});
  // No SDL_RENDERER_PRESENTVSYNC: presenting must never wait for the display.
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) return false;
  SDL_RenderSetLogicalSize(renderer_, kWidth, kHeight);
  SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
  if (!create_texture()) return false;
  size_window(Frame{});
  SDL_ShowWindow(window_);
  return true;
}

bool WindowPlatform::create_texture() {
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               kWidth, kHeight);
  upload_needed_ = true;
  redraws_ = std::max(redraws_, 1);
  return texture_ != nullptr;
}

// Output pixels per window coordinate: above 1 on a high-DPI display.
double WindowPlatform::pixel_density() const {
  int pixels_w = 0, pixels_h = 0, window_w = 0, window_h = 0;
  if (renderer_) {
    if (SDL_GetRendererOutputSize(renderer_, &pixels_w, &pixels_h) != 0) return 1;
  } else {
#if SDL_VERSION_ATLEAST(2, 26, 0)
    SDL_GetWindowSizeInPixels(window_, &pixels_w, &pixels_h);
#else
    return 1;
#endif
  }
  SDL_GetWindowSize(window_, &window_w, &window_h);
  if (window_w <= 0 || pixels_w <= 0) return 1;
  return static_cast<double>(pixels_w) / window_w;
}

double WindowPlatform::refresh_period() const {
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(display(), &mode) == 0 && mode.refresh_rate > 0) {
    return 1.0 / mode.refresh_rate;
  }
  return 1.0 / kDefaultRefreshHz;
}

// The largest whole factor whose picture, in real pixels, fits the usable
// desktop area less the window's frame; at least 1. The framed window is
// centred in that area.
void WindowPlatform::size_window(const Frame& frame) {
  SDL_Rect area{0, 0, kWidth, kHeight};
  if (SDL_GetDisplayUsableBounds(display(), &area) != 0) SDL_GetDisplayBounds(display(), &area);
  const int free_w = area.w - frame.left - frame.right;
  const int free_h = area.h - frame.top - frame.bottom;
  const double density = pixel_density();
  const double factor_w = free_w * density / kWidth;
  const double factor_h = free_h * density / kHeight;
  const int factor = std::max(1, static_cast<int>(std::min(factor_w, factor_h)));
  auto points = [density](int pixels) { return static_cast<int>(std::ceil(pixels / density)); };
  const int w = points(kWidth * factor);
  const int h = points(kHeight * factor);
  SDL_SetWindowMinimumSize(window_, points(kWidth), points(kHeight));
  SDL_SetWindowSize(window_, w, h);
  SDL_SetWindowPosition(window_, area.x + frame.left + std::max(0, (free_w - w) / 2),
                        area.y + frame.top + std::max(0, (free_h - h) / 2));
}

// The window manager decorates the window some time after it is shown;
// then the picture's factor is chosen again, frame included. Given up after
// the first seconds, so that a window the user has sized is left alone.
void WindowPlatform::fit_decorations() {
  if (fitted_to_frame_) return;
  Frame frame;
  const bool known =
      SDL_GetWindowBordersSize(window_, &frame.top, &frame.left, &frame.bottom, &frame.right) == 0 &&
      frame.top + frame.left + frame.bottom + frame.right > 0;
  const bool full_screen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  if (known && !full_screen) size_window(frame);
  fitted_to_frame_ = known || full_screen || now() > kFrameWait;
}

void WindowPlatform::open_audio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kAudioBufferSamples;
  SDL_AudioSpec have{};
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                               SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (audio_ == 0) return;
  audio_rate_ = have.freq;
  bytes_per_second_ = static_cast<double>(have.freq) * sizeof(std::int16_t);
  SDL_PauseAudioDevice(audio_, 0);
}

double WindowPlatform::now() {
  return static_cast<double>(SDL_GetPerformanceCounter() - start_) / counter_hz_;
}

void WindowPlatform::attach(const Screen& screen) {
  screen_ = &screen;
  const auto& palette = Screen::palette();
  for (std::size_t i = 0; i < colours_.size(); ++i) {
    colours_[i] = 0xFF000000u | (Uint32{palette[i].r} << 16) | (Uint32{palette[i].g} << 8) |
                  Uint32{palette[i].b};
  }
  upload_needed_ = true;
  redraws_ = std::max(redraws_, 1);
}

// ---------------------------------------------------------------- events

bool WindowPlatform::pump(std::vector<KeyEvent>& keys) {
  drain_events();
  keys.insert(keys.end(), pending_.begin(), pending_.end());
  pending_.clear();
  if (!closed_) present_if_due();
  return !closed_;
}

void WindowPlatform::wait_until(double deadline) {
  present_if_due();
  while (!closed_ && pending_.empty()) {
    const double t = now();
    if (t >= deadline) return;
    double until = deadline;
    if (picture_pending()) until = std::min(until, last_present_ + frame_period_);
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, sleep_ms(until - t)) == 1) {
      handle(event);
      drain_events();
    }
    present_if_due();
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
                   title_.c_str(), failure->error_code, failure->request_code);
    }
    closed_ = true;
  }
  if (!closed_) fit_decorations();
}

void WindowPlatform::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: closed_ = true; break;
    case SDL_WINDOWEVENT: handle_window(event.window); break;
    case SDL_KEYDOWN: handle_key_down(event.key); break;
    case SDL_TEXTINPUT: handle_text(event.text.text); break;
    case SDL_RENDER_TARGETS_RESET:
      upload_needed_ = true;
      redraw(1);
      break;
    case SDL_RENDER_DEVICE_RESET: create_texture(); break;
    case SDL_SYSWMEVENT:
      if (destroys_window(event)) window_lost_ = closed_ = true;
      break;
    default: break;
  }
}

void WindowPlatform::handle_window(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: minimised_ = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
      minimised_ = false;
      redraw(kFramesAfterResize);
      break;
    // Some OpenGL drivers show the first frame after a resize at the old
    // size, so a resize is followed by more than one frame.
    case SDL_WINDOWEVENT_SIZE_CHANGED: redraw(kFramesAfterResize); break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_FOCUS_GAINED: redraw(1); break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      frame_period_ = refresh_period();
      redraw(kFramesAfterResize);
      break;
    case SDL_WINDOWEVENT_CLOSE: closed_ = true; break;
    default: break;
  }
}

void WindowPlatform::handle_key_down(const SDL_KeyboardEvent& event) {
  const SDL_Keysym& key = event.keysym;
  const unsigned mod = key.mod;
  const bool repeat = event.repeat != 0;
  // Right Alt with Ctrl is AltGr on some systems: its characters are kept.
  drop_text_ = (mod & KMOD_LALT) != 0 || ((mod & KMOD_CTRL) != 0 && (mod & KMOD_RALT) == 0);
  if (is_modifier_key(key.scancode)) {
    if (!repeat) pending_.push_back(KeyEvent::modifier());
  } else if (is_full_screen_key(key.scancode, mod)) {
    if (!repeat) toggle_full_screen();
  } else if (const std::optional<KeyEvent> control = control_key(key)) {
    pending_.push_back(*control);
  } else if (const std::optional<KeyEvent> plain = key_without_character(key.scancode, mod)) {
    pending_.push_back(*plain);
  }
}

void WindowPlatform::handle_text(const char* text) {
  if (drop_text_) {
    drop_text_ = false;
    return;
  }
  const std::string_view utf8(text);
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::optional<char32_t> c = next_utf8(utf8, pos);
    if (!c) continue;
    if (const std::optional<std::uint8_t> b = unicode_to_cp437(*c)) {
      pending_.push_back(KeyEvent::character(*b));
    }
  }
}

// The window manager puts the window back where it was; its size is set
// again, as not every window manager restores it.
void WindowPlatform::toggle_full_screen() {
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) == 0) {
    SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
  }
  redraw(kFramesAfterResize);
}

// ---------------------------------------------------------------- picture

bool WindowPlatform::picture_pending() const {
  return screen_ && texture_ && !minimised_ &&
         (redraws_ > 0 || upload_needed_ || screen_->version() != shown_version_);
}

// At most one picture per display frame, however often the program draws.
void WindowPlatform::present_if_due() {
  if (picture_pending() && now() - last_present_ >= frame_period_) present();
}

void WindowPlatform::present() {
  const double start = now();
  if (upload_needed_ || screen_->version() != shown_version_) upload();
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  last_present_ = start;
  if (redraws_ > 0) --redraws_;
  ++stats_.frames;
  stats_.present_seconds += now() - start;
}

void WindowPlatform::upload() {
  void* data = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &data, &pitch) != 0) return;
  const std::uint8_t* source = screen_->pixels();
  auto* target = static_cast<unsigned char*>(data);
  std::array<Uint32, kWidth> row{};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) row[static_cast<std::size_t>(x)] = colours_[*source++ & 15u];
    std::memcpy(target + static_cast<std::ptrdiff_t>(y) * pitch, row.data(), sizeof row);
  }
  SDL_UnlockTexture(texture_);
  shown_version_ = screen_->version();
  upload_needed_ = false;
  ++stats_.uploads;
}

WindowStats WindowPlatform::stats() const {
  WindowStats s = stats_;
  s.refresh_hz = 1.0 / frame_period_;
  return s;
}

void WindowPlatform::write_stats(const char* path) const {
  std::FILE* file = std::fopen(path, "w");
  if (!file) return;
  const WindowStats s = stats();
  std::fprintf(file, "frames %llu\nuploads %llu\npresent_seconds %.6f\nrefresh_hz %.3f\n",
               static_cast<unsigned long long>(s.frames),
               static_cast<unsigned long long>(s.uploads), s.present_seconds, s.refresh_hz);
  std::fclose(file);
}

// ---------------------------------------------------------------- sound

void WindowPlatform::play_samples(const std::vector<std::int16_t>& samples, double seconds) {
  clock_end_ = std::max(clock_end_, now()) + seconds;
  if (audio_ == 0 || samples.empty()) return;
  SDL_QueueAudio(audio_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
}

// Timed by the audio device while sound is queued, but never much before
// the clock says, in case the device runs fast; sound stuck far behind the
// clock is given up.
double WindowPlatform::sound_end() {
  if (audio_ == 0) return clock_end_;
  const double earliest = clock_end_ - kClockAllowance;
  const Uint32 queued = SDL_GetQueuedAudioSize(audio_);
  if (queued == 0) return earliest;
  const double t = now();
  if (t > clock_end_ + kStalledAudio) {
    SDL_ClearQueuedAudio(audio_);
    return earliest;
  }
  return std::max(t + queued / bytes_per_second_, earliest);
}

// ---------------------------------------------------------------- X11 errors
// Last in the file: the X11 headers define macros (None, Bool, Status...)
// that nothing above should see.

}  // namespace

}  // namespace spredix

#include <SDL_syswm.h>

namespace spredix {

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)

using XErrorHandlerFn = int (*)(Display*, XErrorEvent*);
using XSetErrorHandlerFn = XErrorHandlerFn (*)(XErrorHandlerFn);

std::atomic<Window> watched_window{0};
std::atomic<bool> failed{false};
std::atomic<bool> failed_on_window{false};
std::atomic<int> failed_error{0};
std::atomic<int> failed_request{0};

int note_display_error(Display*, XErrorEvent* event) {
  if (event->resourceid == watched_window.load()) failed_on_window = true;
  if (!failed.exchange(true)) {
    failed_error = event->error_code;
    failed_request = event->request_code;
  }
  return 0;
}

void watch_display_errors(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  // libX11 is loaded already (SDL uses it); the handle is kept, as the
  // handler stays in place to the end of the process.
  void* xlib = SDL_LoadObject("libX11.so.6");
  if (!xlib) xlib = SDL_LoadObject("libX11.so");
  if (!xlib) return;
  const auto set_handler =
      reinterpret_cast<XSetErrorHandlerFn>(SDL_LoadFunction(xlib, "XSetErrorHandler"));
  if (!set_handler) return;
  watched_window = info.info.x11.window;
  set_handler(note_display_error);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool destroys_window(const SDL_Event& event) {
  const SDL_SysWMmsg* msg = event.syswm.msg;
  if (!msg || msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = msg->msg.x11.event;
  return x.type == DestroyNotify && x.xdestroywindow.window == watched_window.load();
}

std::optional<DisplayFailure> display_failed() {
  if (!failed.exchange(false)) return std::nullopt;
  DisplayFailure failure;
  failure.on_window = failed_on_window.exchange(false);
  failure.error_code = failed_error;
  failure.request_code = failed_request;
  return failure;
}

#else

void watch_display_errors(SDL_Window*) {}
std::optional<DisplayFailure> display_failed() { return std::nullopt; }
bool destroys_window(const SDL_Event&) { return false; }

#endif

}  // namespace

std::unique_ptr<Platform> make_window_platform(const std::string& title, std::string& error) {
  auto platform = std::make_unique<WindowPlatform>();
  if (!platform->open(title, error)) return nullptr;
  return platform;
}

std::optional<WindowStats> window_stats(const Platform& platform) {
  if (const auto* window = dynamic_cast<const WindowPlatform*>(&platform)) return window->stats();
  return std::nullopt;
}

}  // namespace spredix
