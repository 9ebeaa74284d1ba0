// SPDX-License-Identifier: MIT
#include "platform/window/window_picture.h"

#include "platform/window/sdl_library.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/window/window_icon.h"
#include "platform/window/x11_window.h"

namespace spredix {

namespace {

constexpr int kWidth = Screen::kWidth;
constexpr int kHeight = Screen::kHeight;
constexpr int kFramesAfterResize = 3;
constexpr double kFrameWait = 2;  // seconds to wait for the window manager's frame

double seconds_since(Uint64 counter) {
  return static_cast<double>(SDL_GetPerformanceCounter() - counter) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

}  // namespace

bool WindowPicture::open(const std::string& title, ScaleMode mode) {
  mode_ = mode;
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
  if (!create_texture(kWidth, kHeight)) return false;
  // After the renderer, which may have recreated the window with SDL's
  // picture of the icon alone.
  set_window_icon(window_);
  size_window(Frame{});
  SDL_ShowWindow(window_);
  schedule_.set_period(refresh_period());
  return true;
}

void WindowPicture::close() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  abandon();
}

void WindowPicture::abandon() {
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

bool WindowPicture::create_texture(int width, int height) {
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               width, height);
  texture_fresh_ = true;
  schedule_.reupload();
  return texture_ != nullptr;
}

int WindowPicture::display() const { return std::max(0, SDL_GetWindowDisplayIndex(window_)); }

// Output pixels per window coordinate: above 1 on a high-DPI display.
double WindowPicture::pixel_density() const {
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

double WindowPicture::refresh_period() const {
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(display(), &mode) == 0 && mode.refresh_rate > 0) {
    return 1.0 / mode.refresh_rate;
  }
  return FramePacer::kDefaultPeriod;
}

// The picture as the rule places it in the usable desktop area less the
// window's frame, in real pixels; never smaller than 640x480 real pixels.
// The framed window is centred in that area.
void WindowPicture::size_window(const Frame& frame) {
  SDL_Rect area{0, 0, kWidth, kHeight};
  if (SDL_GetDisplayUsableBounds(display(), &area) != 0) SDL_GetDisplayBounds(display(), &area);
  const int free_w = area.w - frame.left - frame.right;
  const int free_h = area.h - frame.top - frame.bottom;
  const double density = pixel_density();
  const PicturePlace place =
      place_picture(static_cast<int>(free_w * density), static_cast<int>(free_h * density), mode_);
  auto points = [density](int pixels) { return static_cast<int>(std::ceil(pixels / density)); };
  const int w = points(std::max(kWidth, place.width));
  const int h = points(std::max(kHeight, place.height));
  SDL_SetWindowMinimumSize(window_, points(kWidth), points(kHeight));
  SDL_SetWindowSize(window_, w, h);
  SDL_SetWindowPosition(window_, area.x + frame.left + std::max(0, (free_w - w) / 2),
                        area.y + frame.top + std::max(0, (free_h - h) / 2));
}

// The window manager decorates the window some time after it is shown;
// then the picture's factor is chosen again, frame included. Given up after
// the first seconds, so that a window the user has sized is left alone.
void WindowPicture::fit_decorations(double now) {
  if (fitted_to_frame_) return;
  Frame frame;
  const bool known = SDL_GetWindowBordersSize(window_, &frame.top, &frame.left, &frame.bottom,
                                              &frame.right) == 0 &&
                     frame.top + frame.left + frame.bottom + frame.right > 0;
  const bool full_screen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  if (known && !full_screen) size_window(frame);
  fitted_to_frame_ = known || full_screen || now > kFrameWait;
}

// The window manager puts the window back where it was; its size is set
// again, as not every window manager restores it. Without a window manager
// nobody acts on SDL's request for the whole screen or back: the window is
// moved and sized itself.
void WindowPicture::toggle_full_screen() {
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) == 0) {
    SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
    SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(display(), &screen) == 0) place_unmanaged_window(window_, screen);
  } else {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
    place_unmanaged_window(window_, {windowed_x_, windowed_y_, windowed_w_, windowed_h_});
  }
  schedule_.redraw(kFramesAfterResize);
}

void WindowPicture::toggle_scale() {
  mode_ = mode_ == ScaleMode::kFit ? ScaleMode::kWhole : ScaleMode::kFit;
  schedule_.redraw(1);
}

void WindowPicture::attach(const Screen& screen) { schedule_.attach(screen); }

void WindowPicture::handle(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: schedule_.set_hidden(true); break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
      schedule_.set_hidden(false);
      schedule_.redraw(kFramesAfterResize);
      break;
    // Some OpenGL drivers show the first frame after a resize at the old
    // size, so a resize is followed by more than one frame.
    case SDL_WINDOWEVENT_SIZE_CHANGED: schedule_.redraw(kFramesAfterResize); break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_FOCUS_GAINED: schedule_.redraw(1); break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      schedule_.set_period(refresh_period());
      schedule_.redraw(kFramesAfterResize);
      break;
    default: break;
  }
}

void WindowPicture::handle_render_reset(const SDL_Event& event) {
  if (event.type == SDL_RENDER_DEVICE_RESET) {
    create_texture(picture_.width(), picture_.height());
  } else {
    texture_fresh_ = true;
    schedule_.reupload();
  }
}

void WindowPicture::show_text_cursor(std::optional<TextCursor> cursor, double now) {
  schedule_.show_text_cursor(cursor, now);
}

bool WindowPicture::pending(double now) const { return texture_ && schedule_.pending(now); }

// Without a texture nothing can be shown: no wake until an event makes one.
double WindowPicture::next_wake(double now) const {
  return texture_ ? schedule_.next_wake(now) : std::numeric_limits<double>::infinity();
}

void WindowPicture::present_if_due(double now) {
  if (texture_ && schedule_.due(now)) present(now);
}

// The picture in the renderer's real pixels as the rule places it. A whole
// factor is blocks of pixels, which the renderer draws itself from the
// picture at its own size; any other is scaled here, and the renderer copies
// it pixel for pixel.
void WindowPicture::present(double now) {
  const Uint64 start = SDL_GetPerformanceCounter();
  const PresentFrame frame = schedule_.present(now);
  int output_w = kWidth, output_h = kHeight;
  SDL_GetRendererOutputSize(renderer_, &output_w, &output_h);
  const PicturePlace place = place_picture(output_w, output_h, mode_);
  const bool blocks = place.width % kWidth == 0 && place.height == place.width / kWidth * kHeight;
  int width = blocks ? kWidth : place.width, height = blocks ? kHeight : place.height;
  if (width == refused_width_ && height == refused_height_) width = kWidth, height = kHeight;
  if ((width != picture_.width() || height != picture_.height()) &&
      !create_texture(width, height)) {
    // A texture larger than the renderer makes: the picture at its own
    // size, which the renderer stretches, from now on at this size.
    refused_width_ = width;
    refused_height_ = height;
    width = kWidth;
    height = kHeight;
    if (!create_texture(width, height)) return;
  }
  picture_.resize(width, height);
  upload(picture_.update(schedule_.screen(), frame.cursor));
  if (frame.upload) ++stats_.uploads;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect target{place.x, place.y, place.width, place.height};
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
  ++stats_.frames;
  stats_.present_seconds += seconds_since(start);
}

// The rows that changed, or all of them into a texture that holds nothing
// yet; a texture that takes none of them is filled again next time.
void WindowPicture::upload(const std::vector<RowRange>& rows) {
  const int width = picture_.width();
  const std::vector<RowRange> all{{0, picture_.height()}};
  for (const RowRange& range : texture_fresh_ ? all : rows) {
    const SDL_Rect area{0, range.first, width, range.end - range.first};
    const std::uint32_t* first =
        picture_.pixels() + static_cast<std::ptrdiff_t>(range.first) * width;
    if (SDL_UpdateTexture(texture_, &area, first, width * 4) != 0) {
      texture_fresh_ = true;
      schedule_.reupload();
      return;
    }
  }
  texture_fresh_ = false;
}

WindowStats WindowPicture::stats() const {
  WindowStats s = stats_;
  s.refresh_hz = 1.0 / schedule_.period();
  return s;
}

}  // namespace spredix
