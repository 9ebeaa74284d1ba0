// SPDX-License-Identifier: MIT
#include "app/batch/cores.h"

#include <algorithm>

#if SPREDIX_HAVE_THREADS
#include <pthread.h>
#include <sched.h>
#endif

namespace spredix {

unsigned usable_core_count() {
#if SPREDIX_HAVE_THREADS
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0)
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&cores)));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

CorePlacement::CorePlacement() {
#if SPREDIX_HAVE_THREADS
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return;
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &cores)) cores_.push_back(core);
  }
  const auto mine = std::find(cores_.begin(), cores_.end(), ::sched_getcpu());
  if (mine != cores_.end()) std::rotate(cores_.begin(), mine, cores_.end());
#endif
}

void CorePlacement::place(std::thread& thread, unsigned index) const {
#if SPREDIX_HAVE_THREADS
  if (cores_.size() < 2) return;
  cpu_set_t one, all;
  CPU_ZERO(&one);
  CPU_SET(cores_[index % cores_.size()], &one);
  CPU_ZERO(&all);
  for (const int core : cores_) CPU_SET(core, &all);
  // Either call failing leaves the thread where the system put it.
  const pthread_t handle = thread.native_handle();
  if (::pthread_setaffinity_np(handle, sizeof one, &one) == 0)
    ::pthread_setaffinity_np(handle, sizeof all, &all);
#else
  static_cast<void>(thread);
  static_cast<void>(index);
#endif
}

}  // namespace spredix
