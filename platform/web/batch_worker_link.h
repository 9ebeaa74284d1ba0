// SPDX-License-Identifier: MIT
// The batch mode in the page's "many runs" worker (batch_worker.js): between
// runs it tells the page how far the batch is and, now and then, hands the
// worker's thread back to the browser so that the page's "stop" comes in.
#pragma once

#include <cstdint>

namespace spredix {

// After each run: `done` runs of `runs` are done. True when the page asked
// the batch to stop (the summary then covers the runs done). Outside the
// worker (no hook set up by the page) it does nothing.
bool web_batch_between_runs(std::uint32_t done, std::uint32_t runs);

}  // namespace spredix
