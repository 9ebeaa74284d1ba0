// SPDX-License-Identifier: MIT
// Batch runs without a screen: run_experiment for choice 1 at its defaults
// and for choice 2 on the largest field at distance 1 (the blocking map),
// with the ordered scan beside it for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "steps/experiment_run.h"
#include "steps/silent_view.h"
#include "steps/homogeneous_distribution/blocking.h"
#include "steps/homogeneous_distribution/loops.h"

namespace spredix {
namespace {

// Goal: under 100 us a run (10,000 runs in a second on one core).
void BM_ExperimentChoice1Defaults(benchmark::State& state) {
  const ExperimentParameters parameters{.choice = 1, .nx = 65, .ny = 40, .density = 0.25f};
  std::uint32_t seed = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(run_experiment(parameters, seed++));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExperimentChoice1Defaults)->Unit(benchmark::kMicrosecond);

// Goal: under 2 ms a run (1,000 runs in two seconds on one core).
void BM_ExperimentChoice2Largest(benchmark::State& state) {
  const ExperimentParameters parameters{.choice = 2, .nx = 200, .ny = 150, .min_distance = 1};
  std::uint32_t seed = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(run_experiment(parameters, seed++));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExperimentChoice2Largest)->Unit(benchmark::kMillisecond);

// The same runs with either blocking test.
template <class Blocking>
void BM_SilentChoice2(benchmark::State& state) {
  std::uint32_t seed = 0;
  for (auto _ : state) {
    ProgramValues v;
    v.Nx = static_cast<int>(state.range(0));
    v.Ny = static_cast<int>(state.range(1));
    v.min_distance = static_cast<int>(state.range(2));
    SilentView view(seed++);
    HomogeneousRun run;
    fill_without_screen<Blocking>(view, v, run);
    benchmark::DoNotOptimize(run.occupations);
  }
}
BENCHMARK(BM_SilentChoice2<MapBlocking>)
    ->Args({200, 150, 1})
    ->Args({200, 150, 3})
    ->Args({65, 40, 3})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilentChoice2<ScanBlocking>)
    ->Args({200, 150, 1})
    ->Args({200, 150, 3})
    ->Args({65, 40, 3})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace spredix
