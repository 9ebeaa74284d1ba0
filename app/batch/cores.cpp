// SPDX-License-Identifier: MIT
#include "app/batch/cores.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <thread>

#if SPREDIX_HAVE_THREADS
#include <sched.h>
#endif

namespace spredix {

#if SPREDIX_HAVE_THREADS
namespace {

// Finds the cores the process may use and starts threads that each begin on one of them, through
// Linux's affinity calls. CorePlacement reads the list once, with its creator's core in front;
// start picks a new thread's first core from it, and release, called in that thread, widens the
// choice to the whole list. Without SPREDIX_HAVE_THREADS the list stays empty and start refuses
// with EAGAIN.
cpu_set_t set_of(const std::vector<int>& cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int core : cores) CPU_SET(core, &set);
  return set;
}

}  // namespace
#endif

namespace {

// The cores the process may run on, in order; empty where the system does
// not say.
std::vector<int> allowed_cores() {
  std::vector<int> out;
#if SPREDIX_HAVE_THREADS
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return out;
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &cores)) out.push_back(core);
  }
#endif
  return out;
}

}  // namespace

unsigned usable_core_count() {
  const std::size_t allowed = allowed_cores().size();
  if (allowed > 0) return static_cast<unsigned>(allowed);
  // hardware_concurrency may return 0 when the number is not known; the result is at least 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

CorePlacement::CorePlacement() : cores_(allowed_cores()) {
#if SPREDIX_HAVE_THREADS
  const auto mine = std::find(cores_.begin(), cores_.end(), ::sched_getcpu());
  // Cores 0 to 3 with the caller on 2 become 2, 3, 0, 1, so index 0 is the caller's own core.
  if (mine != cores_.end()) std::rotate(cores_.begin(), mine, cores_.end());
#endif
}

int CorePlacement::start(pthread_t& thread, void* (*body)(void*), void* argument,
                         unsigned index) const {
#if SPREDIX_HAVE_THREADS
  pthread_attr_t attributes;
  if (const int error = ::pthread_attr_init(&attributes)) return error;
  if (cores_.size() > 1) {
    // The system sets the core before the thread first runs.
    const cpu_set_t one = set_of({cores_[index % cores_.size()]});
    ::pthread_attr_setaffinity_np(&attributes, sizeof one, &one);
  }
  const int error = ::pthread_create(&thread, &attributes, body, argument);
  ::pthread_attr_destroy(&attributes);
  return error;
#else
  static_cast<void>(thread);
  static_cast<void>(body);
  static_cast<void>(argument);
  static_cast<void>(index);
  return EAGAIN;
#endif
}

void CorePlacement::release() const {
#if SPREDIX_HAVE_THREADS
  // With fewer than two cores, start set no affinity, so there is nothing to widen.
  if (cores_.size() < 2) return;
  const cpu_set_t all = set_of(cores_);
  ::pthread_setaffinity_np(::pthread_self(), sizeof all, &all);
#endif
}

}  // namespace spredix
