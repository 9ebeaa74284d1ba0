#include "steps/random_fill/occupancy_statistics.h"

#include "steps/common_steps.h"
#include "steps/random_fill/random_arithmetic.h"
#include "texts/texts.h"

namespace spredix {

namespace {

constexpr int kLastShownCount = 20;

// A count above the histogram's last subscript (50) is a subscript error in
// the checked build.
void count_selections(Services& io, ProgramValues& v, Int16 positions) {
  for (Int16 p = 0; p < positions; ++p) {
    io.poll();
    ++v.selection_histogram[v.selection_count[p]];
  }
}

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

  count_selections(io, v, positions);
  pause_over_picture(io);
  show_page(io, v, positions);
}

}  // namespace spredix
