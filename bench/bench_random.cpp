// SPDX-License-Identifier: MIT
// Menu choice 1 at its largest: 32000 tosses on a 200 x 150 field, the
// whole run and its drawing alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <utility>
#include <vector>

#include "steps/program.h"
#include "steps/random_distribution/arithmetic.h"
#include "steps/random_distribution/random_distribution.h"
#include "formats/key_script.h"
#include "platform/headless/headless_platform.h"
#include "services/services.h"

namespace spredix {
namespace {

constexpr int kTosses = 32000;

double peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss);
}

// From the density answer to the dismissed statistics page: the cap and its
// 2 s pause (virtual), the tosses, the histogram and the page. The keys end
// the picture's and the page's waits.
void BM_Choice1CappedRun(benchmark::State& state) {
  const std::vector<ScriptItem> keys = parse_key_script("<wait 10>a<wait 10>b").items;
  for (auto _ : state) {
    HeadlessPlatform platform;
    ServicesOptions so;
    so.headless = true;
    so.script = keys;
    so.seed = 1;
    Services io(platform, std::move(so));
    io.open_graphics_screen();
    io.seed_random_from_clock();
    Program program{io, {}};
    program.values.Nx = Int16(200);
    program.values.Ny = Int16(150);
    program.values.D = 10.0f;
    run_random_distribution(program);
    benchmark::DoNotOptimize(program.values.selection_histogram[0]);
  }
  state.SetItemsProcessed(state.iterations() * kTosses);
  state.counters["peak_rss_KiB"] = peak_rss_kib();
}
BENCHMARK(BM_Choice1CappedRun)->Unit(benchmark::kMillisecond);

// The toss loop's screen work alone: the counter and one box per toss.
void BM_Draw32000Tosses(benchmark::State& state) {
  HeadlessPlatform platform;
  Services io(platform, ServicesOptions{});
  io.open_graphics_screen();
  io.set_world_window(0, 0, 201, 1.05f * 150);
  RandomSource random;
  random.seed(1);
  std::vector<std::pair<float, float>> corners;
  for (int i = 0; i < kTosses; ++i) {
    const Int16 x = toss_position(random.next_steps(), Int16(200));
    const Int16 y = toss_position(random.next_steps(), Int16(150));
    corners.emplace_back(static_cast<float>(x.get()), static_cast<float>(y.get()));
  }
  for (auto _ : state) {
    Int16 i = 0;
    for (const auto& [x, y] : corners) {
      ++i;
      io.set_colour(14);
      io.move_cursor(1, 1);
      io.print_number(i, true);
      io.set_colour(15);
      io.fill_box(x, y, x + 1, y + 1);
    }
  }
  state.SetItemsProcessed(state.iterations() * kTosses);
}
BENCHMARK(BM_Draw32000Tosses)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace spredix
