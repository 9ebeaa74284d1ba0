// SPDX-License-Identifier: MIT
#include "platform/files/stop_request.h"

#include <csignal>

namespace spredix {

namespace {

std::atomic<bool> requested{false};
std::atomic<std::atomic<bool>*> also_set{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);

extern "C" void on_stop_signal(int) { signal_stop(); }

}  // namespace

void catch_stop_signals(std::atomic<bool>* also) {
  also_set.store(also);
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking call the signal interrupts returns EINTR.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
}

bool stop_signalled() { return requested.load(); }

void signal_stop() {
  requested.store(true);
  if (std::atomic<bool>* also = also_set.load()) also->store(true);
}

}  // namespace spredix
