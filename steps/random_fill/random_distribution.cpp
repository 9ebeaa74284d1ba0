#include "steps/random_fill/random_distribution.h"

#include "steps/common_steps.h"
#include "steps/random_fill/occupancy_statistics.h"
#include "steps/random_fill/random_arithmetic.h"
#include "texts/texts.h"

namespace spredix {

namespace {

// Below the prompts, which stay on the screen, then a short pause that a
// key may cut short; the key is left waiting.
void show_overflow_message(Services& io, float lowered_density) {
  print_empty_lines(io, 1);
  io.set_colour(colour::kLightRed);
  io.print_using(texts().overflow_message, {lowered_density}, true);
  io.play_tune(tunes::kNotice);
  io.wait_key(2);
  io.set_colour(colour::kBrightWhite);
  io.clear_screen();
}

void draw_title(Services& io, const ProgramValues& v, Int16 positions) {
  io.set_colour(colour::kLightRed);
  io.move_cursor(1, 30);
  io.print_using(texts().random_title, {v.D, positions, v.Nx, v.Ny}, true);
  io.set_colour(colour::kBrightWhite);
}

void toss(Services& io, ProgramValues& v, Int16 toss_number) {
  const Int16 x = toss_position(io.random_unit(), v.Nx);
  const Int16 y = toss_position(io.random_unit(), v.Ny);
  io.set_colour(colour::kYellow);
  io.move_cursor(1, 1);
  io.print_number(toss_number, true);
  io.set_colour(colour::kBrightWhite);
  fill_cell(io, x, y);
  ++v.selection_count[v.Nx * y + x];
}

}  // namespace

void run_random_distribution(Program& program) {
  SPREDIX_PROCEDURE(program.io);
  Services& io = program.io;
  ProgramValues& v = program.values;

  const Int16 positions = v.Nx * v.Ny;
  const TossPlan plan = plan_tosses(positions, v.D);
  v.tosses = plan.tosses;
  if (plan.capped) {
    v.D = plan.density;
    show_overflow_message(io, v.D);
  }

  v.selection_count = Array<Int16>::create(0, positions.get() - 1);
  v.selection_histogram = Array<Int16>::create(0, 50);

  // One empty column at the right; the top twenty-first stays free for row 1.
  const Int16 window_right = v.Nx + Int16(1);
  io.set_world_window(0, 0, static_cast<float>(window_right.get()),
                      1.05f * static_cast<float>(v.Ny.get()));
  io.clear_screen();
  draw_title(io, v, positions);

  const Int16 tosses = toss_count(v.tosses);
  for (Int16 i = 1; i <= tosses; ++i) {
    io.poll();
    toss(io, v, i);
  }
  show_occupancy_statistics(program);
}

}  // namespace spredix
