// SPDX-License-Identifier: MIT
// The one way the program writes a file (the dumps, snapshots, the log,
// the batch's CSV and chart, the window's figures).
//
// A regular file, or a name where nothing is yet, is written to a new
// temporary file in the same folder (created exclusively, never through a
// link, under a name nobody can guess), made durable and renamed onto the
// name at commit(), so that the name shows either the old file or the
// whole new one. A link is followed to its target, which is replaced
// there; the link stays. The temporary file is the owner's alone (0600)
// until, just before the rename, it gets the mode of the file it replaces
// (and its owner and group where the process may give them), or the
// umask's for a new one; a file that may not be written is refused.
//
// In a sticky folder that anyone may write (the system's temporary
// folder), a link, FIFO or file that another user owns (neither the caller
// nor the folder's owner) is refused with EACCES, as the kernel's
// protections refuse the shell.
//
// Anything else the name leads to (a device, a FIFO, one of the process's
// own descriptors such as /dev/stdout or /dev/fd/N, and "-" for standard
// output) is written in place, in order, and never replaced. A FIFO's open
// waits for its reader and a write for room, until a stop is requested
// (platform/files/stop_request.h): the file then fails with EINTR.
//
// The first error is kept (error()); after it nothing more is written and
// commit() fails, removing the temporary file.
#pragma once

#include <functional>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files/file_error.h"

namespace spredix {

// The part of a temporary file's name that nobody can guess. Tests give
// their own names.
using TemporaryNames = std::function<std::string()>;
std::string random_temporary_name();

class OutputFile {
 public:
  explicit OutputFile(TemporaryNames names = random_temporary_name);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // what was not committed is removed

  // Makes the temporary file or opens what the path names, so that a
  // folder that is missing or may not be written shows before any work is
  // done. False (and error()) when it cannot.
  bool open(const std::string& path);
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }  // as given to open()
  // Whether the file is replaced at commit(), rather than written in place.
  bool replaces() const { return !name_.empty(); }

  void write(std::string_view bytes);
  // Hands what is buffered to the system, so that a reader (or a crash)
  // sees it.
  void flush();
  // Writes what is left and gives the file its name; false (and
  // error(), and no temporary file left) when anything failed.
  bool commit();
  // Closes, removing the temporary file.
  void discard();

  const std::optional<FileError>& error() const { return error_; }
  bool failed() const { return error_.has_value(); }
  // Whether this file is the one the descriptor writes to (the CSV sent to
  // standard output, say).
  bool same_file_as(int descriptor) const;

 private:
  bool open_in_place(const std::string& path, bool fifo);
  bool open_descriptor(int descriptor);
  // The owner and group are those of the file replaced (when `exists`).
  bool open_replacement(const std::string& folder, const std::string& name, bool exists,
                        unsigned mode, std::pair<unsigned, unsigned> owner);
  void give_final_mode();
  void fail(int code);
  void close_all();

  TemporaryNames names_;
  std::string path_;       // as given
  std::string name_;       // in the folder, when replacing
  std::string temporary_;  // in the folder, when replacing
  int fd_ = -1;
  int folder_fd_ = -1;
  bool pending_ = false;  // the temporary file is there
  unsigned final_mode_ = 0;
  std::optional<std::pair<unsigned, unsigned>> owner_;  // uid and gid of the file replaced
  std::string buffer_;
  std::optional<FileError> error_;
};

// The process's own descriptor that `path` names, written in place ("-"
// is 1; /dev/stdout, /dev/fd/N and links to them), if it names one.
std::optional<int> descriptor_named(const std::string& path);

// An std::ostream's buffer that writes to an OutputFile: flushing the
// stream flushes the file.
class OutputFileBuffer final : public std::streambuf {
 public:
  explicit OutputFileBuffer(OutputFile& file) : file_(file) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  OutputFile& file_;
};

// A write to a closed pipe or past the file size limit is then an error
// that names the file, not a signal that ends the process.
void ignore_write_signals();

}  // namespace spredix
