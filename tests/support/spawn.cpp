// SPDX-License-Identifier: MIT
#include "support/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

// Launches a program with posix_spawn and turns its raw wait status into a SpawnResult.
// spawn_and_wait builds the argument array, keeps a SpawnSetup alive just for the spawn call, then
// blocks in waitpid or polls until the time limit. The child inherits this process's environment.
// A failed start returns early with started still false and the reason in start_error.
extern char** environ;

namespace spredix::test {

namespace {

// posix_spawn's file actions and attributes, released on every return.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;

  explicit SpawnSetup(const SpawnRequest& r) {
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, r.stdin_path.c_str(), O_RDONLY, 0);
    if (r.stdout_closed) {
      posix_spawn_file_actions_addclose(&actions, 1);
    } else if (r.stdout_descriptor >= 0) {
      posix_spawn_file_actions_adddup2(&actions, r.stdout_descriptor, 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, r.stdout_path.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, r.stderr_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Its own process group, so that a run past its limit is killed with
    // anything it started; a closed pipe and the file size limit act as
    // a shell leaves them, whatever this process ignores.
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// A status of neither kind leaves exit_code at -1 and signal at 0.
void record_status(int status, SpawnResult& result) {
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
}

// Retries when a signal interrupts the wait. With WNOHANG it returns 0 while the child still runs.
pid_t wait_for(pid_t pid, int& status, int options) {
  pid_t done;
  do {
    done = waitpid(pid, &status, options);
  } while (done < 0 && errno == EINTR);
  return done;
}

}  // namespace

SpawnResult spawn_and_wait(const SpawnRequest& request) {
  SpawnResult result;
  if (request.argv.empty()) {
    result.start_error = "no program given";
    return result;
  }
  std::vector<std::string> args = request.argv;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  pid_t pid = 0;
  {
    // The limit is inherited; this process's own is put back at once.
    struct rlimit before {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    if (request.file_size_limit >= 0) {
      const struct rlimit limit { static_cast<rlim_t>(request.file_size_limit), before.rlim_max };
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    SpawnSetup setup(request);
    const int spawned =
        posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    if (request.file_size_limit >= 0) ::setrlimit(RLIMIT_FSIZE, &before);
    if (spawned != 0) {
      result.start_error = args[0] + ": " + std::strerror(spawned);
      return result;
    }
  }
  result.started = true;
  if (request.while_running) request.while_running(pid);

  int status = 0;
  if (request.time_limit_seconds <= 0) {
    wait_for(pid, status, 0);
  } else {
    // Polled, with a short back-off: a quick run is not held up, a long one
    // costs little.
    auto backoff = std::chrono::microseconds(200);
    while (wait_for(pid, status, WNOHANG) != pid) {
      if (elapsed() > request.time_limit_seconds) {
        kill(-pid, SIGKILL);
        wait_for(pid, status, 0);
        result.timed_out = true;
        break;
      }
      std::this_thread::sleep_for(backoff);
      backoff = std::min(backoff * 2, std::chrono::microseconds(5000));
    }
  }
  result.seconds = elapsed();
  record_status(status, result);
  return result;
}

}  // namespace spredix::test
