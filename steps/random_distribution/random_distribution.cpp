// SPDX-License-Identifier: MIT
#include "steps/random_distribution/random_distribution.h"

#include "steps/common_steps.h"
#include "steps/random_distribution/occupancy_statistics.h"
#include "steps/random_distribution/loops.h"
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

// Shows each toss: its number in the top left corner, its position in the
// field.
class RandomDistributionView : public ServicesView {
 public:
  using ServicesView::ServicesView;
  void on_toss(Int16 toss_number, Int16 x, Int16 y) {
    io_.set_colour(colour::kYellow);
    io_.move_cursor(1, 1);
    io_.print_number(toss_number, true);
    io_.set_colour(colour::kBrightWhite);
    fill_cell(io_, x, y);
  }
};

}  // namespace

void run_random_distribution(Program& program) {
  SPREDIX_PROCEDURE(program.io);
  Services& io = program.io;
  ProgramValues& v = program.values;

  const Int16 positions = v.Nx * v.Ny;
  if (apply_toss_plan(v, positions).capped) show_overflow_message(io, v.D);
  create_selection_tables(v, positions);

  // One empty column at the right; the top twenty-first stays free for row 1.
  const Int16 window_right = v.Nx + Int16(1);
  io.set_world_window(0, 0, static_cast<float>(window_right.get()),
                      1.05f * static_cast<float>(v.Ny.get()));
  io.clear_screen();
  draw_title(io, v, positions);

  RandomDistributionView view(io);
  toss_all(view, v);
  show_occupancy_statistics(program);
}

}  // namespace spredix
