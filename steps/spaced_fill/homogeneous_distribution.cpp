#include "steps/spaced_fill/homogeneous_distribution.h"

#include <algorithm>

#include "steps/common_steps.h"
#include "steps/spaced_fill/fill_in.h"
#include "steps/spaced_fill/homogeneous_arithmetic.h"
#include "steps/spaced_fill/status_line.h"
#include "texts/texts.h"

namespace spredix {

namespace {

constexpr int kMostVainTosses = 100;

void size_run(ProgramValues& v) {
  v.max_along_x = max_along(v.Nx, v.min_distance);
  v.max_along_y = max_along(v.Ny, v.min_distance);
  v.max_occupancy = v.max_along_y * v.max_along_x;
  v.occupation_x = Array<Int16>::create(1, v.max_occupancy.get());
  v.occupation_y = Array<Int16>::create(1, v.max_occupancy.get());
}

// The field from (1, 1) to (Nx + 1, Ny + 1), with the top twenty-first of
// the screen left free for the status line.
void show_field(Services& io, const ProgramValues& v) {
  io.clear_screen();
  const Int16 right = v.Nx + Int16(1);
  io.set_world_window(1.0f, 1.0f, static_cast<float>(right.get()),
                      1.05f * static_cast<float>(v.Ny.get()) + 1.0f);
}

void show_status_line(Services& io, const ProgramValues& v) {
  io.move_cursor(kStatusRow, 1);
  io.set_colour(colour::kYellow);
  io.print_using(texts().status_template, {v.Nx * v.Ny, v.min_distance, v.max_occupancy, Int16(0)},
                 true);
}

void show_vain_tosses(Services& io, Int16 vain_tosses) {
  io.move_cursor(kStatusRow, kCounterColumn);
  io.set_colour(colour::kCyan);
  io.print_using(texts().vain_toss_counter, {vain_tosses}, true);
  io.set_colour(colour::kBrightWhite);
}

// Tosses for occupation run.k until a toss is accepted (true) or more than
// kMostVainTosses tosses in a row were vain (false).
bool toss_until_accepted(Services& io, const ProgramValues& v, HomogeneousRun& run) {
  for (;;) {
    io.poll();
    run.x = toss_coordinate(io.random_unit(), v.Nx);
    run.y = toss_coordinate(io.random_unit(), v.Ny);
    if (run.k == Int16(1) || !is_blocked(v, run.x, run.y, run.k - Int16(1))) return true;
    ++run.vain_tosses;
    if (run.vain_tosses > Int16(kMostVainTosses)) return false;
    show_vain_tosses(io, run.vain_tosses);
  }
}

// Stores and draws the accepted toss; a key typed meanwhile ends the program.
void accept_toss(Services& io, ProgramValues& v, HomogeneousRun& run) {
  v.occupation_x[run.k] = run.x;
  v.occupation_y[run.k] = run.y;
  run.vain_tosses = 0;
  show_occupations(io, run.k);
  io.set_colour(colour::kBrightWhite);
  fill_cell(io, run.x, run.y);
  if (!io.read_key().empty()) {
    io.print_text(texts().stop, true);
    io.end_program();
  }
}

}  // namespace

// The arrays run from subscript 1; 1 to k is checked once for the scan.
bool is_blocked(const ProgramValues& values, Int16 x, Int16 y, Int16 k) {
  const Array<Int16>& xs = values.occupation_x;
  const Array<Int16>& ys = values.occupation_y;
  int count = k.get();
  const int stored = std::min(xs.size(), ys.size());
  if (count > stored) {
    if constexpr (kChecked) throw RuntimeError(ErrorKind::SubscriptOutOfRange);
    count = stored;
  }
  if (count <= 0) return false;
  return blocked_by_any(xs.data(), ys.data(), static_cast<std::size_t>(count), x.get(), y.get(),
                        values.min_distance.get());
}

void run_homogeneous_distribution(Program& program) {
  SPREDIX_PROCEDURE(program.io);
  Services& io = program.io;
  ProgramValues& v = program.values;

  size_run(v);
  show_field(io, v);
  HomogeneousRun run;
  show_status_line(io, v);

  const Int16 last = v.max_occupancy;
  for (run.k = 1; run.k <= last; ++run.k) {
    if (!toss_until_accepted(io, v, run)) break;
    accept_toss(io, v, run);
  }

  run.vain_tosses = 0;
  run.occupations = run.k - Int16(1);
  run.occupations_by_tossing = run.occupations;
  fill_in_phase(program, run);
}

}  // namespace spredix
