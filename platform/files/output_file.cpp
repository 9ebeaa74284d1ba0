// SPDX-License-Identifier: MIT
#include "platform/files/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <chrono>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/stop_request.h"

namespace spredix {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr int kMostLinks = 40;  // as the kernel follows at most
constexpr int kMostNameTries = 100;
constexpr std::size_t kLongestName = 255;  // bytes in one name on Linux's file systems
constexpr int kRandomCharacters = 10;
constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kNewFileBits = 0666;  // before the umask, as open(2) and the shell give
// How long a wait for a FIFO's reader or for room in a pipe goes on before
// it looks at the request to stop again.
constexpr int kWaitSliceMs = 100;
// The browser's files never wait for a reader.
#ifdef __EMSCRIPTEN__
constexpr bool kReadersWait = false;
#else
constexpr bool kReadersWait = true;
#endif

// Where a path leads once its links are followed.
struct Target {
  enum class Kind { Replace, InPlace, Descriptor };
  Kind kind = Kind::Replace;
  std::string folder, name;  // Replace: the folder (links resolved) and the name in it
  std::string path;          // InPlace: what to open
  bool fifo = false;         // InPlace: a FIFO, whose open waits for a reader
  int descriptor = -1;       // Descriptor: one of this process's own
  bool exists = false;       // Replace: a file is there now
  struct stat existing {};   // ... with these permissions and owner
};

// Whether the kernel's protections in a sticky, world-writable folder (the
// system's temporary folder; fs.protected_symlinks, protected_fifos and
// protected_regular) keep the caller from following this link or opening
// this FIFO or file: another user owns it, neither the caller nor the
// folder's owner. The program keeps them whether or not the kernel does.
bool protected_in(const struct stat& folder, const struct stat& entry) {
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  const bool kind = S_ISLNK(entry.st_mode) || S_ISFIFO(entry.st_mode) || S_ISREG(entry.st_mode);
  return kind && (folder.st_mode & kShared) == kShared && entry.st_uid != ::geteuid() &&
         entry.st_uid != folder.st_uid;
}

// The process's umask, read without changing it where the system tells it.
// The browser's file system has none (its umask() gives 0777).
mode_t process_umask() {
#ifdef __EMSCRIPTEN__
  return 0;
#else
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
#endif
}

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

// The target of the link at `path`, or an errno. The size a link gives
// may be 0 (/proc's links) or out of date: a target that fills the buffer
// is read again into a larger one.
int read_link(const std::string& path, const struct stat& st, std::string& target) {
  std::size_t size = std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, PATH_MAX);
  for (;;) {
    target.assign(size, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) < size) {
      target.resize(static_cast<std::size_t>(length));
      return 0;
    }
    size *= 2;
  }
}

// The folder `path` names with its links followed as the kernel follows
// them (with `links`, the links followed so far, at most kMostLinks, each
// as protected_in allows): 0 or an errno.
int real_folder(const std::string& path, std::string& real, int& links) {
  std::deque<std::string> rest;
  const auto push_front = [&](std::string_view p) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= p.size();) {
      const std::size_t end = std::min(p.find('/', at), p.size());
      parts.emplace_back(p.substr(at, end - at));
      at = end + 1;
    }
    rest.insert(rest.begin(), parts.begin(), parts.end());
  };
  // One character assigned, not a literal: GCC 12 at -O3 warns falsely
  // (-Wrestrict) of assigning "/" once this is inlined.
  if (path.starts_with('/')) {
    real.assign(1, '/');
  } else {
    const std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
    if (!here) return errno;
    real = here.get();
  }
  push_front(path);
  while (!rest.empty()) {
    const std::string part = std::move(rest.front());
    rest.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {  // `real` holds no link: its parent is its name's
      const std::size_t slash = real.rfind('/');
      real.resize(slash == 0 ? 1 : slash);
      continue;
    }
    const std::string next = joined(real, part);
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) {
      real = next;
      continue;
    }
    if (!S_ISLNK(st.st_mode)) return ENOTDIR;
    struct stat folder {};
    if (++links > kMostLinks) return ELOOP;
    if (::stat(real.c_str(), &folder) != 0) return errno;
    if (protected_in(folder, st)) return EACCES;
    std::string target;
    if (const int code = read_link(next, st, target); code != 0) return code;
    if (target.starts_with('/')) real.assign(1, '/');
    push_front(target);
  }
  return 0;
}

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
    std::string real;
    if (const int code = real_folder(folder, real, links); code != 0) return code;
    const std::string full = joined(real, name);
    if (const std::optional<long> pid = descriptor_folder_of(real)) {
      if (*pid == ::getpid() && all_digits(name)) {
        target.kind = Target::Kind::Descriptor;
        target.descriptor = std::atoi(name.c_str());
      } else {
        target.kind = Target::Kind::InPlace;
        target.path = full;
      }
      return 0;
    }
    struct stat st {
    }, folder_st{};
    const bool missing = ::lstat(full.c_str(), &st) != 0;
    if (missing && errno != ENOENT) return errno;
    if (!missing && ::stat(real.c_str(), &folder_st) == 0 && protected_in(folder_st, st))
      return EACCES;
    if (missing || S_ISREG(st.st_mode)) {
      target.kind = Target::Kind::Replace;
      target.folder = real;
      target.name = name;
      target.exists = !missing;
      target.existing = st;
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      target.kind = Target::Kind::InPlace;
      target.path = full;
      target.fifo = S_ISFIFO(st.st_mode);
      return 0;
    }
    std::string link;
    if (const int code = read_link(full, st, link); code != 0) return code;
    current = link.starts_with('/') ? link : joined(real, link);
  }
  return ELOOP;
}

// A file system that cannot make a folder (or a device) durable says so;
// that is no error of the writing.
bool sync_unsupported(int code) { return code == EINVAL || code == ENOTSUP || code == EBADF; }

// Waits until `fd` takes more bytes, a slice at a time; 0, or EINTR when
// a stop is requested and it takes none. After a stop a reader that reads
// on still gets the rest.
int wait_for_room(int fd) {
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    const bool stopping = stop_signalled();
    if (::poll(&p, 1, stopping ? 0 : kWaitSliceMs) > 0) return 0;
    if (stopping) return EINTR;
  }
}

// 0 or an errno. A file written in place (a pipe, a FIFO, a terminal) may
// wait for its reader: it is written after a wait for room, at most what a
// pipe takes without blocking at a time, so that a stop ends the wait.
int write_all(int fd, std::string_view bytes, bool in_place) {
  while (!bytes.empty()) {
    if (in_place) {
      if (const int code = wait_for_room(fd); code != 0) return code;
    }
    const std::size_t size =
        in_place ? std::min<std::size_t>(bytes.size(), PIPE_BUF) : bytes.size();
    const ssize_t n = ::write(fd, bytes.data(), size);
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (const int code = wait_for_room(fd); code != 0) return code;
    } else if (errno != EINTR || stop_signalled()) {
      return errno;
    }
  }
  return 0;
}

// A FIFO opened for writing once it has a reader, without blocking: the
// descriptor, or -1 and errno (EINTR when a stop was requested first).
int open_fifo(const std::string& path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || (errno != ENXIO && errno != EINTR)) return fd;
    if (stop_signalled()) {
      errno = EINTR;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitSliceMs));
  }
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
    case Target::Kind::InPlace: return open_in_place(target.path, target.fifo);
    case Target::Kind::Replace:
      return open_replacement(target.folder, target.name, target.exists,
                              target.existing.st_mode & kPermissionBits,
                              {target.existing.st_uid, target.existing.st_gid});
  }
  return false;
}

bool OutputFile::open_descriptor(int descriptor) {
  fd_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) fail(errno);
  return fd_ >= 0;
}

bool OutputFile::open_in_place(const std::string& path, bool fifo) {
  if (fifo) {
    fd_ = open_fifo(path);
  } else {
    do {
      fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR && !stop_signalled());
  }
  if (fd_ < 0) fail(errno);
  return fd_ >= 0;
}

bool OutputFile::open_replacement(const std::string& folder, const std::string& name, bool exists,
                                  unsigned mode, std::pair<unsigned, unsigned> owner) {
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
    // Only its owner may read it until it is whole and renamed.
    fd_ = ::openat(folder_fd_, temporary_.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0 || (errno != EEXIST && errno != EINTR)) break;
  }
  if (fd_ < 0) {
    fail(errno);
    close_all();
    return false;
  }
  pending_ = true;
  final_mode_ = exists ? mode : kNewFileBits & ~process_umask() & kPermissionBits;
  owner_.reset();
  if (exists) owner_ = owner;
  return true;
}

void OutputFile::write(std::string_view bytes) {
  if (fd_ < 0 || error_) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kBufferBytes) flush();
}

void OutputFile::flush() {
  if (fd_ >= 0 && !error_ && !buffer_.empty()) {
    if (const int code = write_all(fd_, buffer_, kReadersWait && !replaces()); code != 0)
      fail(code);
  }
  buffer_.clear();
}

bool OutputFile::commit() {
  if (fd_ < 0) return false;
  flush();
  if (replaces() && !error_) give_final_mode();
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

// The owner and group of the file replaced, where this process may give
// them (root, or a group of the caller's), then its mode; the file system
// may have neither (FAT), which is no error of the writing.
void OutputFile::give_final_mode() {
  if (owner_) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && (st.st_uid != owner_->first || st.st_gid != owner_->second))
      static_cast<void>(::fchown(fd_, owner_->first, owner_->second) == 0 ||
                        ::fchown(fd_, static_cast<uid_t>(-1), owner_->second));
  }
  static_cast<void>(::fchmod(fd_, final_mode_));
}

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

std::optional<int> descriptor_named(const std::string& path) {
  Target target;
  if (resolve(path, target) != 0 || target.kind != Target::Kind::Descriptor) return std::nullopt;
  return target.descriptor;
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
