// SPDX-License-Identifier: MIT
// The program-wide values that the prompts set and the experiments read and
// fill, and the services they all use.
#pragma once

#include <string>

#include "services/services.h"

namespace spredix {

struct ProgramValues {
  std::string choice;        // the menu answer
  Int16 Nx;                  // x-positions of the field, 10 to 200
  Int16 Ny;                  // y-positions, 5 to 150
  float D = 0;               // fill density of choice 1
  float tosses = 0;          // N x D, capped
  Int16 min_distance;        // minimum distance of choice 2
  Int16 max_along_x;
  Int16 max_along_y;
  Int16 max_occupancy;
  Array<Int16> selection_count;      // choice 1, subscripts 0 to N - 1
  Array<Int16> selection_histogram;  // choice 1, subscripts 0 to 50
  Array<Int16> occupation_x;         // choice 2, subscripts 1 to max_occupancy
  Array<Int16> occupation_y;
};

struct Program {
  Services& io;
  ProgramValues values;
};

}  // namespace spredix
