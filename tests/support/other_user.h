// SPDX-License-Identifier: MIT
// A second, unprivileged user for the cases where another user of the
// machine plants a file: a user and group id that no account and no group
// on the machine has, so that the test changes nothing on the machine and
// leaves nothing behind. Only root can act as another user.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace spredix::test {

struct OtherUser {
  uid_t uid;
  gid_t gid;
};

// Why there is none (not root), or nullopt when there is one.
inline const char* no_other_user_reason() {
  return ::geteuid() == 0 ? nullptr : "only root can act as a second user";
}

inline std::optional<OtherUser> other_user() {
  if (no_other_user_reason()) return std::nullopt;
  constexpr uid_t kFirst = 61000, kLast = 65000;  // Debian's range for dynamic ids
  for (uid_t id = kFirst; id < kLast; ++id) {
    if (::getpwuid(id) == nullptr && ::getgrgid(static_cast<gid_t>(id)) == nullptr)
      return OtherUser{id, static_cast<gid_t>(id)};
  }
  return std::nullopt;
}

// Runs `action` in a child process as `user` (no supplementary groups);
// its return value, or -1 when the child could not become the user.
inline int as_user(const OtherUser& user, const std::function<int()>& action) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
        ::setresuid(user.uid, user.uid, user.uid) != 0)
      ::_exit(255);
    ::_exit(action() & 0xff);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

}  // namespace spredix::test
