// SPDX-License-Identifier: MIT
#include "platform/files/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/stop_request.h"

namespace spredix {

namespace {

constexpr std::size_t kReadBytes = 64 * 1024;

}  // namespace

std::optional<FileError> read_whole_file(const std::string& path, std::size_t limit,
                                         std::string& bytes) {
  const auto error = [&](FileError::Kind kind, int code) {
    return FileError{.kind = kind, .path = path, .code = code, .limit = limit};
  };
  bytes.clear();
  const bool standard_input = path == "-";
  // A FIFO's open waits for its writer, and a read for its bytes, until a
  // stop signal interrupts them.
  int fd = STDIN_FILENO;
  if (!standard_input) {
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR && !stop_signalled());
  }
  if (fd < 0) return error(FileError::Kind::Read, errno);
  std::optional<FileError> result;
  for (;;) {
    // One byte past the limit tells a file of exactly the limit from a longer one.
    const std::size_t room = std::min(kReadBytes, limit + 1 - bytes.size());
    const std::size_t old_size = bytes.size();
    bytes.resize(old_size + room);
    const ssize_t n = ::read(fd, bytes.data() + old_size, room);
    bytes.resize(old_size + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0 && errno == EINTR && !stop_signalled()) continue;
    if (n < 0) {
      result = error(FileError::Kind::Read, errno);
      break;
    }
    if (n == 0) break;
    if (bytes.size() > limit) {
      result = error(FileError::Kind::TooLong, 0);
      break;
    }
  }
  if (!standard_input) ::close(fd);
  if (result) bytes.clear();
  return result;
}

}  // namespace spredix
