// SPDX-License-Identifier: MIT
// The program's window and what it shows: the 640x480 picture placed and
// scaled by the picture rule ("whole" or "fit") in the window's real
// pixels, centred on black, presented at most once per display frame. The
// window opens at the largest such size that fits the desktop, frame
// included; F11 and Alt+Enter switch full screen, F10 the rule.
#pragma once

#include <SDL_events.h>
#include <SDL_render.h>
#include <SDL_video.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/picture_scale.h"
#include "platform/common/present_schedule.h"
#include "platform/common/scaled_picture.h"
#include "platform/window/window_stats.h"
#include "services/platform.h"
#include "services/screen.h"

namespace spredix {

class WindowPicture {
 public:
  WindowPicture() = default;
  WindowPicture(const WindowPicture&) = delete;
  WindowPicture& operator=(const WindowPicture&) = delete;
  ~WindowPicture() { close(); }

  // The window, its renderer and its texture; false, with SDL's error set,
  // when one of them cannot be made.
  bool open(const std::string& title, ScaleMode mode);
  void close();
  // For a window destroyed under the program: close() leaves it alone, as
  // SDL would wait for ever for its unmapping.
  void abandon();
  SDL_Window* window() const { return window_; }

  void attach(const Screen& screen);
  void handle(const SDL_WindowEvent& event);
  void handle_render_reset(const SDL_Event& event);
  void toggle_full_screen();
  // "fit" to "whole" and back, in the window as it is.
  void toggle_scale();
  // Sizes the window again once the window manager has framed it.
  void fit_decorations(double now);

  // The text cursor drawn over the picture, blinking from `now` on.
  void show_text_cursor(std::optional<TextCursor> cursor, double now);

  // A present is wanted.
  bool pending(double now) const;
  // When a present may next be wanted or due: the pending picture's frame,
  // or the cursor's next blink.
  double next_wake(double now) const;
  void present_if_due(double now);

  WindowStats stats() const;

 private:
  struct Frame {
    int top = 0, left = 0, bottom = 0, right = 0;
  };

  bool create_texture(int width, int height);
  int display() const;
  double pixel_density() const;
  double refresh_period() const;
  void size_window(const Frame& frame);
  void present(double now);
  void upload(const std::vector<RowRange>& rows);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;

  ScaleMode mode_ = ScaleMode::kFit;
  PresentSchedule schedule_;
  ScaledPicture picture_{PixelOrder::kArgb};    // at the texture's size
  bool texture_fresh_ = true;                   // holds nothing yet: all rows go up
  int refused_width_ = 0, refused_height_ = 0;  // a texture size the renderer could not make
  int windowed_w_ = Screen::kWidth, windowed_h_ = Screen::kHeight;  // the size before full screen
  int windowed_x_ = 0, windowed_y_ = 0;                             // and the place
  bool fitted_to_frame_ = false;
  WindowStats stats_;
};

}  // namespace spredix
