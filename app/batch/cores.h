// SPDX-License-Identifier: MIT
// The cores this process may run on (taskset, cgroups, a container's CPU
// set), not all of the machine's, and the threads a batch starts on them.
#pragma once

#include <pthread.h>

#include <vector>

namespace spredix {

unsigned usable_core_count();

// The usable cores, the calling thread's first. A new thread is queued
// where the system puts it, often on a core that is busy with the thread
// that started it, until the system moves it (some milliseconds on a busy
// machine); a batch's workers start on cores of their own instead, and
// then let the system move them as it likes.
class CorePlacement {
 public:
  CorePlacement();

  // Starts body(argument) in a new thread that first runs on the
  // index-th core (round the cores when there are more threads). Returns
  // 0, or the error number of the system's refusal.
  int start(pthread_t& thread, void* (*body)(void*), void* argument, unsigned index) const;
  // In a thread so started: lets it run on any usable core.
  void release() const;

 private:
  std::vector<int> cores_;  // empty: no placing
};

}  // namespace spredix
