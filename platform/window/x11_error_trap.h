// SPDX-License-Identifier: MIT
// A window can be destroyed under the program (xdotool windowclose, xkill,
// some window managers' forced close). X11 then reports every request on
// it to an error handler, and the one SDL installs ends the process (exit
// code 1); SDL_DestroyWindow would wait for ever for its unmapping. The
// trap installs a handler that notes the failure instead. Its source file
// is the only one that includes the X11 headers, whose macros (None, Bool,
// Status...) nothing else should see. Without the X11 video driver it
// watches nothing.
#pragma once

#include <SDL_events.h>
#include <SDL_video.h>

#include <optional>

namespace spredix {

struct DisplayFailure {
  bool on_window = false;  // the failed request named the program's window
  int error_code = 0;
  int request_code = 0;
};

void watch_display_errors(SDL_Window* window);
// Whether a request failed since the last call.
std::optional<DisplayFailure> display_failed();
// Whether the event (SDL_SYSWMEVENT) reports the window destroyed.
bool destroys_window(const SDL_Event& event);
// Whether the event (SDL_SYSWMEVENT) reports that a grab took the keyboard
// from the window (a window manager's Alt+Tab or Alt+F4), which SDL does
// not report as a focus loss.
bool grab_takes_keyboard(const SDL_Event& event);

}  // namespace spredix
