// SPDX-License-Identifier: MIT
// The chart of a batch, drawn with the program's own screen, font and
// palette: choice 1, the mean share(k) against its binomial expectation;
// choice 2, a histogram of the total occupancy, each bar split into its
// runs' mean occupancy by tossing and by filling in.
#pragma once

#include "app/batch/batch_statistics.h"
#include "services/screen.h"
#include "texts/texts.h"

namespace spredix {

void draw_batch_chart(Screen& screen, const BatchTally& tally, const BatchTexts& texts);

}  // namespace spredix
