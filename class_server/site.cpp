// SPDX-License-Identifier: MIT
#include "class_server/site.h"

#include <fstream>
#include <map>
#include <sstream>

namespace spredix::class_server {

namespace fs = std::filesystem;

namespace {

// Answers a request path with a file's bytes, type and status, from one folder. Site::find decodes
// the path, refuses unwanted spellings, and only then goes to the disk through inside(), which
// resolves links and compares the real path with the folder's. The order matters: %2e%2e is seen
// as .. only once it is decoded.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string type_of(const fs::path& path) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".csv", "text/csv; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".ico", "image/x-icon"}};
  // Only the last extension counts, and so does its case: .HTML gets the default type.
  const auto found = kTypes.find(path.extension().string());
  return found == kTypes.end() ? "application/octet-stream" : found->second;
}

std::string whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

SiteAnswer refused() { return {std::nullopt, 400, "the path climbs out of the page's folder"}; }
SiteAnswer none() { return {std::nullopt, 404, "no such file"}; }

}  // namespace

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two characters must follow the %, so a text ending in %4 is refused. %41 gives 4 * 16 + 1 =
    // 65, an A.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

Site::Site(fs::path folder) {
  std::error_code error;
  if (!folder.empty()) folder_ = fs::canonical(folder, error);
  // A folder that cannot be resolved counts as no page: find then answers 404 to well-formed
  // paths.
  if (error) folder_.clear();
}

// Has three outcomes: nothing when the path does not resolve or is no regular file, an empty
// string when it leads outside the folder, else the real path. Callers must check for the empty
// string before they open the result.
std::optional<std::string> Site::inside(const fs::path& path) const {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  if (error) return std::nullopt;
  // The closing slash keeps a neighbouring folder such as site-old from passing as part of site.
  const std::string root = folder_.string() + "/";
  if (real.string().compare(0, root.size(), root) != 0) return std::string();
  if (!fs::is_regular_file(real, error)) return std::nullopt;
  return real.string();
}

SiteAnswer Site::find(std::string_view target, bool takes_gzip) const {
  const std::optional<std::string> decoded = percent_decoded(target);
  if (!decoded || decoded->empty() || decoded->front() != '/') return refused();
  std::string path = *decoded;
  if (path.find("//") != std::string::npos || path.find('\\') != std::string::npos ||
      path.find('\0') != std::string::npos)
    return refused();
  for (std::size_t start = 1; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view segment = std::string_view(path).substr(start, end - start);
    if (segment == "." || segment == "..") return refused();
    start = end + 1;
  }
  if (folder_.empty()) return none();
  if (path.back() == '/') path += "index.html";
  // The leading slash is cut off, since joining an absolute path would replace folder_ altogether.
  const std::optional<std::string> real = inside(folder_ / path.substr(1));
  if (!real) return none();
  if (real->empty()) return refused();  // a link out of the folder
  SiteFile file{{}, type_of(*real), false};
  if (takes_gzip) {
    // The copy may be a link too, so it passes the same test; if it fails, the plain file is sent.
    // The type stays that of the uncompressed file.
    const std::optional<std::string> compressed = inside(*real + ".gz");
    if (compressed && !compressed->empty()) {
      file.body = whole_file(*compressed);
      file.gzip = true;
      return {file, 200, {}};
    }
  }
  file.body = whole_file(*real);
  return {file, 200, {}};
}

}  // namespace spredix::class_server
