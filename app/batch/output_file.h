// SPDX-License-Identifier: MIT
// A file that appears under its name only when it is whole: written under
// a temporary name in the same folder, then renamed.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace spredix {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // an unfinished file is removed

  // Creates the temporary file, so that a folder that is missing or not
  // writable shows before any work is done. False when it cannot.
  bool open(const std::string& path);
  bool is_open() const { return file_ != nullptr; }
  const std::string& temporary_path() const { return temporary_; }

  void write(std::string_view bytes);
  // Closes the temporary file (so another writer may fill it).
  bool close_temporary();
  // Gives the file its name: false (and nothing left) when any write,
  // the close or the rename failed.
  bool commit();
  // Removes the temporary file.
  void discard();

 private:
  std::string path_, temporary_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  bool pending_ = false;  // the temporary file exists
};

}  // namespace spredix
