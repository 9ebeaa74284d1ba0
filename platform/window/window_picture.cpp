// SPDX-License-Identifier: MIT
#include "platform/window/window_picture.h"

#include "platform/window/sdl_library.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "formats/icon.h"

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

// The program's own icon (formats/icon.h), for the title bar and the task
// switcher.
void set_icon(SDL_Window* window) {
  constexpr int kIconSize = 64;
  const std::vector<std::uint8_t> indices = icon_pixels(kIconSize);
  std::vector<std::uint32_t> argb(indices.size());
  expand_pixels(indices.data(), indices.size(), pack_palette(kVgaPalette, PixelOrder::kArgb), argb.data());
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), kIconSize, kIconSize, 32,
                                                         kIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

bool WindowPicture::open(const std::string& title) {
  window_ = SDL_CreateWindow(title.c_str(), 0, 0, kWidth, kHeight,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) return false;
  set_icon(window_);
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
  pacer_.set_period(refresh_period());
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

bool WindowPicture::create_texture() {
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               kWidth, kHeight);
  upload_needed_ = true;
  pacer_.redraw(1);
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

// The largest whole factor whose picture, in real pixels, fits the usable
// desktop area less the window's frame; at least 1. The framed window is
// centred in that area.
void WindowPicture::size_window(const Frame& frame) {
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
void WindowPicture::fit_decorations(double now) {
  if (fitted_to_frame_) return;
  Frame frame;
  const bool known =
      SDL_GetWindowBordersSize(window_, &frame.top, &frame.left, &frame.bottom, &frame.right) == 0 &&
      frame.top + frame.left + frame.bottom + frame.right > 0;
  const bool full_screen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  if (known && !full_screen) size_window(frame);
  fitted_to_frame_ = known || full_screen || now > kFrameWait;
}

// The window manager puts the window back where it was; its size is set
// again, as not every window manager restores it.
void WindowPicture::toggle_full_screen() {
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) == 0) {
    SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
  }
  pacer_.redraw(kFramesAfterResize);
}

void WindowPicture::attach(const Screen& screen) {
  screen_ = &screen;
  colours_ = pack_palette(Screen::palette(), PixelOrder::kArgb);
  upload_needed_ = true;
  pacer_.redraw(1);
}

void WindowPicture::handle(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: minimised_ = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
      minimised_ = false;
      pacer_.redraw(kFramesAfterResize);
      break;
    // Some OpenGL drivers show the first frame after a resize at the old
    // size, so a resize is followed by more than one frame.
    case SDL_WINDOWEVENT_SIZE_CHANGED: pacer_.redraw(kFramesAfterResize); break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_FOCUS_GAINED: pacer_.redraw(1); break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      pacer_.set_period(refresh_period());
      pacer_.redraw(kFramesAfterResize);
      break;
    default: break;
  }
}

void WindowPicture::handle_render_reset(const SDL_Event& event) {
  if (event.type == SDL_RENDER_DEVICE_RESET) {
    create_texture();
  } else {
    upload_needed_ = true;
    pacer_.redraw(1);
  }
}

void WindowPicture::show_text_cursor(std::optional<TextCursor> cursor, double now) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  blink_ = CursorBlink(now);
}

std::optional<TextCursor> WindowPicture::visible_cursor(double now) const {
  if (cursor_ && blink_.on(now)) return cursor_;
  return std::nullopt;
}

// A blink of the cursor counts as a change of the picture.
bool WindowPicture::changed(double now) const {
  return upload_needed_ || screen_->version() != shown_version_ ||
         visible_cursor(now) != shown_cursor_;
}

bool WindowPicture::pending(double now) const {
  return screen_ && texture_ && !minimised_ && pacer_.wanted(changed(now));
}

double WindowPicture::next_wake(double now) const {
  double wake = std::numeric_limits<double>::infinity();
  if (pending(now)) wake = pacer_.next_frame();
  if (cursor_ && !minimised_) wake = std::min(wake, blink_.next_change(now));
  return wake;
}

void WindowPicture::present_if_due(double now) {
  if (pending(now) && pacer_.due(now, changed(now))) present(now);
}

// An underline in the cell's two bottom rows, in logical picture
// coordinates: the renderer scales it with the picture.
void WindowPicture::draw_cursor(const TextCursor& cursor) {
  constexpr int kCellWidth = kWidth / Screen::kColumns;
  constexpr int kCellHeight = kHeight / Screen::kRows;
  constexpr int kThickness = 2;
  const Rgb colour = Screen::palette()[static_cast<std::size_t>(cursor.colour & 0x0F)];
  const SDL_Rect line{(cursor.column - 1) * kCellWidth, cursor.row * kCellHeight - kThickness,
                      kCellWidth, kThickness};
  SDL_SetRenderDrawColor(renderer_, colour.r, colour.g, colour.b, 255);
  SDL_RenderFillRect(renderer_, &line);
}

void WindowPicture::present(double now) {
  const Uint64 start = SDL_GetPerformanceCounter();
  if (upload_needed_ || screen_->version() != shown_version_) upload();
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  shown_cursor_ = visible_cursor(now);
  if (shown_cursor_) draw_cursor(*shown_cursor_);
  SDL_RenderPresent(renderer_);
  pacer_.presented(now);
  ++stats_.frames;
  stats_.present_seconds += seconds_since(start);
}

void WindowPicture::upload() {
  void* data = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &data, &pitch) != 0) return;
  const std::uint8_t* source = screen_->pixels();
  auto* target = static_cast<unsigned char*>(data);
  std::array<std::uint32_t, kWidth> row{};
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* indices = source + static_cast<std::ptrdiff_t>(y) * kWidth;
    expand_pixels(indices, row.size(), colours_, row.data());
    std::memcpy(target + static_cast<std::ptrdiff_t>(y) * pitch, row.data(), sizeof row);
  }
  SDL_UnlockTexture(texture_);
  shown_version_ = screen_->version();
  upload_needed_ = false;
  ++stats_.uploads;
}

WindowStats WindowPicture::stats() const {
  WindowStats s = stats_;
  s.refresh_hz = 1.0 / pacer_.period();
  return s;
}

}  // namespace spredix
