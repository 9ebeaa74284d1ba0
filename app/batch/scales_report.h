// SPDX-License-Identifier: MIT
// The figures across scales in a batch's summary (two tables, in the
// program's language, code page 437) and in its CSV (one column per figure
// of a run).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/batch/batch_statistics.h"
#include "texts/texts.h"

namespace spredix {

// Each table after an empty line: its heading, its columns, a row per cell
// side with whole cells enough (or per distance the field has), its notes.
std::string scales_tables(const BatchTally& tally, const BatchTexts& texts);

// The distances a table and a chart show: from 0 for choice 1, from 1 for
// choice 2 (distinct positions pair at no distance 0), up to the largest
// the field has and at most kFarthestPairs.
int first_pair_distance(int choice);
int last_pair_distance(int nx, int ny);

// Per cell side the mean count and the variance, then per distance g(r);
// a figure a field or a run does not have is an empty field.
std::vector<std::string> scales_csv_names(int choice);
std::vector<std::string> scales_csv_values(const ExperimentParameters& parameters,
                                           const std::optional<ScaleCounts>& counts);

}  // namespace spredix
