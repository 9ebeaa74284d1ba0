// SPDX-License-Identifier: MIT
// A request to stop the process: Ctrl+C, SIGTERM, SIGHUP or SIGQUIT once
// catch_stop_signals() has run. The process stops as it chooses (a batch
// after the runs under way, a scripted or window run at its next look at
// the keyboard); a file that waits for a reader or for room (a FIFO, a
// pipe) stops waiting at once, failing with EINTR.
#pragma once

#include <atomic>
#include <cerrno>

#include "platform/files/file_error.h"

namespace spredix {

// `also`, when given, is set with the request (from the signal handler).
void catch_stop_signals(std::atomic<bool>* also = nullptr);
bool stop_signalled();
// What a stop signal does, for code that stops for its own reasons.
void signal_stop();

// Whether a file failed only because a stop ended its wait: the process
// then ends as the stop asks, no failure of its own.
inline bool cut_by_stop(const FileError& error) { return error.code == EINTR && stop_signalled(); }

}  // namespace spredix
