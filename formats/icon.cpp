// SPDX-License-Identifier: MIT
#include "formats/icon.h"

#include <string_view>

#include "formats/palette.h"

namespace spredix {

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
static_assert(kCells == kIconSmallest);

int colour_of(char cell) {
  switch (cell) {
    case 'W': return colour::kBrightWhite;
    case 'C': return colour::kCyan;
    default: return colour::kBlack;
  }
}

}  // namespace

// Square cells of whole pixels, so every box has the same size; from 64
// pixels up the field leaves a black border of about 1/16 on each side.
std::vector<std::uint8_t> icon_pixels(int size) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size),
                                   colour::kBlack);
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

}  // namespace spredix
