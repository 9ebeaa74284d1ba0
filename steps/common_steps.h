// SPDX-License-Identifier: MIT
// Small sequences that several procedures share: empty lines, a page header,
// waiting for any key, drawing one field position, and the base of the
// procedures' loop views (see steps/silent_view.h).
#pragma once

#include <string>
#include <string_view>

#include "formats/palette.h"
#include "services/random_source.h"
#include "services/services.h"
#include "steps/tunes.h"

namespace spredix {

inline void print_empty_lines(Services& io, int count) {
  for (int i = 0; i < count; ++i) io.print_text("", true);
}

// A cleared screen with the title in light cyan and three empty lines below
// it; the colour is left bright white for the body.
inline void print_page_header(Services& io, std::string_view title) {
  io.clear_screen();
  io.set_colour(colour::kLightCyan);
  io.print_text(title, true);
  io.set_colour(colour::kBrightWhite);
  print_empty_lines(io, 3);
}

// Plays `tune` and waits for a key, which is read and dropped: any key goes
// on. The caller prints its own prompt first.
inline void wait_for_any_key(Services& io, std::string_view tune) {
  io.play_tune(tune);
  io.wait_key(0);
  const std::string key = io.read_key();
  static_cast<void>(key);
}

// The closing lines of a statistics page: three empty lines, the key prompt
// in light cyan, then the wait for any key.
inline void close_statistics_page(Services& io, std::string_view key_prompt) {
  print_empty_lines(io, 3);
  io.set_colour(colour::kLightCyan);
  io.print_text(key_prompt, true);
  io.set_colour(colour::kBrightWhite);
  wait_for_any_key(io, tunes::kStatisticsPageEnd);
}

// Draws field position (x, y) as the box from (x, y) to (x + 1, y + 1) in the
// current colour. The sums are Int16, so a checked build checks them.
inline void fill_cell(Services& io, Int16 x, Int16 y) {
  const Int16 right = x + Int16(1);
  const Int16 top = y + Int16(1);
  io.fill_box(static_cast<float>(x.get()), static_cast<float>(y.get()),
              static_cast<float>(right.get()), static_cast<float>(top.get()));
}

// The poll and random values of the services, for the procedures' own views
// to build on: the loops call the services exactly as the procedures did.
class ServicesView {
 public:
  explicit ServicesView(Services& io) : io_(io) {}
  void poll() { io_.poll(); }
  // The service's random value, as its whole number of steps.
  std::uint32_t random_steps() { return spredix::random_steps(io_.random_unit()); }

 protected:
  Services& io_;
};

}  // namespace spredix
