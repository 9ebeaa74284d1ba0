// SPDX-License-Identifier: MIT
// The loops of choice 1, for the procedures and for a batch run alike: the
// tables of one run, the tosses and the histogram of the counts. The View
// (see steps/silent_view.h) gives the poll, the random values and on_toss.
#pragma once

#include "steps/parameters.h"
#include "steps/program_values.h"
#include "steps/random_distribution/arithmetic.h"

namespace spredix {

// Takes N x D into the program values: the tosses, and when they were
// capped the lowered density.
inline TossPlan apply_toss_plan(ProgramValues& v, Int16 positions) {
  const TossPlan plan = plan_tosses(positions, v.D);
  v.tosses = plan.tosses;
  if (plan.capped) v.D = plan.density;
  return plan;
}

// A new, zeroed count for each position and histogram of the counts.
inline void create_selection_tables(ProgramValues& v, Int16 positions) {
  v.selection_count = Array<Int16>::create(0, positions.get() - 1);
  v.selection_histogram = Array<Int16>::create(0, kHistogramLastBin);
}

// Each toss takes x, then y, shows itself, then counts.
template <class View>
void toss_all(View& view, ProgramValues& v) {
  const Int16 tosses = toss_count(v.tosses);
  for (Int16 i = 1; i <= tosses; ++i) {
    view.poll();
    const Int16 x = toss_position(view.random(), v.Nx);
    const Int16 y = toss_position(view.random(), v.Ny);
    view.on_toss(i, x, y);
    ++v.selection_count[v.Nx * y + x];
  }
}

// A count above the histogram's last bin is a subscript error in the
// checked build.
template <class View>
void count_selections(View& view, ProgramValues& v, Int16 positions) {
  for (Int16 p = 0; p < positions; ++p) {
    view.poll();
    ++v.selection_histogram[v.selection_count[p]];
  }
}

}  // namespace spredix
