// SPDX-License-Identifier: MIT
// The local time of day, for seeding the random source.
#pragma once

namespace spredix {

// Seconds since local midnight, to the millisecond.
double local_time_of_day();

}  // namespace spredix
