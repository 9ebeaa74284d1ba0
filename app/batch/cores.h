// SPDX-License-Identifier: MIT
// The cores this process may run on (taskset, cgroups, a container's CPU
// set), not all of the machine's, and where a batch's new threads start.
#pragma once

#include <thread>
#include <vector>

namespace spredix {

unsigned usable_core_count();

// The usable cores, the calling thread's first. A new thread is queued
// where the system puts it, often on a core that is busy with the thread
// that started it, until the system moves it (some milliseconds on a busy
// machine); a batch's workers start at once on cores of their own instead.
class CorePlacement {
 public:
  CorePlacement();
  // Moves a thread just started to the index-th core (round the cores
  // when there are more threads), then lets it run anywhere again, so
  // that the system can still move it away from a core others load.
  void place(std::thread& thread, unsigned index) const;

 private:
  std::vector<int> cores_;  // empty: no placing
};

}  // namespace spredix
