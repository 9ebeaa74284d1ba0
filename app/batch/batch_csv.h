// SPDX-License-Identifier: MIT
// The rows of a batch's CSV file (RFC 4180): the seed, the figures of the
// run's statistics page at full precision, and the run-time error if any.
#pragma once

#include <string>
#include <string_view>

#include "steps/experiment_run.h"

namespace spredix {

// Ends with CRLF. With `scales`, the figures across scales follow the
// page's (app/batch/scales_report.h).
std::string csv_header(const ExperimentParameters& parameters, bool scales);
std::string csv_row(const ExperimentParameters& parameters, bool scales,
                    const ExperimentOutcome& outcome);

// A field quoted when it holds a comma, a quote or a line end.
std::string csv_field(std::string_view text);

// The shortest text that reads back as the same float, or double.
std::string shortest(float value);
std::string shortest(double value);

}  // namespace spredix
