// SPDX-License-Identifier: MIT
// The chart across scales of a batch, in the program's own screen, font and
// palette: at the left the index of dispersion against the cell side, at
// the right the pair correlation against the distance, each mean a bar with
// its standard error, the value at random a line across.
#pragma once

#include "app/batch/batch_statistics.h"
#include "services/screen.h"
#include "texts/texts.h"

namespace spredix {

void draw_scales_chart(Screen& screen, const BatchTally& tally, const BatchTexts& texts);

}  // namespace spredix
