#include "steps/steps.h"
#include "steps/spaced_fill/homogeneous_distribution.h"
#include "steps/random_fill/random_distribution.h"
#include "texts/texts.h"

namespace spredix {

namespace {

void draw_menu(Services& io) {
  const Texts& t = texts();
  io.clear_screen();
  io.set_colour(11);
  io.print_text(t.menu_title, true);
  io.set_colour(15);
  for (int i = 0; i < 3; ++i) io.print_text("", true);
  for (std::string_view option : t.menu_options) io.print_text(option, true);
  for (int i = 0; i < 3; ++i) io.print_text("", true);
  io.set_colour(11);
}

}  // namespace

void start_up(Program& program) {
  auto scope = program.io.procedure("start_up");
  program.io.seed_random_from_clock();
  program.io.open_graphics_screen();
  show_help_pages(program);
  main_menu(program);
}

void main_menu(Program& program) {
  auto scope = program.io.procedure("main_menu");
  Services& io = program.io;
  ProgramValues& v = program.values;
  for (;;) {
    io.poll();
    draw_menu(io);
    io.play_tune("l6b-");
    io.input_value(texts().menu_prompt, v.choice);
    if (v.choice.empty()) {
      io.play_tune("l12c+egb->d");
      io.end_program();
    }
    if (v.choice == "1") {
      ask_nx(program);
      ask_ny(program);
      ask_fill_density(program);
      run_random_distribution(program);
    } else if (v.choice == "2") {
      ask_nx(program);
      ask_ny(program);
      ask_min_distance(program);
      run_homogeneous_distribution(program);
    } else if (v.choice == "3") {
      show_help_pages(program);
    }
  }
}

}  // namespace spredix
