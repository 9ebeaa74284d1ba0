// SPDX-License-Identifier: MIT
// The picture rule from the command line, for the window's and the page's
// tests, which compare what they show with the rule's own output:
//
//   spredix_picture_rule place WIDTH HEIGHT whole|fit
//       prints "X Y W H": the picture's place in a space of WIDTH x HEIGHT
//   spredix_picture_rule scale IN W H OUT TW TH
//       scales IN, W x H raw RGBA pixels (as ImageMagick's rgba: writes
//       them), to TW x TH, written to OUT the same way
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/picture_scale.h"

namespace {

int usage() {
  std::cerr << "usage: spredix_picture_rule place WIDTH HEIGHT whole|fit\n"
               "       spredix_picture_rule scale IN W H OUT TW TH\n";
  return 2;
}

int place(int width, int height, const std::string& mode) {
  const std::optional<spredix::ScaleMode> scale = spredix::parse_scale_mode(mode);
  if (!scale) return usage();
  const spredix::PicturePlace p = spredix::place_picture(width, height, *scale);
  std::cout << p.x << ' ' << p.y << ' ' << p.width << ' ' << p.height << '\n';
  return 0;
}

int scale(const std::string& in, int width, int height, const std::string& out, int target_width,
          int target_height) {
  std::ifstream input(in, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(input),
                                std::istreambuf_iterator<char>()};
  const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (width <= 0 || height <= 0 || target_width <= 0 || target_height <= 0 ||
      bytes.size() != count * 4) {
    std::cerr << "spredix_picture_rule: " << in << " is not " << width << "x" << height
              << " RGBA pixels\n";
    return 2;
  }
  std::vector<std::uint32_t> source(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = [&](std::size_t k) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[4 * i + k]));
    };
    source[i] = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
  }
  const std::vector<std::uint32_t> target =
      spredix::scale_picture(source, width, height, target_width, target_height);
  std::ofstream output(out, std::ios::binary);
  for (const std::uint32_t p : target) {
    const char rgba[4] = {static_cast<char>(p & 0xFF), static_cast<char>(p >> 8 & 0xFF),
                          static_cast<char>(p >> 16 & 0xFF), static_cast<char>(p >> 24)};
    output.write(rgba, 4);
  }
  return output ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 4 && args[0] == "place")
      return place(std::stoi(args[1]), std::stoi(args[2]), args[3]);
    if (args.size() == 7 && args[0] == "scale") {
      return scale(args[1], std::stoi(args[2]), std::stoi(args[3]), args[4], std::stoi(args[5]),
                   std::stoi(args[6]));
    }
  } catch (const std::exception&) {
    // a size that is not a number
  }
  return usage();
}
