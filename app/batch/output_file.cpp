// SPDX-License-Identifier: MIT
#include "app/batch/output_file.h"

#include <unistd.h>

#include <cstdio>

namespace spredix {

// Collects bytes in a temporary file beside the target and renames it on commit, so the target's
// name is not touched before that. file_ says whether the temporary file is open and pending_
// whether it still has to be renamed or removed. A failed write is remembered in failed_, which
// makes commit discard the file.
OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path) {
  path_ = path;
  // The folder keeps its slash, so out/a.csv in process 12 becomes out/.a.csv.12.part.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  temporary_ = folder + "." + name + "." + std::to_string(::getpid()) + ".part";
  file_ = std::fopen(temporary_.c_str(), "wb");
  pending_ = file_ != nullptr;
  return pending_;
}

void OutputFile::write(std::string_view bytes) {
  if (file_ == nullptr || failed_) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

bool OutputFile::close_temporary() {
  if (file_ == nullptr) return !failed_;
  // fclose flushes buffered bytes, so a write error may show only here.
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

bool OutputFile::commit() {
  if (!pending_) return false;
  if (!close_temporary() || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    discard();
    return false;
  }
  pending_ = false;
  return true;
}

void OutputFile::discard() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (pending_) std::remove(temporary_.c_str());
  pending_ = false;
}

}  // namespace spredix
