// SPDX-License-Identifier: MIT
// One run of each batch workload that bench/compare.py times as a whole
// process: run_experiment and the run's place in the batch's sums, per run.
// This binary is the checked build; compare.py has the fast one beside it.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "app/batch/batch_statistics.h"
#include "steps/experiment_run.h"

namespace spredix {
namespace {

void BM_BatchRun(benchmark::State& state, ExperimentParameters parameters) {
  BatchTally tally(parameters);
  std::uint32_t seed = 1;
  for (auto _ : state) tally.add(run_experiment(parameters, seed++));
  benchmark::DoNotOptimize(tally.runs);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_BatchRun, choice1_65x40_d025,
                  ExperimentParameters{.choice = 1, .nx = 65, .ny = 40, .density = 0.25f})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BatchRun, choice1_200x150_d1,
                  ExperimentParameters{.choice = 1, .nx = 200, .ny = 150, .density = 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BatchRun, choice2_200x150_distance1,
                  ExperimentParameters{.choice = 2, .nx = 200, .ny = 150, .min_distance = 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BatchRun, choice2_200x150_distance3,
                  ExperimentParameters{.choice = 2, .nx = 200, .ny = 150, .min_distance = 3})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BatchRun, choice2_200x150_distance5,
                  ExperimentParameters{.choice = 2, .nx = 200, .ny = 150, .min_distance = 5})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BatchRun, choice1_10x5_d025,
                  ExperimentParameters{.choice = 1, .nx = 10, .ny = 5, .density = 0.25f})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace spredix
