// SPDX-License-Identifier: MIT
#include "app/batch/scales_report.h"

#include <algorithm>

#include "app/batch/batch_csv.h"
#include "app/batch/batch_report.h"

namespace spredix {

namespace {

// Turns the figures across scales into two tables of fixed column widths and into CSV columns. The
// tables take averages over the runs from the tally's ScalesTally, while a CSV row is computed
// from the ScaleCounts of a single run. The CSV names and values come from separate functions that
// must walk the sides and distances in the same order, or values land under the wrong names. A
// figure that does not exist is a dash in the tables and an empty field in the CSV.
constexpr int kFirstWidth = 4;
constexpr int kTilingWidth = 9;
constexpr int kCellColumnWidth = 11;
constexpr int kPairsWidth = 14;
constexpr int kFigureWidth = 11;

std::string figure(const std::optional<double>& value, const char* format = "%.4f") {
  return value ? number_text(format, *value) : "-";
}

std::string deviation(const std::optional<double>& value, const std::optional<double>& expected,
                      double standard_error) {
  // A standard error of 0 has no scale to measure by and would divide by 0, so it shows a dash.
  if (!value || !expected || standard_error <= 0) return "-";
  // The distance from the expected value in standard errors: 1.5 against 1 with an error of 0.2 is
  // +2.50.
  return number_text("%+.2f", (*value - *expected) / standard_error);
}

std::string cells_table(const BatchTally& tally, const BatchTexts& t) {
  const ScalesTally& scales = *tally.scales;
  std::string out = std::string(t.cells_heading[0]) + "\n" + std::string(t.cells_heading[1]) + "\n";
  out += right_aligned(t.cells_columns[0], kFirstWidth) +
         right_aligned(t.cells_columns[1], kTilingWidth);
  for (std::size_t c = 2; c < t.cells_columns.size(); ++c)
    out += right_aligned(t.cells_columns[c], kCellColumnWidth);
  out += "\n";
  for (std::size_t s = 0; s < kCellSideCount; ++s) {
    const CellFigure f = scales.cells(s);
    // Unused sides get no row here, whereas the CSV keeps their columns and leaves them empty.
    if (!f.tiling.used()) continue;
    const std::string tiling = fill_in(
        t.cells_tiling, {std::to_string(f.tiling.across_x), std::to_string(f.tiling.across_y)});
    out += right_aligned(std::to_string(kCellSides[s]), kFirstWidth) +
           right_aligned(tiling, kTilingWidth);
    // Without runs the means are 0 by default, which would read as a result, so a dash replaces
    // them.
    const bool any = scales.runs() > 0;
    // These six cells must stay in the order of the headings from cells_columns[2] on.
    for (const std::string& cell :
         {any ? number_text("%.4f", f.mean_count) : "-",
          any ? number_text("%.4f", f.mean_variance) : "-", figure(f.ratio),
          f.ratio ? number_text("%.4f", f.standard_error) : "-", figure(f.random),
          deviation(f.ratio, f.random, f.standard_error)}) {
      out += right_aligned(cell, kCellColumnWidth);
    }
    out += "\n";
  }
  const std::string_view random_note =
      tally.parameters.choice == 1 ? t.cells_notes[1] : t.cells_notes[2];
  return out + std::string(t.cells_notes[0]) + "\n" + std::string(random_note) + "\n";
}

std::string pairs_table(const BatchTally& tally, const BatchTexts& t) {
  const ScalesTally& scales = *tally.scales;
  const ExperimentParameters& p = tally.parameters;
  std::string out = std::string(t.pairs_heading[0]) + "\n" + std::string(t.pairs_heading[1]) + "\n";
  out += right_aligned(t.pairs_columns[0], kFirstWidth) +
         right_aligned(t.pairs_columns[1], kPairsWidth) +
         right_aligned(t.pairs_columns[2], kPairsWidth);
  for (std::size_t c = 3; c < t.pairs_columns.size(); ++c)
    out += right_aligned(t.pairs_columns[c], kFigureWidth);
  out += "\n";
  for (int r = first_pair_distance(p.choice); r <= last_pair_distance(p.nx, p.ny); ++r) {
    const PairFigure f = scales.pairs(r);
    const bool any = scales.runs() > 0;
    out += right_aligned(std::to_string(r), kFirstWidth);
    out += right_aligned(any ? number_text("%.2f", f.mean_pairs) : "-", kPairsWidth);
    out += right_aligned(any ? number_text("%.2f", f.expected_pairs) : "-", kPairsWidth);
    out += right_aligned(figure(f.mean), kFigureWidth);
    out += right_aligned(f.mean ? number_text("%.4f", f.standard_error) : "-", kFigureWidth);
    // The pair correlation is measured against 1, its value when as many pairs are found as random
    // placement expects.
    out += right_aligned(deviation(f.mean, 1.0, f.standard_error), kFigureWidth);
    out += "\n";
  }
  return out + std::string(t.pairs_note) + "\n";
}

}  // namespace

// Only independent tosses can put two occupations on one position, so distance 0 has meaning in
// choice 1 alone.
int first_pair_distance(int choice) { return choice == 1 ? 0 : 1; }

// The farthest positions differ by the longer side less one: 9 on a 10 x 6 field, if
// kFarthestPairs allows it.
int last_pair_distance(int nx, int ny) { return std::min(kFarthestPairs, std::max(nx, ny) - 1); }

std::string scales_tables(const BatchTally& tally, const BatchTexts& texts) {
  // A batch without a scales tally adds nothing to the report, not even the blank line.
  if (!tally.scales) return {};
  std::string out = "\n";
  out += cells_table(tally, texts);
  out += "\n";
  out += pairs_table(tally, texts);
  return out;
}

std::vector<std::string> scales_csv_names(int choice) {
  std::vector<std::string> names;
  for (const int side : kCellSides) {
    names.push_back("cell_mean_s" + std::to_string(side));
    names.push_back("cell_variance_s" + std::to_string(side));
  }
  // The names run to kFarthestPairs whatever the field, so the header depends on the choice alone.
  for (int r = first_pair_distance(choice); r <= kFarthestPairs; ++r) {
    names.push_back("pair_correlation_r" + std::to_string(r));
  }
  return names;
}

std::vector<std::string> scales_csv_values(const ExperimentParameters& p,
                                           const std::optional<ScaleCounts>& counts) {
  std::vector<std::string> values;
  for (std::size_t s = 0; s < kCellSideCount; ++s) {
    const CellTiling tiling = cell_tiling(p.nx, p.ny, kCellSides[s]);
    // Both fields are pushed even when they are empty, since leaving one out would shift the
    // columns after it.
    const bool shown = counts && tiling.used();
    values.push_back(shown ? shortest(cell_mean(counts->cells[s], tiling)) : "");
    values.push_back(shown ? shortest(cell_variance(counts->cells[s], tiling)) : "");
  }
  for (int r = first_pair_distance(p.choice); r <= kFarthestPairs; ++r) {
    // Distances beyond the field expect no pair, so pair_correlation returns nothing and the field
    // stays empty.
    const std::optional<double> g = counts ? pair_correlation(*counts, p, r) : std::nullopt;
    values.push_back(g ? shortest(*g) : "");
  }
  return values;
}

}  // namespace spredix
