// SPDX-License-Identifier: MIT
// The program-wide values that the prompts set and the experiments read and
// fill. The experiments' loops need only these, so a run without a screen
// builds on this header alone.
#pragma once

#include <string>

#include "services/basic_types.h"

namespace spredix {

struct ProgramValues {
  std::string choice;  // the menu answer
  Int16 Nx;            // x-positions of the field
  Int16 Ny;            // y-positions
  float D = 0;         // fill density of choice 1
  float tosses = 0;    // N x D, capped
  Int16 min_distance;  // minimum distance of choice 2
  Int16 max_along_x;
  Int16 max_along_y;
  Int16 max_occupancy;
  Array<Int16> selection_count;      // choice 1, subscripts 0 to N - 1
  Array<Int16> selection_histogram;  // choice 1, subscripts 0 to the last bin
  Array<Int16> occupation_x;         // choice 2, subscripts 1 to max_occupancy
  Array<Int16> occupation_y;
};

}  // namespace spredix
