// SPDX-License-Identifier: MIT
#include "steps/experiment_run.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "steps/silent_view.h"
#include "steps/program_values.h"
#include "steps/random_distribution/loops.h"
#include "steps/homogeneous_distribution/blocking.h"
#include "steps/homogeneous_distribution/loops.h"

namespace spredix {

namespace {

// One grid per thread, from run to run: no new memory for each.
thread_local OccupationGrid grid;

// share(c, Nx, Ny) for every count c of positions from 0 to N (none for
// a field whose N wraps), made once per field and thread: a run of a tiny
// field takes its shares from it.
std::span<const float> share_table(Int16 nx, Int16 ny, Int16 positions) {
  thread_local std::vector<float> table;
  thread_local Int16 table_nx = 0, table_ny = 0;
  if (nx != table_nx || ny != table_ny || table.empty()) {
    table.resize(static_cast<std::size_t>(std::max(0, int{positions.get()})) + 1);
    for (std::size_t c = 0; c < table.size(); ++c) {
      table[c] = share(Int16::unchecked(static_cast<int>(c)), nx, ny);
    }
    table_nx = nx;
    table_ny = ny;
  }
  return table;
}

// Choice 1's field: position p = Nx y + x selected selection_count[p] times.
ScaleCounts selection_scales(const ProgramValues& v) {
  const int nx = v.Nx.get(), ny = v.Ny.get();
  grid.start(nx, ny);
  const Int16* counts = v.selection_count.data();
  grid.add_field([counts](int p) { return int{counts[p].get()}; });
  return grid.count();
}

// Choice 1's field from its tosses, at the positions Nx y + x listed.
void tossed_scales(const ProgramValues& v, std::span<const std::uint8_t> tossed, ScaleCounts& out) {
  grid.start(v.Nx.get(), v.Ny.get());
  grid.add_each(tossed);
  grid.count(out);
}

// Choice 2's field: the occupations 1 to `occupations`, from (1, 1).
ScaleCounts occupation_scales(const ProgramValues& v, Int16 occupations) {
  grid.start(v.Nx.get(), v.Ny.get());
  // Subscripts 1 to `occupations`, all made by the run.
  const Int16* xs = v.occupation_x.data();
  const Int16* ys = v.occupation_y.data();
  for (int k = 0; k < occupations.get(); ++k) grid.add(xs[k].get() - 1, ys[k].get() - 1);
  return grid.count();
}

// Choice 2 at distance 1 blocks only the occupied positions, so the
// filling-in leaves none free: the field ends full whatever the tosses, and
// its counts need no record of where each occupation went.
bool fills_every_position(Int16 min_distance) { return min_distance == Int16(1); }

// The same for every run of a field: counted once per field and thread.
ScaleCounts full_field_scales(const ProgramValues& v) {
  thread_local ScaleCounts counts;
  thread_local int counted_nx = 0, counted_ny = 0;
  const int nx = v.Nx.get(), ny = v.Ny.get();
  if (nx != counted_nx || ny != counted_ny) {
    grid.start(nx, ny);
    grid.add_field([](int /*p*/) { return 1; });
    counts = grid.count();
    counted_nx = nx;
    counted_ny = ny;
  }
  return counts;
}

void run_random_distribution_silently(SilentView& view, ProgramValues& v,
                                      ExperimentOutcome& outcome, bool scales) {
  OccupancyOutcome& out = outcome.occupancy;
  const Int16 positions = v.Nx * v.Ny;
  const TossPlan plan = apply_toss_plan(v, positions);
  out.positions = positions.get();
  out.tosses = static_cast<float>(positions.get()) * v.D;  // as the page title forms it
  out.density = v.D;
  out.capped = plan.capped;
  out.tosses_made = toss_count(v.tosses).get();

  create_selection_tables(v, positions);
  // Few tosses on a field the grid counts from bits are listed and handed
  // to it: it need not read every position.
  const bool few = few_tosses(out.tosses_made, positions.get());
  const bool one_by_one = few && scales && BitField::fits(v.Nx.get(), v.Ny.get());
  // At most a quarter of the positions (few_tosses), of at most
  // BitField::kMostPositions.
  std::array<std::uint8_t, BitField::kMostPositions> tossed;
  int tossed_count = 0;
  if (one_by_one) {
    const int nx = v.Nx.get();
    toss_and_count_few(view, v, positions, [&](int x, int y) {
      tossed[static_cast<std::size_t>(tossed_count++)] = static_cast<std::uint8_t>(y * nx + x);
    });
  } else if (few) {
    toss_and_count_few(view, v, positions);
  } else {
    toss_all(view, v);
    count_selections(view, v, positions);
  }

  const std::span<const float> shares = share_table(v.Nx, v.Ny, positions);
  const auto share_of = [&](Int16 in_bins) {
    const auto c = static_cast<std::size_t>(in_bins.get());  // a negative one past the table
    return c < shares.size() ? shares[c] : share(in_bins, v.Nx, v.Ny);
  };
  // The histogram has the bins 0 to kHistogramLastBin, past the ones shown.
  static_assert(kLastShownCount <= kHistogramLastBin);
  Int16 shown = 0;
  for (int k = 0; k <= kLastShownCount; ++k) {
    const Int16 in_bin = v.selection_histogram.unchecked(k);
    out.share[static_cast<std::size_t>(k)] = share_of(in_bin);
    shown += in_bin;
  }
  out.share_above_shown = share_of(positions - shown);
  if (one_by_one) {
    tossed_scales(v, std::span(tossed.data(), static_cast<std::size_t>(tossed_count)),
                  outcome.scales.emplace());
  } else if (scales) {
    outcome.scales = selection_scales(v);
  }
}

template <class View>
void run_homogeneous_distribution_silently(View& view, ProgramValues& v, ExperimentOutcome& outcome,
                                           bool scales) {
  FillOutcome& out = outcome.fill;
  out.positions = (v.Nx * v.Ny).get();
  out.min_distance = v.min_distance.get();
  HomogeneousRun run;
  fill_without_screen<MapBlocking>(view, v, run);
  out.max_occupancy = v.max_occupancy.get();
  out.by_tossing = run.occupations_by_tossing.get();
  out.by_filling_in = (run.occupations - run.occupations_by_tossing).get();
  out.total = run.occupations.get();
  out.equivalent_distance = equivalent_distance(v.Nx * v.Ny, run.occupations_by_tossing);
  out.tosses_made = view.draws() / 2;  // the filling-in phase draws nothing
  if (scales) outcome.scales = occupation_scales(v, run.occupations);
}

}  // namespace

ExperimentOutcome run_experiment(const ExperimentParameters& parameters, std::uint32_t seed) {
  ExperimentOutcome outcome;
  outcome.seed = seed;
  SilentView view(seed);
  // One set of values per thread, its tables renewed by every run: a batch
  // of small runs allocates nothing a run.
  thread_local ProgramValues v;
  try {
    v.Nx = parameters.nx;
    v.Ny = parameters.ny;
    if (parameters.choice == 1) {
      v.D = parameters.density;
      run_random_distribution_silently(view, v, outcome, parameters.scales);
    } else {
      v.min_distance = parameters.min_distance;
      if (parameters.scales && !fills_every_position(v.min_distance)) {
        // The figures across scales read the occupations from the arrays.
        ArrayKeepingSilentView keeping(seed);
        run_homogeneous_distribution_silently(keeping, v, outcome, true);
      } else {
        run_homogeneous_distribution_silently(view, v, outcome, false);
        if (parameters.scales) outcome.scales = full_field_scales(v);
      }
    }
  } catch (const RuntimeError& error) {
    outcome.error = error.kind;
  }
  return outcome;
}

}  // namespace spredix
