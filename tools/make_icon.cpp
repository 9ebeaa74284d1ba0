// make_icon SIZE FILE: writes the program's icon, SIZE x SIZE pixels, as a
// PNG: a small field of boxes as menu choice 2 draws it, the tosses in white
// and the positions filled in afterwards in cyan, on black.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/png.h"
#include "formats/palette.h"

namespace {

// W a toss, C a filled-in position, . empty; no two boxes touch, not even
// at a corner, as with a minimum distance of 2.
constexpr std::string_view kField[] = {
    "W..C...W",
    ".....W..",
    ".W.W...C",
    ".....W..",
    "W.C....W",
    "....W...",
    ".W.....C",
    "...W.W..",
};
constexpr int kCells = 8;

int colour_of(char cell) {
  switch (cell) {
    case 'W': return spredix::colour::kBrightWhite;
    case 'C': return spredix::colour::kCyan;
    default: return spredix::colour::kBlack;
  }
}

// Square cells of whole pixels, so every box has the same size; from 64
// pixels up the field leaves a black border of about 1/16 on each side.
std::vector<std::uint8_t> icon_pixels(int size) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size),
                                   spredix::colour::kBlack);
  const int least_margin = size >= 64 ? size / 16 : 0;
  const int cell = (size - 2 * least_margin) / kCells;
  const int margin = (size - kCells * cell) / 2;
  const auto edge = [&](int index) { return margin + index * cell; };
  for (int row = 0; row < kCells; ++row) {
    for (int column = 0; column < kCells; ++column) {
      const auto colour = static_cast<std::uint8_t>(colour_of(kField[row][static_cast<std::size_t>(column)]));
      for (int y = edge(row); y < edge(row + 1); ++y) {
        for (int x = edge(column); x < edge(column + 1); ++x) {
          pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)] = colour;
        }
      }
    }
  }
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon SIZE FILE\n");
    return 2;
  }
  const int size = std::atoi(argv[1]);
  if (size < kCells || size > 1024) {
    std::fprintf(stderr, "make_icon: SIZE must be %d to 1024\n", kCells);
    return 2;
  }
  const std::vector<std::uint8_t> pixels = icon_pixels(size);
  if (!spredix::write_png(argv[2], size, size, pixels.data(), spredix::kVgaPalette.data(),
                          static_cast<int>(spredix::kVgaPalette.size()))) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
    return 2;
  }
  return 0;
}
