// SPDX-License-Identifier: MIT
#include "platform/window/window_icon.h"

#include "platform/window/sdl_library.h"

#include <array>
#include <cstdint>
#include <vector>

#include "formats/icon.h"
#include "formats/palette.h"
#include "platform/common/pixels.h"

namespace spredix {

namespace {

constexpr int kSdlIconSize = 64;
constexpr std::array kX11IconSizes = {16, 24, 32, 48, 64, 128};

std::vector<std::uint32_t> argb_icon(int size) {
  const std::vector<std::uint8_t> indices = icon_pixels(size);
  std::vector<std::uint32_t> argb(indices.size());
  expand_pixels(indices.data(), indices.size(), pack_palette(kVgaPalette, PixelOrder::kArgb),
                argb.data());
  return argb;
}

#if defined(SDL_VIDEO_DRIVER_X11)

using XInternAtomFn = Atom (*)(Display*, const char*, Bool);
using XChangePropertyFn = int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*,
                                  int);

// _NET_WM_ICON: for each size its width, its height and its ARGB pixels,
// each number a long, as X11 keeps properties of 32-bit items.
void set_x11_icons(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  // libX11 is loaded already (SDL uses it).
  void* xlib = SDL_LoadObject("libX11.so.6");
  if (!xlib) xlib = SDL_LoadObject("libX11.so");
  if (!xlib) return;
  const auto intern = reinterpret_cast<XInternAtomFn>(SDL_LoadFunction(xlib, "XInternAtom"));
  const auto change =
      reinterpret_cast<XChangePropertyFn>(SDL_LoadFunction(xlib, "XChangeProperty"));
  if (intern && change) {
    std::vector<unsigned long> items;
    for (const int size : kX11IconSizes) {
      items.insert(items.end(),
                   {static_cast<unsigned long>(size), static_cast<unsigned long>(size)});
      for (const std::uint32_t pixel : argb_icon(size)) items.push_back(pixel);
    }
    Display* display = info.info.x11.display;
    change(display, info.info.x11.window, intern(display, "_NET_WM_ICON", False),
           intern(display, "CARDINAL", False), 32, PropModeReplace,
           reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
  }
  SDL_UnloadObject(xlib);
}

#endif

}  // namespace

void set_window_icon(SDL_Window* window) {
  std::vector<std::uint32_t> argb = argb_icon(kSdlIconSize);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      argb.data(), kSdlIconSize, kSdlIconSize, 32, kSdlIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
#if defined(SDL_VIDEO_DRIVER_X11)
  set_x11_icons(window);
#endif
}

}  // namespace spredix
