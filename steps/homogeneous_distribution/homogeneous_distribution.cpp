// SPDX-License-Identifier: MIT
#include "steps/homogeneous_distribution/homogeneous_distribution.h"

#include "steps/common_steps.h"
#include "steps/homogeneous_distribution/blocking.h"
#include "steps/homogeneous_distribution/fill_in.h"
#include "steps/homogeneous_distribution/loops.h"
#include "steps/homogeneous_distribution/status_line.h"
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
class HomogeneousDistributionView : public ServicesView {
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

void run_homogeneous_distribution(Program& program) {
  SPREDIX_PROCEDURE(program.io);
  Services& io = program.io;
  ProgramValues& v = program.values;

  size_run(v);
  show_field(io, v);
  HomogeneousRun run;
  show_status_line(io, v);

  HomogeneousDistributionView view(io);
  ScanBlocking blocking;
  if (toss_for_occupations(view, blocking, v, run)) {
    io.print_text(texts().stop, true);
    io.end_program();
  }
  fill_in_phase(program, run);
}

}  // namespace spredix
