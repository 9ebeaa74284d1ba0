#include <string>

#include "steps/random_fill/random_arithmetic.h"
#include "steps/random_fill/random_distribution.h"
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
  io.set_colour(11);
  io.move_cursor(1, 15);
  io.print_text(texts().picture_key_prompt, true);
  io.set_colour(15);
  io.play_tune("o2l6a>l12fedc+");
  io.wait_key(0);
  const std::string key = io.read_key();
  static_cast<void>(key);  // any key ends the pause
}

void print_empty_lines(Services& io, int count) {
  for (int i = 0; i < count; ++i) io.print_text("", true);
}

void print_page(Services& io, const ProgramValues& v, Int16 positions) {
  const Texts& t = texts();
  io.clear_screen();
  io.set_colour(11);
  io.print_using(t.occupancy_title, {positions, static_cast<float>(positions.get()) * v.D}, true);
  print_empty_lines(io, 2);
  io.set_colour(15);
  for (Int16 k = 0; k <= Int16(kLastShownCount); ++k) {
    io.poll();
    io.print_using(t.occupancy_line, {share(v.selection_histogram[k], v.Nx, v.Ny), k}, true);
  }
  print_empty_lines(io, 3);
  io.set_colour(11);
  io.print_text(t.page_key_prompt, true);
  io.set_colour(15);
}

}  // namespace

void show_occupancy_statistics(Program& program) {
  auto scope = program.io.procedure("show_occupancy_statistics");
  Services& io = program.io;
  ProgramValues& v = program.values;
  const Int16 positions = v.Nx * v.Ny;

  count_selections(io, v, positions);
  pause_over_picture(io);
  print_page(io, v, positions);
  io.play_tune("l6d<a");
  io.wait_key(0);
  const std::string key = io.read_key();
  static_cast<void>(key);  // any key returns to the menu
}

}  // namespace spredix
