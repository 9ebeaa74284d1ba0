// SPDX-License-Identifier: MIT
// Choice 2: whole runs up to the statistics page (tunes take no time on the
// headless platform), and the blocking scan on its own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "steps/homogeneous_distribution/arithmetic.h"
#include "steps/homogeneous_distribution/blocking.h"
#include "steps/homogeneous_distribution/homogeneous_distribution.h"
#include "formats/key_script.h"
#include "platform/headless/headless_platform.h"
#include "services/services.h"

namespace spredix {
namespace {

// One run of choice 2, from the sizing to the wait on the statistics page.
void BM_HomogeneousRun(benchmark::State& state) {
  const int nx = static_cast<int>(state.range(0));
  const int ny = static_cast<int>(state.range(1));
  const int distance = static_cast<int>(state.range(2));
  for (auto _ : state) {
    HeadlessPlatform platform;
    ServicesOptions so;
    so.headless = true;
    so.script = parse_key_script("x").items;  // dismisses the picture
    so.seed = 7;
    Services io(platform, std::move(so));
    io.open_graphics_screen();
    io.seed_random_from_clock();
    Program program{io, {}};
    program.values.Nx = nx;
    program.values.Ny = ny;
    program.values.min_distance = distance;
    try {
      run_homogeneous_distribution(program);
    } catch (const ProgramEnd&) {
      // The key script ran out on the statistics page.
    }
    benchmark::DoNotOptimize(program.values.occupation_x.data());
  }
}
BENCHMARK(BM_HomogeneousRun)
    ->Args({65, 40, 3})
    ->Args({200, 150, 3})
    ->Args({200, 150, 2})
    ->Args({200, 150, 1})
    ->Unit(benchmark::kMillisecond);

struct Occupations {
  std::vector<Int16> xs, ys;
  // `count` occupations in 1..200 x 1..150, none within distance 3 of (100, 75).
  explicit Occupations(std::size_t count) {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> x(1, 200), y(1, 150);
    while (xs.size() < count) {
      const int px = x(rng), py = y(rng);
      if (std::abs(px - 100) < 3 && std::abs(py - 75) < 3) continue;
      xs.push_back(Int16(px));
      ys.push_back(Int16(py));
    }
  }
};

bool plain_scan(const Int16* xs, const Int16* ys, std::size_t count, int x, int y, int distance) {
  for (std::size_t j = 0; j < count; ++j) {
    if (std::abs(x - xs[j].get()) < distance && std::abs(y - ys[j].get()) < distance) return true;
  }
  return false;
}

// A position that nothing blocks: the whole scan, as for every accepted toss.
void BM_BlockedScan30000(benchmark::State& state) {
  const Occupations o(30000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(blocked_by_any(o.xs.data(), o.ys.data(), o.xs.size(), 100, 75, 3));
  }
  state.SetItemsProcessed(static_cast<long>(state.iterations()) * 30000);
}
BENCHMARK(BM_BlockedScan30000);

void BM_PlainScan30000(benchmark::State& state) {
  const Occupations o(30000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(plain_scan(o.xs.data(), o.ys.data(), o.xs.size(), 100, 75, 3));
  }
  state.SetItemsProcessed(static_cast<long>(state.iterations()) * 30000);
}
BENCHMARK(BM_PlainScan30000);

}  // namespace
}  // namespace spredix
