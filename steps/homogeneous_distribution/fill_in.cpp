// SPDX-License-Identifier: MIT
#include "steps/homogeneous_distribution/fill_in.h"

#include "steps/common_steps.h"
#include "steps/homogeneous_distribution/blocking.h"
#include "steps/homogeneous_distribution/fill_statistics.h"
#include "steps/homogeneous_distribution/loops.h"
#include "steps/homogeneous_distribution/status_line.h"
#include "texts/texts.h"

namespace spredix {

namespace {

void announce_filling(Services& io) {
  io.move_cursor(kStatusRow, kCounterColumn);
  io.set_colour(colour::kCyan);
  io.print_text(texts().filling_announcement, true);
  io.set_colour(colour::kBrightWhite);
  io.play_tune(tunes::kNotice);
}

// Draws each filled-in position in cyan, with the counts in the status
// line.
class FillingView : public ServicesView {
 public:
  using ServicesView::ServicesView;

  void on_fill(const HomogeneousRun& run) {
    io_.play_tune(tunes::kNotice);
    show_occupations(io_, run.occupations);
    io_.move_cursor(kStatusRow, kCounterColumn);
    io_.set_colour(colour::kCyan);
    io_.print_using(texts().filling_counter, {run.filled_in}, true);
    fill_cell(io_, run.x, run.y);
    io_.set_colour(colour::kBrightWhite);
  }
};

// Leaves light cyan set for the title of the statistics page.
void wait_over_field(Services& io) {
  io.move_cursor(kStatusRow, kCounterColumn);
  io.set_colour(colour::kLightCyan);
  io.print_text(texts().field_key_prompt, true);
  wait_for_any_key(io, tunes::kPictureFinished);
}

}  // namespace

void fill_in_phase(Program& program, HomogeneousRun& run) {
  SPREDIX_PROCEDURE(program.io);
  Services& io = program.io;
  announce_filling(io);
  run.filled_in = 0;
  FillingView view(io);
  ScanBlocking blocking;
  fill_fillable_positions(view, blocking, program.values, run);
  wait_over_field(io);
  show_fill_statistics(program, run);
}

}  // namespace spredix
