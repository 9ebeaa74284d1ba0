#include <cmath>
#include <iterator>

#include "steps/spaced_fill/homogeneous_distribution.h"
#include "texts/texts.h"

namespace spredix {

namespace {

void announce_filling(Services& io) {
  io.move_cursor(1, 60);
  io.set_colour(3);
  io.print_text(texts().filling_announcement, true);
  io.set_colour(15);
  io.play_tune("o4l12d");
}

// Stores the position behind the occupations made so far and draws it in
// cyan, with the counts in the status line.
void fill_position(Services& io, ProgramValues& v, HomogeneousRun& run) {
  v.occupation_x[run.occupations] = run.x;
  v.occupation_y[run.occupations] = run.y;
  ++run.filled_in;
  io.play_tune("o4l12d");
  io.move_cursor(1, 47);
  io.set_colour(14);
  io.print_using("#####", {run.occupations}, true);
  io.move_cursor(1, 60);
  io.set_colour(3);
  io.print_using(texts().filling_counter, {run.filled_in}, true);
  const Int16 right = run.x + Int16(1);
  const Int16 top = run.y + Int16(1);
  io.fill_box(static_cast<float>(run.x.get()), static_cast<float>(run.y.get()),
              static_cast<float>(right.get()), static_cast<float>(top.get()));
  io.set_colour(15);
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

// Leaves colour 11 set for the statistics page.
void wait_over_field(Services& io) {
  io.move_cursor(1, 60);
  io.set_colour(11);
  io.print_text(texts().field_key_prompt, true);
  io.play_tune("o2l6a>l12fedc+");
  io.wait_key(0);
  io.read_key();
}

void print_empty_lines(Services& io, int count) {
  for (int i = 0; i < count; ++i) io.print_text("", true);
}

// The square root of N / occupations by tossing, in single precision.
float equivalent_distance(const ProgramValues& v, const HomogeneousRun& run) {
  const Int16 positions = v.Nx * v.Ny;
  return std::sqrt(static_cast<float>(positions.get()) /
                   static_cast<float>(run.occupations_by_tossing.get()));
}

}  // namespace

void fill_in_phase(Program& program, HomogeneousRun& run) {
  auto scope = program.io.procedure("fill_in_phase");
  Services& io = program.io;
  announce_filling(io);
  run.filled_in = 0;
  fill_fillable_positions(io, program.values, run);
  wait_over_field(io);
  show_fill_statistics(program, run);
}

void show_fill_statistics(Program& program, const HomogeneousRun& run) {
  auto scope = program.io.procedure("show_fill_statistics");
  Services& io = program.io;
  const ProgramValues& v = program.values;
  const Texts& t = texts();

  io.clear_screen();
  io.print_using(t.fill_title, {run.occupations}, true);
  print_empty_lines(io, 2);
  io.set_colour(15);
  const Int16 counts[] = {v.Nx * v.Ny,
                          v.min_distance,
                          v.max_occupancy,
                          run.occupations_by_tossing,
                          run.occupations - run.occupations_by_tossing,
                          run.occupations};
  for (std::size_t row = 0; row < std::size(counts); ++row) {
    io.print_text(t.fill_labels[row], false);
    io.print_number(counts[row], true);
  }
  io.print_text(t.fill_labels[std::size(counts)], false);
  const float distance = equivalent_distance(v, run);
  if (t.equivalent_distance_plain) {
    io.print_number(distance, true);
  } else {
    io.print_using(t.equivalent_distance_template, {distance}, true);
  }
  print_empty_lines(io, 3);
  io.set_colour(11);
  io.print_text(t.page_key_prompt, true);
  io.set_colour(15);
  io.play_tune("l6d<a");
  io.wait_key(0);
  io.read_key();
}

}  // namespace spredix
