// SPDX-License-Identifier: MIT
#include "formats/icon.h"

#include <cstdio>
#include <string_view>

#include "formats/palette.h"

namespace spredix {

namespace {

// W a toss, C a filled-in position, . empty; no two boxes touch, not even
// at a corner, as with a minimum distance of 2.
constexpr std::string_view kField[] = {
    "W..C...W", ".....W..", ".W.W...C", ".....W..", "W.C....W", "....W...", ".W.....C", "...W.W..",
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
      const auto colour =
          static_cast<std::uint8_t>(colour_of(kField[row][static_cast<std::size_t>(column)]));
      for (int y = edge(row); y < edge(row + 1); ++y) {
        for (int x = edge(column); x < edge(column + 1); ++x) {
          pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                 static_cast<std::size_t>(x)] = colour;
        }
      }
    }
  }
  return pixels;
}

// Units of 1/128 of the side: a border of 8 (1/16, as from 64 pixels up)
// and cells of 14.
std::string icon_svg() {
  constexpr int kSide = 128, kBorder = kSide / 16, kCell = (kSide - 2 * kBorder) / kCells;
  const auto rect = [](int x, int y, int side, int index) {
    const Rgb c = kVgaPalette[static_cast<std::size_t>(index)];
    char line[128];
    std::snprintf(line, sizeof line,
                  "  <rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#%02x%02x%02x\"/>\n",
                  x, y, side, side, c.r, c.g, c.b);
    return std::string(line);
  };
  char head[160];
  std::snprintf(head, sizeof head,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 "
                "0 %d %d\">\n",
                kSide, kSide, kSide, kSide);
  std::string svg = head;
  svg += rect(0, 0, kSide, colour::kBlack);
  for (int row = 0; row < kCells; ++row) {
    for (int column = 0; column < kCells; ++column) {
      const int colour = colour_of(kField[row][static_cast<std::size_t>(column)]);
      if (colour != colour::kBlack)
        svg += rect(kBorder + column * kCell, kBorder + row * kCell, kCell, colour);
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace spredix
