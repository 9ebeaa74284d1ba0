// SPDX-License-Identifier: MIT
// Menu choice 2: the homogeneous distribution, tossing for positions that
// keep a minimum distance from each other.
#pragma once

#include "steps/program.h"

namespace spredix {

// What one run of choice 2 keeps while it lasts; all zero at its start.
struct HomogeneousRun {
  Int16 k;                       // the occupation being tossed for
  Int16 x;                       // the current toss, or the scanned position
  Int16 y;
  Int16 vain_tosses;             // since the last accepted toss
  Int16 occupations;             // made so far, from the switch of strategy on
  Int16 occupations_by_tossing;  // occupations at the switch
  Int16 filled_in;               // added by the filling-in phase
};

// Tosses until max_occupancy is reached or too many tosses in a row were
// vain, then switches to the filling-in phase.
void run_homogeneous_distribution(Program& program);

// True when one of the occupations 1 to k lies closer than min_distance to
// (x, y) on both axes; false for k = 0. A checked build raises "Subscript
// out of range" when k runs past the arrays.
bool is_blocked(const ProgramValues& values, Int16 x, Int16 y, Int16 k);

}  // namespace spredix
