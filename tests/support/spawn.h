// SPDX-License-Identifier: MIT
// Starts a program in its own process group with its standard streams on
// files and waits for it, up to a time limit after which the whole group is
// killed. Shared by the run tests and the soak.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace spredix::test {

struct SpawnRequest {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::string stdin_path = "/dev/null";
  std::string stdout_path = "/dev/null";
  int stdout_descriptor = -1;             // when 0 or more: standard output, instead of stdout_path
  bool stdout_closed = false;             // no standard output at all (>&-)
  std::string stderr_path = "/dev/null";  // created or truncated
  long file_size_limit = -1;              // bytes (RLIMIT_FSIZE), when 0 or more
  // Called once the program has started, before the wait (to signal it, say).
  std::function<void(pid_t)> while_running;
  double time_limit_seconds = 60;  // 0: no limit
};

struct SpawnResult {
  bool started = false;
  std::string start_error;  // why it could not be started
  bool timed_out = false;   // killed, with its process group, at the time limit
  bool exited = false;      // ended by exit(): exit_code is its code
  int exit_code = -1;
  int signal = 0;      // the signal that ended it (a crash, or the kill)
  double seconds = 0;  // wall time from start to end
};

SpawnResult spawn_and_wait(const SpawnRequest& request);

}  // namespace spredix::test
