// SPDX-License-Identifier: MIT
// What the window does through X11 itself, when SDL shows it with its X11
// video driver; nothing with another.
//
// A window can be destroyed under the program (xdotool windowclose, xkill,
// some window managers' forced close). X11 then reports every request on
// it to an error handler, and the one SDL installs ends the process (exit
// code 1); SDL_DestroyWindow would wait for ever for its unmapping. The
// trap installs a handler that notes the failure instead.
#pragma once

#include <SDL_events.h>
#include <SDL_video.h>

#include <optional>
#include <vector>

namespace spredix {

struct DisplayFailure {
  bool on_window = false;  // the failed request named the program's window
  int error_code = 0;
  int request_code = 0;
};

void watch_display_errors(SDL_Window* window);
// Sets _NET_WM_ICON: for each size its width, its height and its ARGB
// pixels, each number a long, as X11 keeps properties of 32-bit items.
void set_x11_icons(SDL_Window* window, const std::vector<unsigned long>& items);
// Moves and sizes the window to the area, in screen pixels, when no window
// manager runs on its display (a bare X server, a kiosk); else nothing.
void place_unmanaged_window(SDL_Window* window, const SDL_Rect& area);
// Whether a request failed since the last call.
std::optional<DisplayFailure> display_failed();
// Whether the event (SDL_SYSWMEVENT) reports the window destroyed.
bool destroys_window(const SDL_Event& event);
// Whether the event (SDL_SYSWMEVENT) reports that a grab took the keyboard
// from the window (a window manager's Alt+Tab or Alt+F4), which SDL does
// not report as a focus loss.
bool grab_takes_keyboard(const SDL_Event& event);

}  // namespace spredix
