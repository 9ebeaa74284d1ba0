// SPDX-License-Identifier: MIT
#include "app/batch/batch_chart.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/batch/batch_report.h"
#include "app/batch/chart_drawing.h"

namespace spredix {

namespace {

// The plot area: 63 columns from column 9.
constexpr PlotArea kArea{64, 504};

// Goes over k twice: the first pass finds the greatest height to be drawn, since draw_axes must
// fix the scale before y_of can place anything, and the second draws. Without tally.first the
// second pass writes just the k labels, which leaves a framed chart with no bars.
void draw_shares(Screen& screen, const BatchTally& tally, const BatchTexts& t) {
  constexpr int kSlot = kArea.width / (kLastShownCount + 1);  // 24 pixels, 3 columns
  const long long tosses = tally.first ? tally.first->tosses_made : 0;
  // Widened before the multiplication, so the product is formed in 64 bits and not in the type of
  // nx and ny.
  const long long positions = static_cast<long long>(tally.parameters.nx) * tally.parameters.ny;
  double highest = 0;
  for (int k = 0; k <= kLastShownCount; ++k) {
    const RunningFigure& f = tally.share[static_cast<std::size_t>(k)];
    highest = std::max(
        {highest, f.mean() + f.standard_deviation(), binomial_share(tosses, positions, k)});
  }
  chart_title(screen, fill_in(t.share_chart_title, {std::to_string(tally.share[0].count())}));
  const double top = draw_axes(screen, kArea, 1, t.share_chart_x, t.share_chart_y, highest, false);
  legend(screen, 2, static_cast<int>(t.share_chart_y.size()) + 4,
         {{{kBlock, colour::kCyan}, t.share_chart_legend[0]},
          {{kBar, colour::kBrightWhite}, t.share_chart_legend[1]},
          {{kDash, colour::kLightRed}, t.share_chart_legend[2]}});
  for (int k = 0; k <= kLastShownCount; ++k) {
    const int x = kArea.left + k * kSlot;
    text_at(screen, 29, column_of(x) + 1, kGrey, std::to_string(k));
    if (!tally.first) continue;
    const RunningFigure& f = tally.share[static_cast<std::size_t>(k)];
    const int y_mean = y_of(f.mean(), top);
    // y grows downwards, so a mean too small to rise above kChartBottom gets no bar. Both ends are
    // drawn: x + 4 to x + 19 is 16 pixels, centred in the slot's 24.
    if (y_mean < kChartBottom) box(screen, colour::kCyan, x + 4, y_mean, x + 19, kChartBottom);
    const int y_low = y_of(f.mean() - f.standard_deviation(), top);
    const int y_high = y_of(f.mean() + f.standard_deviation(), top);
    // The order of drawing matters: the deviation's bar and its two caps go over the mean's bar,
    // and the expectation's line over them all.
    box(screen, colour::kBrightWhite, x + 11, y_high, x + 12, y_low);
    box(screen, colour::kBrightWhite, x + 8, y_high, x + 15, y_high);
    box(screen, colour::kBrightWhite, x + 8, y_low, x + 15, y_low);
    const int y_expected = y_of(binomial_share(tosses, positions, k), top);
    box(screen, colour::kLightRed, x + 1, y_expected - 1, x + 22, y_expected);
  }
}

void draw_histogram(Screen& screen, const BatchTally& tally, const BatchTexts& t) {
  const ExperimentParameters& p = tally.parameters;
  const std::string title =
      fill_in(t.fill_chart_title, {std::to_string(tally.total.count()), std::to_string(p.nx),
                                   std::to_string(p.ny), std::to_string(p.min_distance)});
  chart_title(screen, title);
  // Must come before min() and max() are read: with no run to bin, the axes get a scale of 1 and
  // nothing else is drawn.
  if (!tally.first) {
    draw_axes(screen, kArea, 1, t.fill_chart_x, t.fill_chart_y, 1, true);
    return;
  }
  const auto lowest = static_cast<long long>(tally.total.min());
  const auto values = static_cast<long long>(tally.total.max()) - lowest + 1;
  constexpr long long kMostBins = kArea.width / Screen::kCellWidth;
  // Both divisions round up. Totals from 100 to 299 are 200 values; at most 63 bins fit, so each
  // takes (200 + 62) / 63 = 4 values, which makes 50 bins. The last bin may cover fewer values
  // than the others.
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
    // Each run counts with its total, so that tossed / occupied is the tossed share over all the
    // bin's runs.
    bin.occupied += tally.totals.runs(at) * (lowest + v);
  }
  long long highest = 0;
  for (const Bin& bin : binned) highest = std::max(highest, bin.runs);
  const double top = draw_axes(screen, kArea, 1, t.fill_chart_x, t.fill_chart_y,
                               static_cast<double>(highest), true);
  legend(screen, 2, static_cast<int>(t.fill_chart_y.size()) + 4,
         {{{kBlock, colour::kBrightWhite}, t.fill_chart_legend[0]},
          {{kBlock, colour::kCyan}, t.fill_chart_legend[1]}});
  // 50 bins get 504 / 50 = 10 pixels each. A few bins stop at four character cells instead of
  // stretching across the area.
  const int slot = std::min<int>(4 * Screen::kCellWidth, static_cast<int>(kArea.width / bins));
  int free_column = 1;  // the first column a value below the axis may use
  for (long long b = 0; b < bins; ++b) {
    const Bin& bin = binned[static_cast<std::size_t>(b)];
    const int x = kArea.left + static_cast<int>(b) * slot;
    const std::string value = std::to_string(lowest + b * per_bin);
    const int column = column_of(x + slot / 2) - static_cast<int>(value.size() - 1) / 2;
    // A label that would touch the one before is left out. Three digits at column 20 make 25 the
    // next free column, which leaves two blanks.
    if (column >= free_column) {
      text_at(screen, 29, column, kGrey, value);
      free_column = column + static_cast<int>(value.size()) + 2;
    }
    // After the label, so that empty bins keep theirs, and before the division, whose divisor is
    // zero for them.
    if (bin.runs == 0) continue;
    // The bar's height is split in proportion: 10 runs with 800 tossed of 1000 occupied give a
    // tossed part 8 runs high.
    const double by_tossing = static_cast<double>(bin.runs) * static_cast<double>(bin.tossed) /
                              static_cast<double>(bin.occupied);
    const int y_total = y_of(static_cast<double>(bin.runs), top);
    const int y_tossed = y_of(by_tossing, top);
    // Leaves two pixels between bars, yet keeps a bar at least one pixel wide.
    const int x2 = x + std::max(slot - 2, 1) - 1;
    box(screen, colour::kCyan, x, y_total, x2, kChartBottom);
    // Painted over the lower part of the full bar; the cyan still showing above it is the part
    // filled in.
    if (y_tossed < kChartBottom) box(screen, colour::kBrightWhite, x, y_tossed, x2, kChartBottom);
  }
}

}  // namespace

void draw_batch_chart(Screen& screen, const BatchTally& tally, const BatchTexts& texts) {
  open_chart(screen);
  if (tally.parameters.choice == 1) {
    draw_shares(screen, tally, texts);
  } else {
    draw_histogram(screen, tally, texts);
  }
}

}  // namespace spredix
