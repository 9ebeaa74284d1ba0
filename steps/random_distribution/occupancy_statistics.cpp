// SPDX-License-Identifier: MIT
#include "steps/random_distribution/occupancy_statistics.h"

#include "steps/common_steps.h"
#include "steps/random_distribution/loops.h"
#include "texts/texts.h"

namespace spredix {

namespace {

void pause_over_picture(Services& io) {
  io.set_colour(colour::kLightCyan);
  io.move_cursor(1, 15);
  io.print_text(texts().picture_key_prompt, true);
  io.set_colour(colour::kBrightWhite);
  wait_for_any_key(io, tunes::kPictureFinished);
}

void show_page(Services& io, const ProgramValues& v, Int16 positions) {
  const Texts& t = texts();
  io.clear_screen();
  io.set_colour(colour::kLightCyan);
  io.print_using(t.occupancy_title, {positions, static_cast<float>(positions.get()) * v.D}, true);
  print_empty_lines(io, 2);
  io.set_colour(colour::kBrightWhite);
  for (Int16 k = 0; k <= Int16(kLastShownCount); ++k) {
    io.poll();
    io.print_using(t.occupancy_line, {share(v.selection_histogram[k], v.Nx, v.Ny), k}, true);
  }
  close_statistics_page(io, t.page_key_prompt);
}

}  // namespace

void show_occupancy_statistics(Program& program) {
  SPREDIX_PROCEDURE(program.io);
  Services& io = program.io;
  ProgramValues& v = program.values;
  const Int16 positions = v.Nx * v.Ny;

  ServicesView view(io);
  count_selections(view, v, positions);
  pause_over_picture(io);
  show_page(io, v, positions);
}

}  // namespace spredix
