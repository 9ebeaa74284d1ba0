// SPDX-License-Identifier: MIT
#include "platform/window/window_icon.h"

#include "platform/window/sdl_library.h"

#include <array>
#include <cstdint>
#include <vector>

#include "formats/icon.h"
#include "formats/palette.h"
#include "platform/common/pixels.h"
#include "platform/window/x11_window.h"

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

// Every size, for _NET_WM_ICON.
std::vector<unsigned long> x11_icon_items() {
  std::vector<unsigned long> items;
  for (const int size : kX11IconSizes) {
    items.insert(items.end(), {static_cast<unsigned long>(size), static_cast<unsigned long>(size)});
    for (const std::uint32_t pixel : argb_icon(size)) items.push_back(pixel);
  }
  return items;
}

}  // namespace

void set_window_icon(SDL_Window* window) {
  std::vector<std::uint32_t> argb = argb_icon(kSdlIconSize);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      argb.data(), kSdlIconSize, kSdlIconSize, 32, kSdlIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
  set_x11_icons(window, x11_icon_items());
}

}  // namespace spredix
