// SPDX-License-Identifier: MIT
// The services on their own: a small box, a status line, a screen of text.
#include <benchmark/benchmark.h>

#include "platform/headless/headless_platform.h"
#include "services/services.h"

namespace spredix {
namespace {

// Times three drawing services on the headless platform, so no display is needed. Each benchmark
// builds its own Bench, whose constructor opens the graphics screen before the timed loop starts.
// platform must stay declared before io, which is constructed from it.
struct Bench {
  HeadlessPlatform platform;
  Services io{platform, ServicesOptions{}};
  Bench() { io.open_graphics_screen(); }
};

void BM_FillBox3x3(benchmark::State& state) {
  Bench b;
  b.io.set_world_window(0, 0, 213, 160);
  float x = 0;
  for (auto _ : state) {
    b.io.fill_box(x, 10, x + 1, 11);
    // x runs from 0 to 201 and then starts again, so the right edge reaches at most 202, inside
    // the window's 213.
    x = x > 200 ? 0 : x + 1;
  }
}
BENCHMARK(BM_FillBox3x3);

void BM_PrintUsingStatusLine(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.io.move_cursor(1, 1);
    b.io.print_using("Posns. : ##### /Dist. : ## /Max.:##### /Fill: #####",
                     {Int16(2600), Int16(3), Int16(336), Int16(120)}, true);
  }
}
BENCHMARK(BM_PrintUsingStatusLine);

void BM_FullScreenOfText(benchmark::State& state) {
  Bench b;
  const std::string line(79, 'x');
  for (auto _ : state) {
    b.io.clear_screen();
    for (int row = 0; row < 29; ++row) b.io.print_text(line, true);
  }
}
BENCHMARK(BM_FullScreenOfText);

}  // namespace
}  // namespace spredix
