// SPDX-License-Identifier: MIT
// The running sums of a block of runs as text (--sums), and the blocks of
// a batch read back and merged (--from-sums): how a batch split over
// processes, as the page's workers run it, comes together.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/batch/batch_statistics.h"

namespace spredix {

// A tally as lines of text, for a batch split over processes: its runs
// and errors, the parameters, and every sum as decimal integers. The text
// of a tally read back gives the same tally.
std::string serialise(const BatchTally& tally);
std::optional<BatchTally> parse_tally(std::string_view text);

// The serialised tallies of consecutive blocks, one after another in run
// order, merged: the tally of all their runs (no text: no run). Nothing
// when one is not a tally of these parameters, or together they hold more
// runs than are summed exactly.
std::optional<BatchTally> parse_merged_tallies(std::string_view text,
                                               const ExperimentParameters& parameters);

}  // namespace spredix
