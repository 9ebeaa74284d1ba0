// SPDX-License-Identifier: MIT
// The graphics screen: a 640x480 indexed framebuffer with an 80x30 text
// layer in 8x16 cells, the text cursor, the current colour and the world
// window. No platform code here: the backends show its pixels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/palette.h"

namespace spredix {

class Screen {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  static constexpr int kColumns = 80;
  static constexpr int kRows = 30;
  static constexpr int kCellWidth = 8;
  static constexpr int kCellHeight = 16;

  struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t colour = 0;
    bool written = false;
  };

  Screen();

  // The screen and cursor as a freshly opened screen has them.
  void open();
  // All black, cursor to row 1 column 1; colour and window unchanged.
  void clear();
  // Each throws RuntimeError (IllegalFunctionCall) for a value out of range.
  void set_colour(int colour);
  void move_cursor(int row, int column);
  void set_world_window(double x1, double y1, double x2, double y2);
  // Writes code page 437 text at the cursor, wrapping at column 80 and
  // scrolling the whole screen up one row past row 30.
  void print(std::string_view text, bool end_line);
  // Fills the box between two world points, both corner pixels included.
  void fill_box(double x1, double y1, double x2, double y2);

  int row() const { return row_; }
  int column() const { return column_ > kColumns ? kColumns : column_; }
  int colour() const { return colour_; }
  // Columns left on the cursor's row, the cursor's own included.
  int columns_left() const { return column_ > kColumns ? 0 : kColumns - column_ + 1; }

  const Cell& cell(int row, int column) const {
    return cells_[(row - 1) * kColumns + (column - 1)];
  }
  const std::uint8_t* pixels() const { return pixels_.data(); }
  std::uint8_t pixel(int x, int y) const { return pixels_[y * kWidth + x]; }
  // Goes up with every change of the pixels, so a backend can tell a new
  // picture from the one it showed last.
  std::uint64_t version() const { return version_; }

  // The text layer as 30 lines of 80 characters in UTF-8, each ended by a
  // newline; a blank where nothing was written since the last clear.
  std::string text_dump() const;
  // The same grid, one hexadecimal colour digit per cell ("0" if unwritten).
  std::string colour_dump() const;

  static const std::array<Rgb, 16>& palette();

 private:
  void put_character(std::uint8_t c);
  void new_line();
  void scroll_up();
  void paint_cell(int row, int column);
  int map_x(double x) const;
  int map_y(double y) const;

  std::array<std::uint8_t, kWidth * kHeight> pixels_{};
  std::array<Cell, kColumns * kRows> cells_{};
  int row_ = 1;
  int column_ = 1;  // 81: the row is full, the next character wraps first
  int colour_ = 15;
  double wx1_ = 0, wy1_ = kHeight - 1, wx2_ = kWidth - 1, wy2_ = 0;  // pixel coordinates
  std::uint64_t version_ = 0;
};

}  // namespace spredix
