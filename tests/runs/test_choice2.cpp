// SPDX-License-Identifier: MIT
// Menu choice 2, the homogeneous distribution: the checked and fast builds
// agree (the screens themselves are golden runs).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace spredix::test {
namespace {

// Choice 2 with the three answers, then a snapshot over the finished
// picture and one on the statistics page, each dismissed by a key.
std::string choice_two(const std::string& answers) {
  return kPastHelp + "2<Enter>" + answers + "<snap field>x<snap page>x";
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Choice2, CheckedAndFastProgramsGiveTheSameRun) {
  for (const unsigned seed : {5u, 11u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string keys = choice_two("80<Enter>60<Enter>2<Enter>");
    const RunResult checked = run({.program = "spredix_en", .keys = keys, .seed = seed});
    const RunResult fast = run({.program = "spredix_en_fast", .keys = keys, .seed = seed});
    for (const char* snap : {"field", "page"}) {
      EXPECT_EQ(checked.snaps.at(snap).rows, fast.snaps.at(snap).rows) << snap;
      EXPECT_EQ(checked.snaps.at(snap).colours, fast.snaps.at(snap).colours) << snap;
    }
    auto picture = [](const RunResult& r) {
      return file_bytes(std::filesystem::path(r.png_path).parent_path() / "snaps" / "field.png");
    };
    const std::string picture_checked = picture(checked);
    EXPECT_FALSE(picture_checked.empty());
    EXPECT_EQ(picture_checked, picture(fast));
    EXPECT_EQ(checked.tunes(), fast.tunes());
  }
}

}  // namespace
}  // namespace spredix::test
