// SPDX-License-Identifier: MIT
#include "app/batch/batch_chart.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/batch/batch_report.h"

namespace spredix {

namespace {

constexpr int kGrey = 7;  // light grey in the VGA palette

// The plot area in pixels: the left edge on a column boundary, the
// y-axis marks every five text rows, each in the middle of a row.
constexpr int kLeft = 64;     // column 9
constexpr int kWidth = 504;   // 63 columns
constexpr int kBottom = 440;  // the middle of row 28
constexpr int kMarks = 5;
constexpr int kMarkSpacing = 80;
constexpr int kTop = kBottom - kMarks * kMarkSpacing;

int row_of(int y) { return y / Screen::kCellHeight + 1; }
int column_of(int x) { return x / Screen::kCellWidth + 1; }

void text_at(Screen& screen, int row, int column, int colour, std::string_view text) {
  screen.set_colour(colour);
  screen.move_cursor(row, std::clamp(column, 1, Screen::kColumns));
  screen.print(text.substr(0, static_cast<std::size_t>(screen.columns_left())), false);
}

void box(Screen& screen, int colour, int x1, int y1, int x2, int y2) {
  screen.set_colour(colour);
  screen.fill_box(x1, y1, x2, y2);
}

// Pixel row of a value on the y axis from 0 to top.
int y_of(double value, double top) {
  const double clamped = std::clamp(value, 0.0, top);
  return kBottom - static_cast<int>(std::lround(clamped / top * (kBottom - kTop)));
}

std::string mark_text(double value) { return number_text("%g", value); }

// Title, axes, marks and their values; returns the top of the y axis.
double draw_frame(Screen& screen, std::string_view title, std::string_view x_name, std::string_view y_name,
                  double highest, bool whole) {
  const double step = nice_step(std::max(highest, 1e-9) / kMarks, whole);
  const double top = step * kMarks;
  const int title_column = std::max(1, (Screen::kColumns - static_cast<int>(title.size())) / 2 + 1);
  text_at(screen, 1, title_column, colour::kLightCyan, title);
  text_at(screen, 2, 1, colour::kYellow, y_name);
  text_at(screen, 30, column_of(kLeft + kWidth) - static_cast<int>(x_name.size()), colour::kYellow, x_name);
  for (int i = 0; i <= kMarks; ++i) {
    const int y = kBottom - i * kMarkSpacing;
    const std::string value = mark_text(step * i);
    text_at(screen, row_of(y), column_of(kLeft) - 1 - static_cast<int>(value.size()), kGrey, value);
    box(screen, kGrey, kLeft - 4, y, kLeft - 1, y);
  }
  box(screen, kGrey, kLeft - 1, kTop, kLeft - 1, kBottom);
  box(screen, kGrey, kLeft - 1, kBottom + 1, kLeft + kWidth, kBottom + 1);
  return top;
}

// A legend on row 2, right of the y-axis name: a coloured sign, its text.
void legend(Screen& screen, int column, std::initializer_list<std::pair<std::pair<char, int>, std::string_view>> items) {
  for (const auto& [sign, text] : items) {
    text_at(screen, 2, column, sign.second, std::string(1, sign.first));
    text_at(screen, 2, column + 2, colour::kBrightWhite, text);
    column += 4 + static_cast<int>(text.size());
  }
}

constexpr char kBlock = '\xDB';
constexpr char kBar = '\xB3';
constexpr char kDash = '\xC4';

void draw_shares(Screen& screen, const BatchTally& tally, const BatchTexts& t) {
  constexpr int kSlot = kWidth / (kLastShownCount + 1);  // 24 pixels, 3 columns
  const long long tosses = tally.first ? tally.first->tosses_made : 0;
  const long long positions = static_cast<long long>(tally.parameters.nx) * tally.parameters.ny;
  double highest = 0;
  for (int k = 0; k <= kLastShownCount; ++k) {
    const RunningFigure& f = tally.share[static_cast<std::size_t>(k)];
    highest = std::max({highest, f.mean() + f.standard_deviation(), binomial_share(tosses, positions, k)});
  }
  const double top = draw_frame(screen, fill_in(t.share_chart_title, {std::to_string(tally.share[0].count())}),
                                t.share_chart_x, t.share_chart_y, highest, false);
  legend(screen, static_cast<int>(t.share_chart_y.size()) + 4, {{{kBlock, colour::kCyan}, t.share_chart_legend[0]},
                      {{kBar, colour::kBrightWhite}, t.share_chart_legend[1]},
                      {{kDash, colour::kLightRed}, t.share_chart_legend[2]}});
  for (int k = 0; k <= kLastShownCount; ++k) {
    const int x = kLeft + k * kSlot;
    text_at(screen, 29, column_of(x) + 1, kGrey, std::to_string(k));
    if (!tally.first) continue;
    const RunningFigure& f = tally.share[static_cast<std::size_t>(k)];
    const int y_mean = y_of(f.mean(), top);
    if (y_mean < kBottom) box(screen, colour::kCyan, x + 4, y_mean, x + 19, kBottom);
    const int y_low = y_of(f.mean() - f.standard_deviation(), top);
    const int y_high = y_of(f.mean() + f.standard_deviation(), top);
    box(screen, colour::kBrightWhite, x + 11, y_high, x + 12, y_low);
    box(screen, colour::kBrightWhite, x + 8, y_high, x + 15, y_high);
    box(screen, colour::kBrightWhite, x + 8, y_low, x + 15, y_low);
    const int y_expected = y_of(binomial_share(tosses, positions, k), top);
    box(screen, colour::kLightRed, x + 1, y_expected - 1, x + 22, y_expected);
  }
}

void draw_histogram(Screen& screen, const BatchTally& tally, const BatchTexts& t) {
  const ExperimentParameters& p = tally.parameters;
  const std::string title = fill_in(t.fill_chart_title, {std::to_string(tally.total.count()), std::to_string(p.nx),
                                                         std::to_string(p.ny), std::to_string(p.min_distance)});
  if (!tally.first) {
    draw_frame(screen, title, t.fill_chart_x, t.fill_chart_y, 1, true);
    return;
  }
  const auto lowest = static_cast<long long>(tally.total.min());
  const auto values = static_cast<long long>(tally.total.max()) - lowest + 1;
  constexpr long long kMostBins = kWidth / Screen::kCellWidth;
  const long long per_bin = (values + kMostBins - 1) / kMostBins;
  const long long bins = (values + per_bin - 1) / per_bin;
  struct Bin {
    long long runs = 0, tossed = 0, occupied = 0;
  };
  std::vector<Bin> binned(static_cast<std::size_t>(bins));
  for (long long v = 0; v < values; ++v) {
    const auto at = static_cast<int>(lowest + v);
    Bin& bin = binned[static_cast<std::size_t>(v / per_bin)];
    bin.runs += tally.totals.runs(at);
    bin.tossed += tally.totals.tossed(at);
    bin.occupied += tally.totals.runs(at) * (lowest + v);
  }
  long long highest = 0;
  for (const Bin& bin : binned) highest = std::max(highest, bin.runs);
  const double top = draw_frame(screen, title, t.fill_chart_x, t.fill_chart_y, static_cast<double>(highest), true);
  legend(screen, static_cast<int>(t.fill_chart_y.size()) + 4, {{{kBlock, colour::kBrightWhite}, t.fill_chart_legend[0]},
                      {{kBlock, colour::kCyan}, t.fill_chart_legend[1]}});
  const int slot = std::min<int>(4 * Screen::kCellWidth, static_cast<int>(kWidth / bins));
  int free_column = 1;  // the first column a value below the axis may use
  for (long long b = 0; b < bins; ++b) {
    const Bin& bin = binned[static_cast<std::size_t>(b)];
    const int x = kLeft + static_cast<int>(b) * slot;
    const std::string value = std::to_string(lowest + b * per_bin);
    const int column = column_of(x + slot / 2) - static_cast<int>(value.size() - 1) / 2;
    if (column >= free_column) {
      text_at(screen, 29, column, kGrey, value);
      free_column = column + static_cast<int>(value.size()) + 2;
    }
    if (bin.runs == 0) continue;
    const double by_tossing =
        static_cast<double>(bin.runs) * static_cast<double>(bin.tossed) / static_cast<double>(bin.occupied);
    const int y_total = y_of(static_cast<double>(bin.runs), top);
    const int y_tossed = y_of(by_tossing, top);
    const int x2 = x + std::max(slot - 2, 1) - 1;
    box(screen, colour::kCyan, x, y_total, x2, kBottom);
    if (y_tossed < kBottom) box(screen, colour::kBrightWhite, x, y_tossed, x2, kBottom);
  }
}

}  // namespace

double nice_step(double raw, bool whole) {
  if (whole && raw <= 1) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    const double step = factor * power;
    if (whole && step != std::floor(step)) continue;
    if (step >= raw * (1 - 1e-12)) return step;
  }
  return 10 * power;
}

void draw_batch_chart(Screen& screen, const BatchTally& tally, const BatchTexts& texts) {
  screen.open();
  screen.set_world_window(0, Screen::kHeight - 1, Screen::kWidth - 1, 0);  // pixels, y down
  if (tally.parameters.choice == 1) {
    draw_shares(screen, tally, texts);
  } else {
    draw_histogram(screen, tally, texts);
  }
}

}  // namespace spredix
