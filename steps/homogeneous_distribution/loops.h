// SPDX-License-Identifier: MIT
// The loops of choice 2, for the procedures and for a batch run alike: the
// sizing of a run, the tossing phase and the filling-in phase. The View
// (see steps/silent_view.h) gives the poll, the random values and the hooks
// on_vain, on_accept and on_fill; the Blocking (steps/homogeneous_distribution/blocking.h)
// tells whether a position is blocked.
#pragma once

#include "steps/parameters.h"
#include "steps/program_values.h"
#include "steps/homogeneous_distribution/arithmetic.h"
#include "steps/homogeneous_distribution/run_state.h"

namespace spredix {

// The occupations allowed, and the arrays for them from subscript 1.
inline void size_run(ProgramValues& v) {
  v.max_along_x = max_along(v.Nx, v.min_distance);
  v.max_along_y = max_along(v.Ny, v.min_distance);
  v.max_occupancy = v.max_along_y * v.max_along_x;
  v.occupation_x = Array<Int16>::create(1, v.max_occupancy.get());
  v.occupation_y = Array<Int16>::create(1, v.max_occupancy.get());
}

// Tosses for occupation run.k until a toss is accepted (true) or more than
// kMostVainTosses tosses in a row were vain (false).
template <class View, class Blocking>
bool toss_until_accepted(View& view, const Blocking& blocking, const ProgramValues& v,
                         HomogeneousRun& run) {
  for (;;) {
    view.poll();
    run.x = toss_coordinate(view.random(), v.Nx);
    run.y = toss_coordinate(view.random(), v.Ny);
    if (run.k == Int16(1) || !blocking.blocked(v, run.x, run.y, run.k - Int16(1))) return true;
    ++run.vain_tosses;
    if (run.vain_tosses > Int16(kMostVainTosses)) return false;
    view.on_vain(run.vain_tosses);
  }
}

// Stores the accepted toss; true when the view was told to stop the run.
template <class View, class Blocking>
bool accept_toss(View& view, Blocking& blocking, ProgramValues& v, HomogeneousRun& run) {
  v.occupation_x[run.k] = run.x;
  v.occupation_y[run.k] = run.y;
  blocking.occupy(run.x, run.y);
  run.vain_tosses = 0;
  return view.on_accept(run);
}

// Tosses until max_occupancy is reached or too many tosses in a row were
// vain, and leaves the counts for the filling-in phase. True when the view
// stopped the run at an accepted toss.
template <class View, class Blocking>
bool toss_for_occupations(View& view, Blocking& blocking, ProgramValues& v, HomogeneousRun& run) {
  const Int16 last = v.max_occupancy;
  for (run.k = 1; run.k <= last; ++run.k) {
    if (!toss_until_accepted(view, blocking, v, run)) break;
    if (accept_toss(view, blocking, v, run)) return true;
  }
  run.vain_tosses = 0;
  run.occupations = run.k - Int16(1);
  run.occupations_by_tossing = run.occupations;
  return false;
}

// Stores the scanned position behind the occupations made so far.
template <class View, class Blocking>
void fill_position(View& view, Blocking& blocking, ProgramValues& v, HomogeneousRun& run) {
  v.occupation_x[run.occupations] = run.x;
  v.occupation_y[run.occupations] = run.y;
  blocking.occupy(run.x, run.y);
  ++run.filled_in;
  view.on_fill(run);
}

// Walks the field row by row from the bottom, until max_occupancy would be
// passed: that position is left unfilled.
template <class View, class Blocking>
void fill_fillable_positions(View& view, Blocking& blocking, ProgramValues& v,
                             HomogeneousRun& run) {
  for (run.y = 1; run.y <= v.Ny; ++run.y) {
    for (run.x = 1; run.x <= v.Nx; ++run.x) {
      view.poll();
      if (blocking.blocked(v, run.x, run.y, run.occupations)) continue;
      ++run.occupations;
      if (run.occupations > v.max_occupancy) {
        run.occupations = v.max_occupancy;
        return;
      }
      fill_position(view, blocking, v, run);
    }
  }
}

// A whole run with nothing shown between the phases, as a batch makes it:
// v holds Nx, Ny and min_distance; a view that never stops the run.
template <class Blocking, class View>
void fill_without_screen(View& view, ProgramValues& v, HomogeneousRun& run) {
  size_run(v);
  Blocking blocking(v);
  toss_for_occupations(view, blocking, v, run);
  run.filled_in = 0;
  fill_fillable_positions(view, blocking, v, run);
}

}  // namespace spredix
