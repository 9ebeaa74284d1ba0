// SPDX-License-Identifier: MIT
// What the batch's charts share: text and boxes on the program's screen in
// pixels (y down), plot areas with the y-axis marks every five text rows,
// each in the middle of a row, and a legend of coloured signs.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "services/screen.h"

namespace spredix {

inline constexpr int kGrey = 7;  // light grey in the VGA palette
inline constexpr char kBlock = '\xDB';
inline constexpr char kBar = '\xB3';
inline constexpr char kDash = '\xC4';

// The plot areas' common height: marks every kMarkSpacing pixels from
// kChartBottom (the middle of row 28) up to kChartTop.
inline constexpr int kChartBottom = 440;
inline constexpr int kMarks = 5;
inline constexpr int kMarkSpacing = 80;
inline constexpr int kChartTop = kChartBottom - kMarks * kMarkSpacing;

// A plot area's pixel columns; its left edge on a column boundary.
struct PlotArea {
  int left;
  int width;
  int right() const { return left + width; }
};

// Opens the screen for a chart: black, pixel coordinates with y down.
void open_chart(Screen& screen);

int row_of(int y);
int column_of(int x);

void text_at(Screen& screen, int row, int column, int colour, std::string_view text);
void box(Screen& screen, int colour, int x1, int y1, int x2, int y2);

// Pixel row of a value on a y axis from 0 to top (clamped to it).
int y_of(double value, double top);

// The title in row 1, centred.
void chart_title(Screen& screen, std::string_view title);

// The axes of an area, its y marks and their values, the y axis's name on
// row 2 from `y_name_column` and the x axis's name on row 30 ending under
// the area's right edge; returns the top of the y axis, a nice step times
// kMarks at least `highest`.
double draw_axes(Screen& screen, PlotArea area, int y_name_column, std::string_view x_name,
                 std::string_view y_name, double highest, bool whole);

// Signs in their colours, each followed by its text in bright white.
using LegendItem = std::pair<std::pair<char, int>, std::string_view>;
void legend(Screen& screen, int row, int column, std::initializer_list<LegendItem> items);

// The step between the y-axis marks: 1, 2, 2.5 or 5 times a power of ten,
// at least `raw`; whole numbers when `whole`.
double nice_step(double raw, bool whole);

}  // namespace spredix
