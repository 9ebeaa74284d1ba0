// SPDX-License-Identifier: MIT
#include "app/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/file_messages.h"
#include "platform/files/output_file.h"

namespace spredix {

namespace {

struct Named {
  std::string_view option;
  std::string path;
};

// What a name leads to: standard output, a file there now, or a name.
struct Identity {
  enum class Kind { StandardOutput, File, Name, Device };
  Kind kind = Kind::Name;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;
  bool operator==(const Identity&) const = default;
};

// Written in place into standard output, as "-" and /dev/stdout are.
bool names_standard_output(const std::string& path) {
  return descriptor_named(path) == STDOUT_FILENO;
}

// The regular file standard output goes to (`>o.txt`), if it does.
std::optional<std::pair<dev_t, ino_t>> standard_output_file() {
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return std::pair{st.st_dev, st.st_ino};
}

Identity identity_of(const std::string& path) {
  if (names_standard_output(path)) return {.kind = Identity::Kind::StandardOutput};
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (standard_output_file() == std::pair{st.st_dev, st.st_ino})
      return {.kind = Identity::Kind::StandardOutput};
    // Devices (/dev/null, a terminal) and the process's other descriptors
    // take any number of writers.
    if (descriptor_named(path)) return {.kind = Identity::Kind::Device};
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return {.kind = Identity::Kind::Device};
    return {.kind = Identity::Kind::File, .device = st.st_dev, .inode = st.st_ino};
  }
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::weakly_canonical(path, ec);
  return {.kind = Identity::Kind::Name,
          .name = (ec ? std::filesystem::absolute(path, ec) : full).lexically_normal().string()};
}

}  // namespace

std::string same_file_error(const Options& o, const Texts& texts) {
  // The outputs, then the inputs they must not replace.
  const std::vector<Named> files = {
      {"--csv", o.csv},
      {"--plot", o.plot},
      {"--plot-scales", o.plot_scales},
      {"--sums", o.sums},
      {"--dump-text", o.dump_text},
      {"--dump-colours", o.dump_colours},
      {"--dump-screen", o.dump_screen},
      {"--log", o.log},
      {"--from-sums", o.from_sums},
      {"--keys-file", o.keys_file ? *o.keys_file : std::string()},
  };
  constexpr std::size_t kOutputs = 8;
  const OptionErrors& errors = texts.command_line.errors;
  std::vector<Identity> seen;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Identity id = files[i].path.empty() ? Identity{} : identity_of(files[i].path);
    seen.push_back(id);
    if (files[i].path.empty() || id.kind == Identity::Kind::Device) continue;
    // An input named "-" is standard input.
    if (i >= kOutputs && files[i].path == "-") continue;
    for (std::size_t j = 0; j < i && j < kOutputs; ++j) {
      if (files[j].path.empty() || !(seen[j] == id)) continue;
      return fill_in(errors.same_file, {std::string(files[j].option), std::string(files[i].option),
                                        quoted_name(files[i].path)});
    }
    // A file that standard output goes to, named as a file: the summary
    // would go to the file it replaces.
    if (id.kind == Identity::Kind::StandardOutput && !names_standard_output(files[i].path)) {
      return fill_in(errors.same_file,
                     {std::string(files[i].option), std::string(errors.standard_output),
                      quoted_name(files[i].path)});
    }
  }
  return {};
}

}  // namespace spredix
