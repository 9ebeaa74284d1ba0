// SPDX-License-Identifier: MIT
// Tests that write to /dev/full or /dev/null as root write to a device of
// their own with the same numbers instead: a writer that wrongly replaced
// what it writes to then spoils the test's folder, not the machine's /dev.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace spredix::test {

// A stand-in for the device `system_path` in `folder` when running as root
// (and mknod works); the device itself otherwise.
inline std::string device_standin(const std::filesystem::path& folder,
                                  const std::string& system_path) {
  struct stat st {};
  if (::geteuid() != 0 || ::stat(system_path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
    return system_path;
  const std::filesystem::path standin =
      folder / ("dev_" + std::filesystem::path(system_path).filename().string());
  if (::mknod(standin.c_str(), S_IFCHR | 0666, st.st_rdev) != 0) return system_path;
  return standin.string();
}

}  // namespace spredix::test
