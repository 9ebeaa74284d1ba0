// SPDX-License-Identifier: MIT
// What the picture rule costs a frame on the CPU, as the window pays it for
// "fit" at a broken factor: the 640x480 picture (a help page) scaled to
// the size "fit" gives on the common screens. The scaler is made once for
// a size, as the window keeps it; the palette expansion into 32-bit
// pixels, which every present with a new picture does, is measured beside.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/picture_scale.h"
#include "platform/common/pixels.h"
#include "platform/common/scaled_picture.h"
#include "services/screen.h"

namespace spredix {
namespace {

Screen help_page() {
  Screen screen;
  screen.open();
  for (int row = 1; row <= Screen::kRows; ++row) {
    screen.set_colour(row % 2 == 0 ? 11 : 15);
    screen.move_cursor(row, 1);
    screen.print("RANDOM fill of a space. (1/3) -> Key... Is a random distribution homogeneous?",
                 false);
  }
  return screen;
}

std::vector<std::uint32_t> expanded(const Screen& screen) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight);
  expand_pixels(screen.pixels(), pixels.size(), pack_palette(Screen::palette(), PixelOrder::kArgb),
                pixels.data());
  return pixels;
}

// Arguments: the space in device pixels; "fit" places the picture in it.
void BM_ScaleFit(benchmark::State& state) {
  const PicturePlace place = place_picture(static_cast<int>(state.range(0)),
                                           static_cast<int>(state.range(1)), ScaleMode::kFit);
  const std::vector<std::uint32_t> source = expanded(help_page());
  const PictureScaler scaler(Screen::kWidth, Screen::kHeight, place.width, place.height);
  std::vector<std::uint32_t> target(static_cast<std::size_t>(place.width) * place.height);
  for (auto _ : state) {
    scaler.scale(source.data(), target.data(), place.width * 4);
    benchmark::DoNotOptimize(target.data());
  }
  state.counters["width"] = place.width;
  state.counters["height"] = place.height;
}
BENCHMARK(BM_ScaleFit)
    ->Args({1366, 768})   // laptop, full screen: 1024x768
    ->Args({1024, 768})   // projector: 1024x768
    ->Args({1920, 1080})  // full HD: 1440x1080
    ->Args({1280, 1024})  // a whole factor through the scaler: 1280x960
    ->Args({2048, 1536})  // a 2x tablet's 1024x768: 2048x1536
    ->Args({600, 450})    // below 1x
    ->Unit(benchmark::kMillisecond);

// A present during the tosses of choice 1 at 1366x768, full screen: a new
// box and the toss counter changed since the last; the palette expansion,
// the search for the rows that changed and their scaling.
void BM_ScaledPictureToss(benchmark::State& state) {
  Screen screen = help_page();
  screen.set_world_window(0, 0, 201, 157.5);
  ScaledPicture picture(PixelOrder::kArgb);
  picture.resize(1024, 768);
  picture.update(screen, std::nullopt);
  int toss = 0;
  for (auto _ : state) {
    ++toss;
    const double x = (toss * 37) % 200, y = (toss * 53) % 150;
    screen.set_colour(15);
    screen.fill_box(x, y, x + 1, y + 1);
    screen.move_cursor(1, 1);
    screen.print(std::to_string(toss), false);
    benchmark::DoNotOptimize(picture.update(screen, std::nullopt));
  }
}
BENCHMARK(BM_ScaledPictureToss)->Unit(benchmark::kMicrosecond);

void BM_ExpandPalette(benchmark::State& state) {
  const Screen screen = help_page();
  const PixelPalette palette = pack_palette(Screen::palette(), PixelOrder::kArgb);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight);
  for (auto _ : state) {
    expand_pixels(screen.pixels(), pixels.size(), palette, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_ExpandPalette)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace spredix
