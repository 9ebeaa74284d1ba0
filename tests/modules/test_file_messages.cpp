// SPDX-License-Identifier: MIT
// A name as an error line shows it: quoted, its control characters
// escaped so that it can neither end the line nor command the terminal.
#include "app/file_messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

namespace spredix {
namespace {

TEST(FileMessages, NamesAreQuotedWithTheirControlCharactersEscaped) {
  struct Case {
    std::string name, shown;
  };
  const std::vector<Case> cases = {
      {"runs.csv", R"("runs.csv")"},
      {"", R"("")"},
      {"two\nlines", R"("two\nlines")"},
      {"a\tb", R"("a\tb")"},
      {"\x1b[31mred", R"("\x1b[31mred")"},
      {std::string("nul\0byte", 8), R"("nul\x00byte")"},
      {"\x01\x1f\x7f", R"("\x01\x1f\x7f")"},
      {"\r", R"("\x0d")"},
      {"caf\u00e9 \u20ac", "\"caf\u00e9 \u20ac\""},  // UTF-8 as it is
      {"back\\slash \"quoted\"", R"("back\slash "quoted"")"},
      {"\xff\x80", "\"\xff\x80\""},  // bytes that are no UTF-8, as they are
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_name(c.name), c.shown) << c.shown;
}

TEST(FileMessages, AFileErrorIsOneLineWhateverTheName) {
  std::ostringstream err;
  report_file_error(err, "spredix_en", "--csv",
                    FileError{.kind = FileError::Kind::Write, .path = "a\nb\x1b", .code = ENOENT});
  EXPECT_EQ(err.str(),
            "spredix_en: --csv: cannot write \"a\\nb\\x1b\": No such file or directory\n");
}

}  // namespace
}  // namespace spredix
