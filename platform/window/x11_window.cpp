// SPDX-License-Identifier: MIT
#include "platform/window/x11_window.h"

#include "platform/window/sdl_library.h"

#include <atomic>

namespace spredix {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

using XErrorHandlerFn = int (*)(Display*, XErrorEvent*);
using XSetErrorHandlerFn = XErrorHandlerFn (*)(XErrorHandlerFn);

std::atomic<Window> watched_window{0};
std::atomic<bool> failed{false};
std::atomic<bool> failed_on_window{false};
std::atomic<int> failed_error{0};
std::atomic<int> failed_request{0};

// The window's X11 display and id, and libX11 (loaded already, as SDL uses
// it) to call into; nullopt for a window of another video driver.
struct X11Handles {
  Display* display;
  Window window;
  void* xlib;
};

std::optional<X11Handles> x11_handles(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return std::nullopt;
  }
  void* xlib = SDL_LoadObject("libX11.so.6");
  if (!xlib) xlib = SDL_LoadObject("libX11.so");
  if (!xlib) return std::nullopt;
  return X11Handles{info.info.x11.display, info.info.x11.window, xlib};
}

int note_display_error(Display*, XErrorEvent* event) {
  if (event->resourceid == watched_window.load()) failed_on_window = true;
  if (!failed.exchange(true)) {
    failed_error = event->error_code;
    failed_request = event->request_code;
  }
  return 0;
}

}  // namespace

// libX11's handle is kept, as the handler stays in place to the end of the
// process.
void watch_display_errors(SDL_Window* window) {
  const std::optional<X11Handles> x11 = x11_handles(window);
  if (!x11) return;
  const auto set_handler =
      reinterpret_cast<XSetErrorHandlerFn>(SDL_LoadFunction(x11->xlib, "XSetErrorHandler"));
  if (!set_handler) return;
  watched_window = x11->window;
  set_handler(note_display_error);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool destroys_window(const SDL_Event& event) {
  const SDL_SysWMmsg* msg = event.syswm.msg;
  if (!msg || msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = msg->msg.x11.event;
  return x.type == DestroyNotify && x.xdestroywindow.window == watched_window.load();
}

bool grab_takes_keyboard(const SDL_Event& event) {
  const SDL_SysWMmsg* msg = event.syswm.msg;
  if (!msg || msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = msg->msg.x11.event;
  return x.type == FocusOut && x.xfocus.mode == NotifyGrab &&
         x.xfocus.window == watched_window.load();
}

void set_x11_icons(SDL_Window* window, const std::vector<unsigned long>& items) {
  const std::optional<X11Handles> x11 = x11_handles(window);
  if (!x11) return;
  using XInternAtomFn = Atom (*)(Display*, const char*, Bool);
  using XChangePropertyFn =
      int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int);
  const auto intern = reinterpret_cast<XInternAtomFn>(SDL_LoadFunction(x11->xlib, "XInternAtom"));
  const auto change =
      reinterpret_cast<XChangePropertyFn>(SDL_LoadFunction(x11->xlib, "XChangeProperty"));
  if (intern && change) {
    change(x11->display, x11->window, intern(x11->display, "_NET_WM_ICON", False),
           intern(x11->display, "CARDINAL", False), 32, PropModeReplace,
           reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
  }
  SDL_UnloadObject(x11->xlib);
}

namespace {

template <typename Function>
Function xlib_function(const X11Handles& x11, const char* name) {
  return reinterpret_cast<Function>(SDL_LoadFunction(x11.xlib, name));
}

// A window manager that follows the freedesktop.org conventions names its
// check window on the root window.
bool has_window_manager(const X11Handles& x11) {
  using XInternAtomFn = Atom (*)(Display*, const char*, Bool);
  using XDefaultRootWindowFn = Window (*)(Display*);
  using XGetWindowPropertyFn = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                       unsigned long*, unsigned long*, unsigned char**);
  using XFreeFn = int (*)(void*);
  const auto intern = xlib_function<XInternAtomFn>(x11, "XInternAtom");
  const auto root = xlib_function<XDefaultRootWindowFn>(x11, "XDefaultRootWindow");
  const auto property = xlib_function<XGetWindowPropertyFn>(x11, "XGetWindowProperty");
  const auto release = xlib_function<XFreeFn>(x11, "XFree");
  // A display that cannot be asked is taken as managed: left alone.
  if (!intern || !root || !property || !release) return true;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool named = property(x11.display, root(x11.display),
                              intern(x11.display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                              AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
                     items > 0;
  if (data) release(data);
  return named;
}

}  // namespace

void place_unmanaged_window(SDL_Window* window, const SDL_Rect& area) {
  const std::optional<X11Handles> x11 = x11_handles(window);
  if (!x11) return;
  using XMoveResizeWindowFn = int (*)(Display*, Window, int, int, unsigned, unsigned);
  using XFlushFn = int (*)(Display*);
  const auto move_resize = xlib_function<XMoveResizeWindowFn>(*x11, "XMoveResizeWindow");
  const auto flush = xlib_function<XFlushFn>(*x11, "XFlush");
  if (move_resize && flush && !has_window_manager(*x11)) {
    move_resize(x11->display, x11->window, area.x, area.y, static_cast<unsigned>(area.w),
                static_cast<unsigned>(area.h));
    flush(x11->display);
  }
  SDL_UnloadObject(x11->xlib);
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
void set_x11_icons(SDL_Window*, const std::vector<unsigned long>&) {}
void place_unmanaged_window(SDL_Window*, const SDL_Rect&) {}
std::optional<DisplayFailure> display_failed() { return std::nullopt; }
bool destroys_window(const SDL_Event&) { return false; }
bool grab_takes_keyboard(const SDL_Event&) { return false; }

#endif

}  // namespace spredix
