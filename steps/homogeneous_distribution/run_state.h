// SPDX-License-Identifier: MIT
// What one run of choice 2 keeps while it lasts, from the tossing phase
// through the filling-in phase to its statistics page.
#pragma once

#include "services/basic_types.h"

namespace spredix {

// All zero at the start of a run.
struct HomogeneousRun {
  Int16 k;  // the occupation being tossed for
  Int16 x;  // the current toss, or the scanned position
  Int16 y;
  Int16 vain_tosses;             // since the last accepted toss
  Int16 occupations;             // made so far, from the switch of strategy on
  Int16 occupations_by_tossing;  // occupations at the switch
  Int16 filled_in;               // added by the filling-in phase
};

}  // namespace spredix
