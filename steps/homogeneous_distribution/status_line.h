// SPDX-License-Identifier: MIT
// The status line of choice 2, screen row 1: the sizes of the run from
// column 1, the occupations so far at column 47, and from column 60 the vain
// tosses, the filling-in count or the key prompt.
#pragma once

#include "formats/palette.h"
#include "services/services.h"

namespace spredix {

inline constexpr int kStatusRow = 1;
inline constexpr int kOccupationsColumn = 47;
inline constexpr int kCounterColumn = 60;

// In yellow, which stays set.
inline void show_occupations(Services& io, Int16 occupations) {
  io.move_cursor(kStatusRow, kOccupationsColumn);
  io.set_colour(colour::kYellow);
  io.print_using("#####", {occupations}, true);
}

}  // namespace spredix
