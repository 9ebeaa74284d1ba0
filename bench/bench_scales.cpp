// SPDX-License-Identifier: MIT
// The cost of --scales: whole batches with and without the figures across
// scales (goal: at most twice the time at 200 x 150, choice 2, distance 1),
// and the counting of one full field alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <sstream>

#include "app/batch/batch_run.h"
#include "steps/experiment_run.h"
#include "steps/scale_counts.h"
#include "texts/texts.h"

namespace spredix {
namespace {

// One batch of state.range(0) runs on one thread: the runs, the sums and
// the summary, as the program makes them.
void batch_of(benchmark::State& state, const ExperimentParameters& parameters) {
  static std::atomic<bool> never{false};
  const auto runs = static_cast<std::uint32_t>(state.range(0));
  std::uint32_t seed = 0;
  for (auto _ : state) {
    BatchSettings settings{.parameters = parameters, .runs = runs, .first_seed = seed, .jobs = 1};
    settings.scales_tables = parameters.scales;
    std::ostringstream out, err;
    benchmark::DoNotOptimize(
        run_batch(settings, run_experiment, kEnglishTexts, {out, err, "bench"}, never));
    seed += runs;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BatchChoice2Distance1(benchmark::State& state) {
  batch_of(state,
           {.choice = 2, .nx = 200, .ny = 150, .min_distance = 1, .scales = state.range(1) != 0});
}
BENCHMARK(BM_BatchChoice2Distance1)
    ->ArgsProduct({{50}, {0, 1}})
    ->ArgNames({"runs", "scales"})
    ->Unit(benchmark::kMillisecond);

void BM_BatchChoice2Distance3(benchmark::State& state) {
  batch_of(state,
           {.choice = 2, .nx = 200, .ny = 150, .min_distance = 3, .scales = state.range(1) != 0});
}
BENCHMARK(BM_BatchChoice2Distance3)
    ->ArgsProduct({{50}, {0, 1}})
    ->ArgNames({"runs", "scales"})
    ->Unit(benchmark::kMillisecond);

void BM_BatchChoice1Largest(benchmark::State& state) {
  batch_of(state, {.choice = 1, .nx = 200, .ny = 150, .density = 1, .scales = state.range(1) != 0});
}
BENCHMARK(BM_BatchChoice1Largest)
    ->ArgsProduct({{50}, {0, 1}})
    ->ArgNames({"runs", "scales"})
    ->Unit(benchmark::kMillisecond);

void BM_BatchChoice1Defaults(benchmark::State& state) {
  batch_of(state, {.choice = 1, .scales = state.range(1) != 0});
}
BENCHMARK(BM_BatchChoice1Defaults)
    ->ArgsProduct({{1000}, {0, 1}})
    ->ArgNames({"runs", "scales"})
    ->Unit(benchmark::kMillisecond);

// The counting alone, on the full field that distance 1 leaves.
void BM_CountScalesFullField(benchmark::State& state) {
  OccupationGrid grid(200, 150);
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) grid.add(x, y);
  }
  for (auto _ : state) benchmark::DoNotOptimize(grid.count());
}
BENCHMARK(BM_CountScalesFullField)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace spredix
