// SPDX-License-Identifier: MIT
#include "steps/prompts.h"

#include <functional>

#include "steps/parameters.h"
#include "steps/tunes.h"
#include "texts/texts.h"

namespace spredix {

namespace {

constexpr std::string_view kBlankRow =
    "                                                                    ";
static_assert(kBlankRow.size() == 68);

// Asks at the start of `row` until `rejected` no longer holds; 0 (or an
// empty answer) stands for the default.
template <class Value>
void ask_value(Services& io, int row, std::string_view prompt, Value& value, Value default_value,
               const std::function<bool()>& rejected) {
  for (;;) {
    io.poll();
    io.play_tune(tunes::kNotice);
    io.move_cursor(row, 1);
    io.input_value(prompt, value);
    if (value == Value(0)) value = default_value;
    if (!rejected()) return;
    io.move_cursor(row, 1);
    io.print_text(kBlankRow, true);
    io.play_tune(tunes::kNotice);
  }
}

}  // namespace

void ask_nx(Program& program) {
  SPREDIX_PROCEDURE(program.io);
  Int16& nx = program.values.Nx;
  const ExtentPrompt& p = kNxPrompt;
  ask_value(program.io, p.row, texts().ask_nx, nx, Int16(p.default_value),
            [&] { return nx < Int16(p.min) || nx > Int16(p.max); });
}

void ask_ny(Program& program) {
  SPREDIX_PROCEDURE(program.io);
  Int16& ny = program.values.Ny;
  const ExtentPrompt& p = kNyPrompt;
  ask_value(program.io, p.row, texts().ask_ny, ny, Int16(p.default_value),
            [&] { return ny < Int16(p.min) || ny > Int16(p.max); });
}

void ask_fill_density(Program& program) {
  SPREDIX_PROCEDURE(program.io);
  float& d = program.values.D;
  const DensityPrompt& p = kDensityPrompt;
  ask_value(program.io, p.row, texts().ask_fill_density, d, p.default_value,
            [&] { return d < 0.0f || d > p.max; });
}

void ask_min_distance(Program& program) {
  SPREDIX_PROCEDURE(program.io);
  ProgramValues& v = program.values;
  const DistancePrompt& p = kDistancePrompt;
  ask_value(
      program.io, p.row, texts().ask_min_distance, v.min_distance, Int16(p.default_value), [&] {
        return v.min_distance < Int16(p.min) || v.min_distance > v.Nx || v.min_distance > v.Ny;
      });
}

}  // namespace spredix
