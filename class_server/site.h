// SPDX-License-Identifier: MIT
// The built page's files, as a static host serves them: a file's
// gzip-compressed copy beside it when the browser takes one; nothing from
// outside the folder, however the path is spelled.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace spredix::class_server {

struct SiteFile {
  std::string body;
  std::string type;
  bool gzip = false;
};

struct SiteAnswer {
  std::optional<SiteFile> file;
  int status = 200;  // 400 for a path that climbs out, 404 for none
  std::string error;
};

class Site {
 public:
  explicit Site(std::filesystem::path folder);  // empty: no page
  const std::filesystem::path& folder() const { return folder_; }
  // `target` is the request's path, without its query.
  SiteAnswer find(std::string_view target, bool takes_gzip) const;

 private:
  std::filesystem::path folder_;  // its real path
  std::optional<std::string> inside(const std::filesystem::path& path) const;
};

// The path with its %XX escapes decoded; nothing for a bad escape.
std::optional<std::string> percent_decoded(std::string_view text);

}  // namespace spredix::class_server
