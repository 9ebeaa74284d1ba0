// SPDX-License-Identifier: MIT
#include "app/batch/scales_chart.h"

#include <algorithm>
#include <optional>
#include <string>

#include "app/batch/batch_csv.h"
#include "app/batch/batch_report.h"
#include "app/batch/chart_drawing.h"
#include "app/batch/scales_report.h"

namespace spredix {

namespace {

// The cell sides from column 7 to 30, the distances from column 43 to 79.
constexpr int kSideSlot = 32;
constexpr int kDistanceSlot = 14;
constexpr PlotArea kSides{48, kSideSlot* static_cast<int>(kCellSideCount)};
// One slot per distance from 0 on, so a bar's slot number is its distance even when distance 0 is
// not shown.
constexpr PlotArea kDistances{336, kDistanceSlot*(kFarthestPairs + 1)};
constexpr int kDistanceMarkEvery = 5;

struct Bar {
  // Without a mean neither the bar nor its error is drawn and the slot stays empty.
  std::optional<double> mean;
  double standard_error = 0;
};

// A mean as a cyan bar over [x, x + width), its standard error as a
// white bar with caps across its middle; the line at random goes between.
void draw_bar(Screen& screen, int x, int width, const Bar& bar, double top) {
  if (!bar.mean) return;
  const int y_mean = y_of(*bar.mean, top);
  // A mean that rounds to the bottom row draws nothing, since the box includes both ends and would
  // leave a line there. Otherwise a quarter of the slot stays free at each side: a slot of 32 at x
  // = 48 is filled from 56 to 71.
  if (y_mean < kChartBottom)
    box(screen, colour::kCyan, x + width / 4, y_mean, x + width - width / 4 - 1, kChartBottom);
}

void draw_error_bar(Screen& screen, int x, int width, const Bar& bar, double top) {
  if (!bar.mean || bar.standard_error <= 0) return;
  const int middle = x + width / 2;
  const int y_high = y_of(*bar.mean + bar.standard_error, top);
  // y_of clamps at 0, so an error larger than the mean ends on the axis and not below it.
  const int y_low = y_of(*bar.mean - bar.standard_error, top);
  box(screen, colour::kBrightWhite, middle - 1, y_high, middle, y_low);
  // The caps widen with the slot: 12 pixels for a slot of 32 and 6 for one of 14, around a stem of
  // 2.
  box(screen, colour::kBrightWhite, middle - width / 8 - 2, y_high, middle + width / 8 + 1, y_high);
  box(screen, colour::kBrightWhite, middle - width / 8 - 2, y_low, middle + width / 8 + 1, y_low);
}

void draw_random_line(Screen& screen, PlotArea area, const std::optional<double>& random,
                      double top) {
  if (!random) return;
  const int y = y_of(*random, top);
  // The line is two pixels thick and stops at right() - 1, because right() is the first pixel past
  // the area.
  box(screen, colour::kLightRed, area.left, y - 1, area.right() - 1, y);
}

// A value under the middle of a slot, on row 29.
void slot_label(Screen& screen, int x, int width, int value) {
  const std::string text = std::to_string(value);
  // One or two digits start in the middle column, three start one column earlier.
  text_at(screen, 29, column_of(x + width / 2) - static_cast<int>(text.size() - 1) / 2, kGrey,
          text);
}

double highest_of(const std::vector<Bar>& bars, const std::optional<double>& random) {
  // Starting from 1 keeps the axis above 0 without any bars and leaves room for a value at random
  // of 1.
  double highest = std::max(1.0, random.value_or(0));
  for (const Bar& bar : bars) {
    // The upper end of the error counts too, otherwise y_of would cut it off at the top.
    if (bar.mean) highest = std::max(highest, *bar.mean + bar.standard_error);
  }
  return highest;
}

void draw_panel(Screen& screen, PlotArea area, int slot, int y_name_column, std::string_view x_name,
                std::string_view y_name, const std::vector<Bar>& bars,
                const std::optional<double>& random) {
  const double top =
      draw_axes(screen, area, y_name_column, x_name, y_name, highest_of(bars, random), false);
  for (std::size_t i = 0; i < bars.size(); ++i)
    draw_bar(screen, area.left + static_cast<int>(i) * slot, slot, bars[i], top);
  draw_random_line(screen, area, random, top);
  // The error bars need a second pass: drawn along with the bars, they would be crossed by the
  // random line.
  for (std::size_t i = 0; i < bars.size(); ++i) {
    draw_error_bar(screen, area.left + static_cast<int>(i) * slot, slot, bars[i], top);
  }
}

std::string title_of(const BatchTally& tally, const BatchTexts& t) {
  const ExperimentParameters& p = tally.parameters;
  const std::string runs = std::to_string(tally.scales ? tally.scales->runs() : 0);
  const std::string nx = std::to_string(p.nx), ny = std::to_string(p.ny);
  if (p.choice == 1) {
    // The density of tally.first goes before the one in the parameters, which serves only when
    // there is no first.
    const float density = tally.first ? tally.first->density : p.density;
    return fill_in(t.random_scales_chart_title, {runs, nx, ny, shortest(density)});
  }
  return fill_in(t.homogeneous_scales_chart_title, {runs, nx, ny, std::to_string(p.min_distance)});
}

}  // namespace

void draw_scales_chart(Screen& screen, const BatchTally& tally, const BatchTexts& t) {
  open_chart(screen);
  chart_title(screen, title_of(tally, t));
  const ExperimentParameters& p = tally.parameters;
  // The bars start out empty, so a batch without runs still gets its axes, labels and legend.
  std::vector<Bar> sides(kCellSideCount), distances(kFarthestPairs + 1);
  std::optional<double> random_ratio;
  if (tally.scales && tally.scales->runs() > 0) {
    const ScalesTally& scales = *tally.scales;
    random_ratio = scales.random_ratio();
    for (std::size_t s = 0; s < kCellSideCount; ++s) {
      const CellFigure f = scales.cells(s);
      if (f.tiling.used()) sides[s] = {f.ratio, f.standard_error};
    }
    // These are the limits the pairs table uses, so both show the same distances. The upper one
    // never exceeds kFarthestPairs, which keeps the index inside the vector.
    for (int r = first_pair_distance(p.choice); r <= last_pair_distance(p.nx, p.ny); ++r) {
      const PairFigure f = scales.pairs(r);
      distances[static_cast<std::size_t>(r)] = {f.mean, f.standard_error};
    }
  }
  draw_panel(screen, kSides, kSideSlot, 1, t.cells_chart_x, t.cells_chart_y, sides, random_ratio);
  for (std::size_t s = 0; s < kCellSideCount; ++s) {
    // A side the field cannot use gets no label, matching its empty slot.
    if (cell_tiling(p.nx, p.ny, kCellSides[s]).used()) {
      slot_label(screen, kSides.left + static_cast<int>(s) * kSideSlot, kSideSlot, kCellSides[s]);
    }
  }
  const int y_name_column = column_of(kDistances.left) - 5;
  // g(r) is already relative to random placement, so its line is at 1 for every distance.
  draw_panel(screen, kDistances, kDistanceSlot, y_name_column, t.pairs_chart_x, t.pairs_chart_y,
             distances, 1.0);
  // Distances are labelled up to kFarthestPairs even where a small field has no bars; every fifth
  // is enough to read the axis.
  for (int r = 0; r <= kFarthestPairs; r += kDistanceMarkEvery) {
    slot_label(screen, kDistances.left + r * kDistanceSlot, kDistanceSlot, r);
  }
  // The legend shares row 2 with the name of the y axis and starts two columns after its end.
  legend(screen, 2, y_name_column + static_cast<int>(t.pairs_chart_y.size()) + 2,
         {{{kBlock, colour::kCyan}, t.scales_chart_legend[0]},
          {{kBar, colour::kBrightWhite}, t.scales_chart_legend[1]},
          {{kDash, colour::kLightRed}, t.scales_chart_legend[2]}});
}

}  // namespace spredix
