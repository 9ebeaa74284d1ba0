// SPDX-License-Identifier: MIT
#include "app/batch/chart_drawing.h"

#include <algorithm>
#include <cmath>

#include "app/batch/batch_report.h"

namespace spredix {

// Paints the parts the charts share by turning pixel positions into text rows and columns and
// putting strings and boxes on one Screen. open_chart comes first, because y_of and the boxes
// count pixels downwards. draw_axes rounds the highest value up through nice_step and returns the
// top of the axis, which the caller hands to y_of so that its bars and the marks keep one scale.
// Text and boxes set their colour before drawing, so nothing depends on the colour left by an
// earlier call.
void open_chart(Screen& screen) {
  screen.open();
  screen.set_world_window(0, Screen::kHeight - 1, Screen::kWidth - 1, 0);  // pixels, y down
}

int row_of(int y) { return y / Screen::kCellHeight + 1; }
int column_of(int x) { return x / Screen::kCellWidth + 1; }

void text_at(Screen& screen, int row, int column, int colour, std::string_view text) {
  screen.set_colour(colour);
  // The cursor moves first because columns_left() is then asked from the new position; longer text
  // loses its end.
  screen.move_cursor(row, std::clamp(column, 1, Screen::kColumns));
  screen.print(text.substr(0, static_cast<std::size_t>(screen.columns_left())), false);
}

void box(Screen& screen, int colour, int x1, int y1, int x2, int y2) {
  screen.set_colour(colour);
  screen.fill_box(x1, y1, x2, y2);
}

int y_of(double value, double top) {
  const double clamped = std::clamp(value, 0.0, top);
  // A value of 2.5 with top 5 lies 200 of the 400 pixels up, at y 240. top must be above 0.
  return kChartBottom - static_cast<int>(std::lround(clamped / top * (kChartBottom - kChartTop)));
}

void chart_title(Screen& screen, std::string_view title) {
  const int title_column = std::max(1, (Screen::kColumns - static_cast<int>(title.size())) / 2 + 1);
  text_at(screen, 1, title_column, colour::kLightCyan, title);
}

double draw_axes(Screen& screen, PlotArea area, int y_name_column, std::string_view x_name,
                 std::string_view y_name, double highest, bool whole) {
  // The floor of 1e-9 keeps the logarithm in nice_step defined when nothing was counted. A highest
  // value of 7.3 asks for 1.46 per mark, gets 2, and the axis ends at 10.
  const double step = nice_step(std::max(highest, 1e-9) / kMarks, whole);
  const double top = step * kMarks;
  text_at(screen, 2, y_name_column, colour::kYellow, y_name);
  text_at(screen, 30, column_of(area.right()) - static_cast<int>(x_name.size()), colour::kYellow,
          x_name);
  for (int i = 0; i <= kMarks; ++i) {
    const int y = kChartBottom - i * kMarkSpacing;
    const std::string value = number_text("%g", step * i);
    // Taking off the length makes the values end in the same column, leaving one column for the
    // tick.
    text_at(screen, row_of(y), column_of(area.left) - 1 - static_cast<int>(value.size()), kGrey,
            value);
    box(screen, kGrey, area.left - 4, y, area.left - 1, y);
  }
  box(screen, kGrey, area.left - 1, kChartTop, area.left - 1, kChartBottom);
  box(screen, kGrey, area.left - 1, kChartBottom + 1, area.right(), kChartBottom + 1);
  return top;
}

void legend(Screen& screen, int row, int column, std::initializer_list<LegendItem> items) {
  for (const auto& [sign, text] : items) {
    text_at(screen, row, column, sign.second, std::string(1, sign.first));
    text_at(screen, row, column + 2, colour::kBrightWhite, text);
    column += 4 + static_cast<int>(text.size());
  }
}

double nice_step(double raw, bool whole) {
  if (whole && raw <= 1) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    const double step = factor * power;
    // With whole, 2.5 is passed over but 25 is kept, so a raw step of 2.2 becomes 5.
    if (whole && step != std::floor(step)) continue;
    // The small tolerance accepts a step that raw exceeds only by rounding.
    if (step >= raw * (1 - 1e-12)) return step;
  }
  return 10 * power;
}

}  // namespace spredix
