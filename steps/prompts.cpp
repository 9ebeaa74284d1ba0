// SPDX-License-Identifier: MIT
#include "steps/prompts.h"

#include <functional>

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
  ask_value(program.io, 20, texts().ask_nx, nx, Int16(65),
            [&] { return nx < Int16(10) || nx > Int16(200); });
}

void ask_ny(Program& program) {
  SPREDIX_PROCEDURE(program.io);
  Int16& ny = program.values.Ny;
  ask_value(program.io, 22, texts().ask_ny, ny, Int16(40),
            [&] { return ny < Int16(5) || ny > Int16(150); });
}

void ask_fill_density(Program& program) {
  SPREDIX_PROCEDURE(program.io);
  float& d = program.values.D;
  ask_value(program.io, 24, texts().ask_fill_density, d, 0.25f,
            [&] { return d < 0.0f || d > 10.0f; });
}

void ask_min_distance(Program& program) {
  SPREDIX_PROCEDURE(program.io);
  ProgramValues& v = program.values;
  ask_value(program.io, 24, texts().ask_min_distance, v.min_distance, Int16(3), [&] {
    return v.min_distance < Int16(0) || v.min_distance > v.Nx || v.min_distance > v.Ny;
  });
}

}  // namespace spredix
