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

// The occupations allowed, and the arrays for them from subscript 1
// (none for a run that keeps no arrays, see kKeepsArrays).
inline void size_run(ProgramValues& v, bool with_arrays = true) {
  v.max_along_x = max_along(v.Nx, v.min_distance);
  v.max_along_y = max_along(v.Ny, v.min_distance);
  v.max_occupancy = v.max_along_y * v.max_along_x;
  const int last = with_arrays ? v.max_occupancy.get() : 0;
  v.occupation_x.renew(1, last);
  v.occupation_y.renew(1, last);
}

// A view whose hooks do nothing, so that a loop may leave them out.
template <class View>
concept ShowsNothing = requires {
  requires View::kShowsNothing;
};

// Whether anything reads the program arrays of occupations after a run:
// the procedures' views draw from them; a silent view says.
template <class View>
constexpr bool view_reads_arrays() {
  if constexpr (requires { View::kReadsArrays; }) {
    return View::kReadsArrays;
  } else {
    return true;
  }
}

// Whether a run stores its occupations in the program arrays: always but
// where nothing reads them, neither the view nor the blocking test (a map
// of its own): a batch's runs.
template <class View, class Blocking>
inline constexpr bool kKeepsArrays = Blocking::kReadsArrays || view_reads_arrays<View>();

// Tosses for occupation run.k until a toss is accepted (true) or more than
// kMostVainTosses tosses in a row were vain (false).
template <class View, class Blocking>
bool toss_until_accepted(View& view, const Blocking& blocking, const ProgramValues& v,
                         HomogeneousRun& run) {
  // 1 <= k <= max_occupancy <= 30000 (toss_for_occupations), so k - 1 fits.
  const Int16 made = Int16::unchecked(run.k.get() - 1);
  // Held apart from the run state, which the compiler cannot tell from them.
  const Int16 nx = v.Nx, ny = v.Ny;
  for (;;) {
    view.poll();
    run.x = toss_coordinate(view.random_steps(), nx);
    run.y = toss_coordinate(view.random_steps(), ny);
    if (made == Int16(0) || !blocking.blocked(v, run.x, run.y, made)) return true;
    // At most kMostVainTosses + 1: the loop ends as soon as it passes that.
    run.vain_tosses = Int16::unchecked(run.vain_tosses.get() + 1);
    if (run.vain_tosses > Int16(kMostVainTosses)) return false;
    view.on_vain(run.vain_tosses);
  }
}

// Stores the accepted toss; true when the view was told to stop the run.
template <class View, class Blocking>
bool accept_toss(View& view, Blocking& blocking, ProgramValues& v, HomogeneousRun& run) {
  if constexpr (kKeepsArrays<View, Blocking>) {
    // 1 <= k <= max_occupancy, the arrays' subscripts.
    v.occupation_x.unchecked(run.k.get()) = run.x;
    v.occupation_y.unchecked(run.k.get()) = run.y;
  }
  blocking.occupy(run.x, run.y);
  run.vain_tosses = 0;
  return view.on_accept(run);
}

// The tossing of toss_for_occupations for a view that shows nothing and a
// map at distance 1. There a toss is vain exactly when it lands on an
// occupied position, and marking that position again changes nothing, so
// every toss marks its position and k moves on only when it was accepted:
// no branch on the outcome, which is a coin toss once the field fills up.
// k ends as the generic loop leaves it. Only for a run that keeps no
// arrays, which would need the accepted tosses stored.
template <class View, class Blocking>
void toss_at_distance_one(View& view, Blocking& blocking, const ProgramValues& v,
                          HomogeneousRun& run) {
  static_assert(!kKeepsArrays<View, Blocking>);
  const Int16 nx = v.Nx, ny = v.Ny;
  const int last = v.max_occupancy.get();
  int k = 1, vain = 0;
  while (k <= last) {
    view.poll();
    const Int16 x = toss_coordinate(view.random_steps(), nx);
    const Int16 y = toss_coordinate(view.random_steps(), ny);
    const int was = blocking.mark_position(x, y) ? 1 : 0;
    k += 1 - was;
    vain = was * (vain + 1);
    if (vain > kMostVainTosses) break;
  }
  run.k = Int16::unchecked(k);  // at most max_occupancy + 1
}

// Tosses until max_occupancy is reached or too many tosses in a row were
// vain, and leaves the counts for the filling-in phase. True when the view
// stopped the run at an accepted toss. max_occupancy is at most N <= 30000
// (each axis allows at most its extent, as the distance is at most the
// extent), so k, at most max_occupancy + 1, fits 16 bits.
template <class View, class Blocking>
bool toss_for_occupations(View& view, Blocking& blocking, ProgramValues& v, HomogeneousRun& run) {
  const auto end_tossing = [&](int k) {
    run.k = Int16::unchecked(k);
    run.vain_tosses = 0;
    run.occupations = Int16::unchecked(k - 1);
    run.occupations_by_tossing = run.occupations;
    return false;
  };
  if constexpr (ShowsNothing<View> && !kKeepsArrays<View, Blocking> &&
                requires { blocking.mark_position(run.x, run.y); }) {
    if (blocking.blocks_position_alone()) {
      toss_at_distance_one(view, blocking, v, run);
      return end_tossing(run.k.get());
    }
  }
  const int last = v.max_occupancy.get();
  int k = 1;
  for (; k <= last; ++k) {
    run.k = Int16::unchecked(k);
    if (!toss_until_accepted(view, blocking, v, run)) break;
    if (accept_toss(view, blocking, v, run)) return true;
  }
  return end_tossing(k);
}

// Stores the scanned position behind the occupations made so far.
template <class View, class Blocking>
void fill_position(View& view, Blocking& blocking, ProgramValues& v, HomogeneousRun& run) {
  if constexpr (kKeepsArrays<View, Blocking>) {
    // 1 <= occupations <= max_occupancy (fill_fillable_positions), the
    // arrays' subscripts.
    v.occupation_x.unchecked(run.occupations.get()) = run.x;
    v.occupation_y.unchecked(run.occupations.get()) = run.y;
  }
  // filled_in is at most the occupations.
  blocking.occupy(run.x, run.y);
  run.filled_in = Int16::unchecked(run.filled_in.get() + 1);
  view.on_fill(run);
}

// Fills the scanned position as the next occupation; false, with
// occupations at max_occupancy, when that would pass it. Compared before it
// is stored: one more than max_occupancy (at most 30001) is never kept.
template <class View, class Blocking>
bool fill_next(View& view, Blocking& blocking, ProgramValues& v, HomogeneousRun& run) {
  const int occupations = run.occupations.get() + 1;
  if (occupations > v.max_occupancy.get()) {
    run.occupations = v.max_occupancy;
    return false;
  }
  run.occupations = Int16::unchecked(occupations);
  fill_position(view, blocking, v, run);
  return true;
}

// Walks the field row by row from the bottom, until max_occupancy would be
// passed: that position is left unfilled. x and y run to Nx + 1 and Ny + 1,
// which fit 16 bits.
template <class View, class Blocking>
void fill_fillable_positions(View& view, Blocking& blocking, ProgramValues& v,
                             HomogeneousRun& run) {
  const int nx = v.Nx.get(), ny = v.Ny.get();
  if constexpr (ShowsNothing<View> && requires { blocking.next_free(nx, ny); }) {
    // Straight from free position to free position, the blocked ones
    // skipped a word at a time.
    for (int y = 1; y <= ny; ++y) {
      run.y = Int16::unchecked(y);
      for (int x = blocking.next_free(1, y); x <= nx; x = blocking.next_free(x + 1, y)) {
        run.x = Int16::unchecked(x);
        if (!fill_next(view, blocking, v, run)) return;
      }
    }
    run.x = Int16::unchecked(nx + 1);
    run.y = Int16::unchecked(ny + 1);
    return;
  }
  for (int y = 1; y <= ny; ++y) {
    run.y = Int16::unchecked(y);
    for (int x = 1; x <= nx; ++x) {
      run.x = Int16::unchecked(x);
      view.poll();
      if (blocking.blocked(v, run.x, run.y, run.occupations)) continue;
      if (!fill_next(view, blocking, v, run)) return;
    }
  }
  run.x = Int16::unchecked(nx + 1);
  run.y = Int16::unchecked(ny + 1);
}

// A whole run with nothing shown between the phases, as a batch makes it:
// v holds Nx, Ny and min_distance; a view that never stops the run.
template <class Blocking, class View>
void fill_without_screen(View& view, ProgramValues& v, HomogeneousRun& run) {
  size_run(v, kKeepsArrays<View, Blocking>);
  Blocking blocking(v);
  toss_for_occupations(view, blocking, v, run);
  run.filled_in = 0;
  fill_fillable_positions(view, blocking, v, run);
}

}  // namespace spredix
