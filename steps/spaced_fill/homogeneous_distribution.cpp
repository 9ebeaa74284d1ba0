// SPDX-License-Identifier: MIT
#include "steps/spaced_fill/homogeneous_distribution.h"

#include <algorithm>

#include "steps/common_steps.h"
#include "steps/loop_views.h"
#include "steps/spaced_fill/blocking.h"
#include "steps/spaced_fill/fill_in.h"
#include "steps/spaced_fill/homogeneous_arithmetic.h"
#include "steps/spaced_fill/spaced_fill_loops.h"
#include "steps/spaced_fill/status_line.h"
#include "texts/texts.h"

namespace spredix {

namespace {

// The field from (1, 1) to (Nx + 1, Ny + 1), with the top twenty-first of
// the screen left free for the status line.
void show_field(Services& io, const ProgramValues& v) {
  io.clear_screen();
  const Int16 right = v.Nx + Int16(1);
  io.set_world_window(1.0f, 1.0f, static_cast<float>(right.get()),
                      1.05f * static_cast<float>(v.Ny.get()) + 1.0f);
}

void show_status_line(Services& io, const ProgramValues& v) {
  io.move_cursor(kStatusRow, 1);
  io.set_colour(colour::kYellow);
  io.print_using(texts().status_template, {v.Nx * v.Ny, v.min_distance, v.max_occupancy, Int16(0)},
                 true);
}

// Shows the vain tosses in a row and each accepted toss; a key typed
// meanwhile stops the run at the next accepted toss.
class TossingView : public ServicesView {
 public:
  using ServicesView::ServicesView;

  void on_vain(Int16 vain_tosses) {
    io_.move_cursor(kStatusRow, kCounterColumn);
    io_.set_colour(colour::kCyan);
    io_.print_using(texts().vain_toss_counter, {vain_tosses}, true);
    io_.set_colour(colour::kBrightWhite);
  }

  bool on_accept(const HomogeneousRun& run) {
    show_occupations(io_, run.k);
    io_.set_colour(colour::kBrightWhite);
    fill_cell(io_, run.x, run.y);
    return !io_.read_key().empty();
  }
};

}  // namespace

// The arrays run from subscript 1; 1 to k is checked once for the scan.
bool is_blocked(const ProgramValues& values, Int16 x, Int16 y, Int16 k) {
  const Array<Int16>& xs = values.occupation_x;
  const Array<Int16>& ys = values.occupation_y;
  int count = k.get();
  const int stored = std::min(xs.size(), ys.size());
  if (count > stored) {
    if constexpr (kChecked) throw RuntimeError(ErrorKind::SubscriptOutOfRange);
    count = stored;
  }
  if (count <= 0) return false;
  return blocked_by_any(xs.data(), ys.data(), static_cast<std::size_t>(count), x.get(), y.get(),
                        values.min_distance.get());
}

void run_homogeneous_distribution(Program& program) {
  SPREDIX_PROCEDURE(program.io);
  Services& io = program.io;
  ProgramValues& v = program.values;

  size_run(v);
  show_field(io, v);
  HomogeneousRun run;
  show_status_line(io, v);

  TossingView view(io);
  ScanBlocking blocking;
  if (toss_for_occupations(view, blocking, v, run)) {
    io.print_text(texts().stop, true);
    io.end_program();
  }
  fill_in_phase(program, run);
}

}  // namespace spredix
