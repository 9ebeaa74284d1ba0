// SPDX-License-Identifier: MIT
#include "steps/homogeneous_distribution/fill_statistics.h"

#include <iterator>

#include "steps/common_steps.h"
#include "steps/homogeneous_distribution/arithmetic.h"
#include "texts/texts.h"

namespace spredix {

void show_fill_statistics(Program& program, const HomogeneousRun& run) {
  SPREDIX_PROCEDURE(program.io);
  Services& io = program.io;
  const ProgramValues& v = program.values;
  const Texts& t = texts();

  io.clear_screen();
  io.print_using(t.fill_title, {run.occupations}, true);
  print_empty_lines(io, 2);
  io.set_colour(colour::kBrightWhite);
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
  const float distance = equivalent_distance(v.Nx * v.Ny, run.occupations_by_tossing);
  if (t.equivalent_distance_plain) {
    io.print_number(distance, true);
  } else {
    io.print_using(t.equivalent_distance_template, {distance}, true);
  }
  close_statistics_page(io, t.page_key_prompt);
}

}  // namespace spredix
