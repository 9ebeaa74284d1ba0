// SPDX-License-Identifier: MIT
// What the window costs while the program draws: 32000 boxes with their
// toss counter, as menu choice 1 draws them, in the window and headless.
// The window benchmark needs a display: run it under xvfb-run, e.g.
//   xvfb-run -a -s "-screen 0 1366x768x24" ./spredix_bench --benchmark_filter=Boxes
#ifdef SPREDIX_HAVE_WINDOW

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "platform/headless/headless_platform.h"
#include "platform/window/window_platform.h"
#include "platform/window/window_stats.h"
#include "services/services.h"

namespace spredix {
namespace {

constexpr int kBoxes = 32000;
constexpr int kColumns = 200, kRows = 150;

void draw_boxes(Services& io) {
  io.set_world_window(0, 0, kColumns + 1, 1.05f * kRows);
  io.clear_screen();
  for (int i = 1; i <= kBoxes; ++i) {
    io.poll();
    const float x = std::floor(io.random_unit() * kColumns);
    const float y = std::floor(io.random_unit() * kRows);
    io.set_colour(14);
    io.move_cursor(1, 1);
    io.print_number(Int16(i), true);
    io.set_colour(15);
    io.fill_box(x, y, x + 1, y + 1);
  }
}

// Argument: 0 "whole", 1 "fit" (on a 1366x768 screen: 640x480 as it is,
// and 1024x768 scaled by the picture rule).
void BM_Boxes32000Window(benchmark::State& state) {
  const ScaleMode mode = state.range(0) == 0 ? ScaleMode::kWhole : ScaleMode::kFit;
  PlatformOpening opening = make_window_platform("bench_window", "bench_window", mode);
  if (!opening.platform) {
    state.SkipWithError(opening.error.c_str());
    return;
  }
  const std::unique_ptr<Platform> platform = std::move(opening.platform);
  Services io(*platform, ServicesOptions{});
  io.open_graphics_screen();
  const WindowStats before = *window_stats(*platform);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) draw_boxes(io);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const WindowStats after = *window_stats(*platform);
  const auto frames = static_cast<double>(after.frames - before.frames);
  const double present = after.present_seconds - before.present_seconds;
  const auto runs = static_cast<double>(state.iterations());
  state.counters["frames_per_second"] = frames / elapsed.count();
  state.counters["present_seconds"] = present / runs;
  state.counters["present_share"] = present / elapsed.count();
  state.counters["refresh_hz"] = after.refresh_hz;
}
BENCHMARK(BM_Boxes32000Window)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Boxes32000Headless(benchmark::State& state) {
  HeadlessPlatform platform;
  Services io(platform, ServicesOptions{});
  io.open_graphics_screen();
  for (auto _ : state) draw_boxes(io);
}
BENCHMARK(BM_Boxes32000Headless)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace spredix

#endif  // SPREDIX_HAVE_WINDOW
