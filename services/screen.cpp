// SPDX-License-Identifier: MIT
#include "services/screen.h"

#include <algorithm>
#include <cmath>

#include "formats/ascii.h"
#include "formats/cp437.h"
#include "formats/errors.h"
#include "formats/font.h"
#include "formats/palette.h"

namespace spredix {

namespace {

// Keeps text in two forms: cells for the dumps, and colour indices in the pixel buffer that boxes
// also fill. Text runs from print() through put_character(), which wraps, records the cell and
// paints it; boxes are mapped through the world window and leave the cells as they are. The public
// drawing calls raise version_, so the private helpers need not. The setters check before they
// store, so a throw leaves the old state.
void illegal_function_call() { throw RuntimeError(ErrorKind::IllegalFunctionCall); }

// Halves go up, below zero too: 2.5 gives 3 and -2.5 gives -2.
int round_to_pixel(double v) {
  // Far outside the screen a box is clipped anyway; keep the value in int range.
  return static_cast<int>(std::floor(std::clamp(v, -1e6, 1e6) + 0.5));
}

}  // namespace

const std::array<Rgb, 16>& Screen::palette() { return kVgaPalette; }

Screen::Screen() { open(); }

void Screen::open() {
  colour_ = 15;
  // With these corners world coordinates equal pixels: y = 100 maps to 479 - (100 - 479) * 479 /
  // (0 - 479) = 100.
  wx1_ = 0;
  wy1_ = kHeight - 1;
  wx2_ = kWidth - 1;
  wy2_ = 0;
  clear();
}

void Screen::clear() {
  pixels_.fill(0);
  cells_.fill(Cell{});
  row_ = 1;
  column_ = 1;
  ++version_;
}

void Screen::set_colour(int colour) {
  if (colour < 0 || colour > 15) illegal_function_call();
  colour_ = colour;
}

void Screen::move_cursor(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) illegal_function_call();
  row_ = row;
  column_ = column;
}

void Screen::set_world_window(double x1, double y1, double x2, double y2) {
  // An empty side would make map_x or map_y divide by zero. Reversed corners are allowed and
  // mirror the picture.
  if (x1 == x2 || y1 == y2) illegal_function_call();
  wx1_ = x1;
  wy1_ = y1;
  wx2_ = x2;
  wy2_ = y2;
}

int Screen::map_x(double x) const {
  return round_to_pixel((x - wx1_) * (kWidth - 1) / (wx2_ - wx1_));
}

// wy1_ lands on the bottom pixel row and wy2_ on the top one. With a window from 0 to 10, y = 5
// gives 239.5, rounded to row 240.
int Screen::map_y(double y) const {
  return round_to_pixel((kHeight - 1) - (y - wy1_) * (kHeight - 1) / (wy2_ - wy1_));
}

void Screen::fill_box(double x1, double y1, double x2, double y2) {
  int px1 = map_x(x1), px2 = map_x(x2);
  int py1 = map_y(y1), py2 = map_y(y2);
  // The corners may come in either order, and the y mapping can reverse them, so they are sorted
  // before clipping.
  if (px1 > px2) std::swap(px1, px2);
  if (py1 > py2) std::swap(py1, py2);
  px1 = std::max(px1, 0);
  py1 = std::max(py1, 0);
  px2 = std::min(px2, kWidth - 1);
  py2 = std::min(py2, kHeight - 1);
  // A box wholly off the screen ends up reversed, as 700 to 710 becomes 700 to 639; nothing is
  // drawn and version_ stays.
  if (px1 > px2 || py1 > py2) return;
  const auto colour = static_cast<std::uint8_t>(colour_);
  for (int y = py1; y <= py2; ++y) {
    std::fill_n(pixels_.begin() + y * kWidth + px1, px2 - px1 + 1, colour);
  }
  ++version_;
}

void Screen::print(std::string_view text, bool end_line) {
  for (char c : text) put_character(static_cast<std::uint8_t>(c));
  if (end_line) new_line();
  ++version_;
}

void Screen::put_character(std::uint8_t c) {
  // The wrap waits for the next character, so 80 characters followed by a line end move down one
  // row, not two.
  if (column_ > kColumns) new_line();
  Cell& cell = cells_[(row_ - 1) * kColumns + (column_ - 1)];
  cell = Cell{c, static_cast<std::uint8_t>(colour_), true};
  paint_cell(row_, column_);
  ++column_;
}

void Screen::new_line() {
  column_ = 1;
  if (row_ == kRows) {
    scroll_up();
  } else {
    ++row_;
  }
}

void Screen::scroll_up() {
  constexpr int kRowPixels = kWidth * kCellHeight;
  // The ranges overlap, which std::copy permits because the destination starts before the source.
  // Boxes move up with the text.
  std::copy(pixels_.begin() + kRowPixels, pixels_.end(), pixels_.begin());
  std::fill(pixels_.end() - kRowPixels, pixels_.end(), std::uint8_t{0});
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{});
}

void Screen::paint_cell(int row, int column) {
  const Cell& cell = this->cell(row, column);
  const std::uint8_t* glyph = kFont8x16[cell.character];
  std::uint8_t* origin =
      pixels_.data() + (row - 1) * kCellHeight * kWidth + (column - 1) * kCellWidth;
  for (int y = 0; y < kCellHeight; ++y) {
    std::uint8_t* line = origin + y * kWidth;
    for (int x = 0; x < kCellWidth; ++x) {
      // The high bit is the leftmost pixel. Clear bits paint 0, so a character replaces whatever
      // was behind it.
      line[x] = (glyph[y] & (0x80 >> x)) ? cell.colour : 0;
    }
  }
}

std::string Screen::text_dump() const {
  std::string out;
  out.reserve(kRows * (kColumns * 3 + 1));
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Cell& cl = cell(r, c);
      out += cl.written ? cp437_to_utf8(cl.character) : std::string(" ");
    }
    out += '\n';
  }
  return out;
}

std::string Screen::colour_dump() const {
  std::string out;
  out.reserve(kRows * (kColumns + 1));
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Cell& cl = cell(r, c);
      out += cl.written ? ascii::kHexDigits[cl.colour & 15] : '0';
    }
    out += '\n';
  }
  return out;
}

}  // namespace spredix
