// SPDX-License-Identifier: MIT
#include "app/batch/batch_report.h"

#include <cstdio>

#include "app/batch/batch_csv.h"

namespace spredix {

// Turns a batch's merged tally into the summary text, returned as one string; nothing is written
// to a stream here. The parameters and the runs come first, then a table picked by the choice:
// choice 1 compares the mean shares with their binomial expectation, any other lists the occupancy
// figures. Wording comes from the batch texts through fill_in, numbers go through number_text, and
// the alignment helpers pad them into columns. The parts share no state, and each copes with a
// tally that has no run yet.
std::string number_text(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string right_aligned(std::string_view text, int width) {
  const auto w = static_cast<std::size_t>(width);
  // The sizes are compared before subtracting because the unsigned difference would wrap around.
  // At width 4, "7" gets three blanks and "12345" gets one, so neighbouring cells never touch.
  std::string out(text.size() >= w ? 1 : w - text.size(), ' ');
  out += text;
  return out;
}

std::string left_aligned(std::string_view text, int width) {
  const auto w = static_cast<std::size_t>(width);
  // No blank is needed after a full label: the right-aligned cell that follows brings at least one
  // of its own.
  return text.size() >= w ? std::string(text)
                          : std::string(text) + std::string(w - text.size(), ' ');
}

namespace {

constexpr int kColumnWidth = 12;
constexpr int kLabelWidth = 22;

std::string parameters_lines(const BatchTally& tally, const BatchTexts& t) {
  const ExperimentParameters& p = tally.parameters;
  const std::string nx = std::to_string(p.nx), ny = std::to_string(p.ny),
                    n = std::to_string(p.nx * p.ny);
  if (p.choice == 1) {
    std::string out = std::string(t.random_heading) + "\n";
    // Without a first run there are no run constants: the density asked is shown, and "?" for the
    // tosses.
    if (!tally.first)
      return out + fill_in(t.random_field, {nx, ny, n, shortest(p.density), "?"}) + "\n";
    const RunConstants& o = *tally.first;
    out +=
        fill_in(t.random_field, {nx, ny, n, shortest(o.density), std::to_string(o.tosses_made)}) +
        "\n";
    // The line above shows the run's own density, so this one names the density asked.
    if (o.capped) out += fill_in(t.capped, {shortest(p.density)}) + "\n";
    return out;
  }
  const std::string max = tally.first ? std::to_string(tally.first->max_occupancy) : "?";
  return std::string(t.homogeneous_heading) + "\n" +
         fill_in(t.homogeneous_field, {nx, ny, n, std::to_string(p.min_distance), max}) + "\n";
}

std::string runs_lines(const BatchTally& tally, const BatchFacts& facts, const BatchTexts& t) {
  const std::string seed = std::to_string(facts.first_seed);
  std::string out =
      (facts.own_seeds ? fill_in(t.runs_own_seeds, {std::to_string(facts.runs_asked), seed})
                       : fill_in(t.runs, {std::to_string(facts.runs_asked), seed, seed})) +
      "\n";
  if (facts.interrupted) {
    out += fill_in(t.interrupted, {std::to_string(tally.runs), std::to_string(facts.runs_asked)}) +
           "\n";
  }
  out += fill_in(t.errors, {std::to_string(tally.error_count)}) + "\n";
  // The count above has its own field in the tally, so it does not depend on how many seeds are
  // listed here.
  for (const ErrorRun& e : tally.first_errors) {
    out += fill_in(t.error_seed, {std::to_string(e.seed), error_text(e.error)}) + "\n";
  }
  const std::string seconds = number_text("%.3f", facts.seconds);
  out += (facts.threads == 1 ? fill_in(t.wall_time_one_thread, {seconds})
                             : fill_in(t.wall_time, {seconds, std::to_string(facts.threads)})) +
         "\n";
  return out;
}

std::string share_table(const BatchTally& tally, const BatchTexts& t) {
  std::string out = right_aligned(t.share_columns[0], 4);
  for (std::size_t c = 1; c < t.share_columns.size(); ++c)
    out += right_aligned(t.share_columns[c], kColumnWidth);
  out += "\n";
  const long long tosses = tally.first ? tally.first->tosses_made : 0;
  // Widened before multiplying, so that the product is formed in long long.
  const long long positions = static_cast<long long>(tally.parameters.nx) * tally.parameters.ny;
  for (std::size_t k = 0; k < tally.share.size(); ++k) {
    const RunningFigure& f = tally.share[k];
    // The row after kLastShownCount stands for all greater counts together, so its label and its
    // expectation differ from the others'.
    const bool above = k == kLastShownCount + 1;
    const auto kk = static_cast<long long>(k);
    const double expected = above ? binomial_share_above(tosses, positions, kLastShownCount)
                                  : binomial_share(tosses, positions, kk);
    const double error = f.standard_error();
    out += right_aligned(above ? std::string(t.more_than) : std::to_string(k), 4);
    out += right_aligned(number_text("%.4f", f.mean()), kColumnWidth);
    out += right_aligned(number_text("%.4f", f.standard_deviation()), kColumnWidth);
    out += right_aligned(number_text("%.4f", error), kColumnWidth);
    out += right_aligned(number_text("%.4f", expected), kColumnWidth);
    // The deviation in standard errors: a mean of 0.2510 against 0.2500 with an error of 0.0005
    // gives +2.00. An error of zero shows "-" instead of dividing by it.
    out += right_aligned(error > 0 ? number_text("%+.2f", (f.mean() - expected) / error) : "-",
                         kColumnWidth);
    out += "\n";
  }
  return out + std::string(t.share_note) + "\n";
}

std::string fill_table(const BatchTally& tally, const BatchTexts& t) {
  std::string out = std::string(kLabelWidth, ' ');
  for (std::string_view column : t.fill_columns) out += right_aligned(column, kColumnWidth);
  out += "\n";
  // The total as % of the maximum occupancy: the total's figures scaled.
  const double to_share =
      tally.first && tally.first->max_occupancy > 0 ? 100.0 / tally.first->max_occupancy : 0.0;
  // In the order of t.fill_rows, which labels them by index. The total stands twice, the second
  // time as a percentage.
  const RunningFigure* rows[] = {&tally.by_tossing,  &tally.by_filling_in,
                                 &tally.total,       &tally.total,
                                 &tally.tosses_made, &tally.equivalent_distance};
  // Must stay the index of the second total above. With a maximum occupancy of 200 the scale is
  // 0.5, so a mean of 110 shows as 55.000 and a deviation of 4 as 2.000.
  constexpr std::size_t kShareRow = 3;
  for (std::size_t r = 0; r < std::size(rows); ++r) {
    const RunningFigure& f = *rows[r];
    const double scale = r == kShareRow ? to_share : 1.0;
    out += left_aligned(t.fill_rows[r], kLabelWidth);
    out += right_aligned(number_text("%.3f", f.mean() * scale), kColumnWidth);
    out += right_aligned(number_text("%.3f", f.standard_deviation() * scale), kColumnWidth);
    // %.6g drops trailing zeros, so a whole extreme such as 115 shows without decimals.
    out += right_aligned(number_text("%.6g", f.min() * scale), kColumnWidth);
    out += right_aligned(number_text("%.6g", f.max() * scale), kColumnWidth);
    out += "\n";
  }
  return out;
}

}  // namespace

std::string batch_summary(const BatchTally& tally, const BatchFacts& facts, const BatchTexts& t) {
  std::string out = parameters_lines(tally, t) + runs_lines(tally, facts, t) + "\n";
  return out + (tally.parameters.choice == 1 ? share_table(tally, t) : fill_table(tally, t));
}

}  // namespace spredix
