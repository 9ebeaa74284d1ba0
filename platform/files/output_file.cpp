// SPDX-License-Identifier: MIT
#include "platform/files/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <utility>

namespace spredix {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr int kMostLinks = 40;  // as the kernel follows at most
constexpr int kMostNameTries = 100;
constexpr std::size_t kLongestName = 255;  // bytes in one name on Linux's file systems
constexpr int kRandomCharacters = 10;
constexpr mode_t kPermissionBits = 0777;

// Where a path leads once its links are followed.
struct Target {
  enum class Kind { Replace, InPlace, Descriptor };
  Kind kind = Kind::Replace;
  std::string folder, name;  // Replace: the folder (links resolved) and the name in it
  std::string path;          // InPlace: what to open
  int descriptor = -1;       // Descriptor: one of this process's own
  bool exists = false;       // Replace: a file is there now
  mode_t mode = 0;           // ... with these permissions
};

std::pair<std::string, std::string> folder_and_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// "/proc/PID/fd" or "/proc/PID/task/TID/fd": a process's descriptors,
// whose links name no file that could be replaced (a pipe, a terminal,
// or a file a shell opened for appending). The PID, or 0.
std::optional<long> descriptor_folder_of(std::string_view folder) {
  constexpr std::string_view kProc = "/proc/", kFd = "/fd";
  if (!folder.starts_with(kProc) || !folder.ends_with(kFd)) return std::nullopt;
  std::string_view middle = folder.substr(kProc.size(), folder.size() - kProc.size() - kFd.size());
  const std::string_view pid = middle.substr(0, middle.find('/'));
  if (!all_digits(pid)) return std::nullopt;
  middle.remove_prefix(pid.size());
  if (!middle.empty() && !(middle.starts_with("/task/") && all_digits(middle.substr(6))))
    return std::nullopt;
  return std::strtol(std::string(pid).c_str(), nullptr, 10);
}

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// Follows the links of `path` to what it names; 0 or an errno.
int resolve(const std::string& path, Target& target) {
  if (path == "-") {
    target.kind = Target::Kind::Descriptor;
    target.descriptor = STDOUT_FILENO;
    return 0;
  }
  std::string current = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    const auto [folder, name] = folder_and_name(current);
    const std::unique_ptr<char, FreeDeleter> real(::realpath(folder.c_str(), nullptr));
    if (!real) return errno;
    const std::string full = joined(real.get(), name);
    if (const std::optional<long> pid = descriptor_folder_of(real.get())) {
      if (*pid == ::getpid() && all_digits(name)) {
        target.kind = Target::Kind::Descriptor;
        target.descriptor = std::atoi(name.c_str());
      } else {
        target.kind = Target::Kind::InPlace;
        target.path = full;
      }
      return 0;
    }
    struct stat st {};
    const bool missing = ::lstat(full.c_str(), &st) != 0;
    if (missing && errno != ENOENT) return errno;
    if (missing || S_ISREG(st.st_mode)) {
      target.kind = Target::Kind::Replace;
      target.folder = real.get();
      target.name = name;
      target.exists = !missing;
      target.mode = st.st_mode & kPermissionBits;
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      target.kind = Target::Kind::InPlace;
      target.path = full;
      return 0;
    }
    std::string link(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t length = ::readlink(full.c_str(), link.data(), link.size());
    if (length < 0) return errno;
    link.resize(static_cast<std::size_t>(length));
    current = link.starts_with('/') ? link : joined(real.get(), link);
  }
  return ELOOP;
}

// A file system that cannot make a folder (or a device) durable says so;
// that is no error of the writing.
bool sync_unsupported(int code) { return code == EINVAL || code == ENOTSUP || code == EBADF; }

// 0 or an errno. Waits out a descriptor that was left non-blocking.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

std::string random_temporary_name() {
  static constexpr std::string_view kCharacters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, kCharacters.size() - 1);
  std::string name;
  for (int i = 0; i < kRandomCharacters; ++i) name += kCharacters[pick(device)];
  return name;
}

OutputFile::OutputFile(TemporaryNames names) : names_(std::move(names)) {}

OutputFile::~OutputFile() { close_all(); }

bool OutputFile::open(const std::string& path) {
  close_all();
  path_ = path;
  name_.clear();
  buffer_.clear();
  error_.reset();
  Target target;
  if (const int code = resolve(path, target); code != 0) {
    fail(code);
    return false;
  }
  switch (target.kind) {
    case Target::Kind::Descriptor: return open_descriptor(target.descriptor);
    case Target::Kind::InPlace: return open_in_place(target.path);
    case Target::Kind::Replace:
      return open_replacement(target.folder, target.name, target.exists, target.mode);
  }
  return false;
}

bool OutputFile::open_descriptor(int descriptor) {
  fd_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) fail(errno);
  return fd_ >= 0;
}

bool OutputFile::open_in_place(const std::string& path) {
  do {
    fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);  // a FIFO waits for its reader
  if (fd_ < 0) fail(errno);
  return fd_ >= 0;
}

bool OutputFile::open_replacement(const std::string& folder, const std::string& name, bool exists,
                                  unsigned mode) {
  folder_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
  // A folder that may be written but not listed: no folder sync then.
  if (folder_fd_ < 0 && errno == EACCES)
    folder_fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  if (folder_fd_ < 0) {
    fail(errno);
    return false;
  }
  // A file its owner keeps from being written is not replaced either.
  if (exists && ::faccessat(folder_fd_, name.c_str(), W_OK, 0) != 0 && errno == EACCES) {
    fail(EACCES);
    close_all();
    return false;
  }
  name_ = name;
  for (int tries = 0; tries < kMostNameTries; ++tries) {
    const std::string random = names_();
    const std::size_t room = kLongestName - std::min(kLongestName, random.size() + 2);
    std::string temporary(1, '.');
    temporary.append(name, 0, room);
    temporary += '.';
    temporary += random;
    temporary_ = std::move(temporary);
    fd_ = ::openat(folder_fd_, temporary_.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0 || (errno != EEXIST && errno != EINTR)) break;
  }
  if (fd_ < 0) {
    fail(errno);
    close_all();
    return false;
  }
  pending_ = true;
  if (exists)
    static_cast<void>(::fchmod(fd_, static_cast<mode_t>(mode)));  // best effort (FAT has none)
  return true;
}

void OutputFile::write(std::string_view bytes) {
  if (fd_ < 0 || error_) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kBufferBytes) flush();
}

void OutputFile::flush() {
  if (fd_ >= 0 && !error_ && !buffer_.empty()) {
    if (const int code = write_all(fd_, buffer_); code != 0) fail(code);
  }
  buffer_.clear();
}

bool OutputFile::commit() {
  if (fd_ < 0) return false;
  flush();
  if (replaces() && !error_ && ::fsync(fd_) != 0 && !sync_unsupported(errno)) fail(errno);
  // Linux closes the descriptor even when close() is interrupted.
  if (::close(fd_) != 0 && errno != EINTR) fail(errno);
  fd_ = -1;
  if (replaces() && !error_) {
    if (::renameat(folder_fd_, temporary_.c_str(), folder_fd_, name_.c_str()) != 0) {
      fail(errno);
    } else {
      pending_ = false;
      if (::fsync(folder_fd_) != 0 && !sync_unsupported(errno)) fail(errno);
    }
  }
  close_all();
  return !error_;
}

void OutputFile::discard() { close_all(); }

void OutputFile::fail(int code) {
  if (!error_) error_ = FileError{.kind = FileError::Kind::Write, .path = path_, .code = code};
}

void OutputFile::close_all() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (pending_) ::unlinkat(folder_fd_, temporary_.c_str(), 0);
  pending_ = false;
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = -1;
}

bool OutputFile::same_file_as(int descriptor) const {
  struct stat mine {
  }, theirs{};
  return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::fstat(descriptor, &theirs) == 0 &&
         mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

OutputFileBuffer::int_type OutputFileBuffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    const char ch = traits_type::to_char_type(c);
    file_.write({&ch, 1});
  }
  return traits_type::not_eof(c);
}

std::streamsize OutputFileBuffer::xsputn(const char* s, std::streamsize n) {
  file_.write({s, static_cast<std::size_t>(n)});
  return n;
}

int OutputFileBuffer::sync() {
  file_.flush();
  return 0;
}

void ignore_write_signals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace spredix
