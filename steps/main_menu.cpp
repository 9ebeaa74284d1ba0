// SPDX-License-Identifier: MIT
#include "steps/main_menu.h"

#include "steps/common_steps.h"
#include "steps/help_pages.h"
#include "steps/prompts.h"
#include "steps/random_distribution/random_distribution.h"
#include "steps/homogeneous_distribution/homogeneous_distribution.h"
#include "texts/texts.h"

namespace spredix {

namespace {

// Leaves light cyan set for the prompt.
void draw_menu(Services& io) {
  const Texts& t = texts();
  print_page_header(io, t.menu_title);
  for (std::string_view option : t.menu_options) io.print_text(option, true);
  print_empty_lines(io, 3);
  io.set_colour(colour::kLightCyan);
}

}  // namespace

void main_menu(Program& program) {
  SPREDIX_PROCEDURE(program.io);
  Services& io = program.io;
  ProgramValues& v = program.values;
  for (;;) {
    io.poll();
    draw_menu(io);
    io.play_tune(tunes::kMenuPrompt);
    io.input_value(texts().menu_prompt, v.choice);
    if (v.choice.empty()) {
      io.play_tune(tunes::kProgramEnd);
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
