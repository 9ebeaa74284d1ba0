#include "steps/spaced_fill/fill_in.h"

#include "steps/common_steps.h"
#include "steps/spaced_fill/fill_statistics.h"
#include "steps/spaced_fill/status_line.h"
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

// Stores the position behind the occupations made so far and draws it in
// cyan, with the counts in the status line.
void fill_position(Services& io, ProgramValues& v, HomogeneousRun& run) {
  v.occupation_x[run.occupations] = run.x;
  v.occupation_y[run.occupations] = run.y;
  ++run.filled_in;
  io.play_tune(tunes::kNotice);
  show_occupations(io, run.occupations);
  io.move_cursor(kStatusRow, kCounterColumn);
  io.set_colour(colour::kCyan);
  io.print_using(texts().filling_counter, {run.filled_in}, true);
  fill_cell(io, run.x, run.y);
  io.set_colour(colour::kBrightWhite);
}

// Walks the field row by row from the bottom, until max_occupancy would be
// passed: that position is left unfilled.
void fill_fillable_positions(Services& io, ProgramValues& v, HomogeneousRun& run) {
  for (run.y = 1; run.y <= v.Ny; ++run.y) {
    for (run.x = 1; run.x <= v.Nx; ++run.x) {
      io.poll();
      if (is_blocked(v, run.x, run.y, run.occupations)) continue;
      ++run.occupations;
      if (run.occupations > v.max_occupancy) {
        run.occupations = v.max_occupancy;
        return;
      }
      fill_position(io, v, run);
    }
  }
}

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
  fill_fillable_positions(io, program.values, run);
  wait_over_field(io);
  show_fill_statistics(program, run);
}

}  // namespace spredix
