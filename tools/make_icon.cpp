// SPDX-License-Identifier: MIT
// make_icon SIZE FILE: writes the program's icon (formats/icon.h), SIZE x
// SIZE pixels, as a PNG; make_icon svg FILE: the icon as an SVG picture.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "app/png.h"
#include "platform/files/output_file.h"
#include "formats/icon.h"
#include "formats/palette.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon SIZE|svg FILE\n");
    return 2;
  }
  if (std::string_view(argv[1]) == "svg") {
    std::ofstream out(argv[2], std::ios::binary);
    out << spredix::icon_svg();
    out.close();
    if (!out) {
      std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
      return 2;
    }
    return 0;
  }
  const int size = std::atoi(argv[1]);
  if (size < spredix::kIconSmallest || size > 1024) {
    std::fprintf(stderr, "make_icon: SIZE must be %d to 1024\n", spredix::kIconSmallest);
    return 2;
  }
  const std::vector<std::uint8_t> pixels = spredix::icon_pixels(size);
  const std::vector<std::uint8_t> png =
      spredix::indexed_png(size, size, pixels.data(), spredix::kVgaPalette.data(),
                           static_cast<int>(spredix::kVgaPalette.size()));
  spredix::OutputFile file;
  if (png.empty() || !file.open(argv[2])) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
    return 2;
  }
  file.write({reinterpret_cast<const char*>(png.data()), png.size()});
  if (!file.commit()) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
    return 2;
  }
  return 0;
}
