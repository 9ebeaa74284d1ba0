// SPDX-License-Identifier: MIT
#include "app/batch/batch_csv.h"

#include <charconv>
#include <vector>

#include "app/batch/batch_statistics.h"
#include "app/batch/scales_report.h"

namespace spredix {

namespace {

// Builds the header and the rows of a batch's CSV text, one string per line. A row is the seed,
// the figures of the chosen experiment, the figures across scales if asked for, and the error
// text; both builders collect plain fields and leave quoting, commas and the line end to one
// helper. The header's names and the row's values are separate lists, so a column added to one
// must be added to the other at the same place.
template <class Real>
std::string shortest_text(Real value) {
  // Room enough without checking the result: the shortest form of a double takes at most 24
  // characters.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminating null, so the string is built from the end it returns.
  return {buffer, result.ptr};
}

}  // namespace

// Floats need their own overload: 0.1f gives 0.1, but widened to double first it would give
// 0.10000000149011612.
std::string shortest(float value) { return shortest_text(value); }
std::string shortest(double value) { return shortest_text(value); }

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    // A quote inside is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

namespace {

std::string joined(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += csv_field(fields[i]);
  }
  return line + "\r\n";
}

// The values between the seed and the scales, in the order csv_header names them. csv_row also
// calls this with an empty outcome just to count columns, so their number must depend on the
// choice alone.
std::vector<std::string> figures(int choice, const ExperimentOutcome& outcome) {
  std::vector<std::string> out;
  if (choice == 1) {
    const OccupancyOutcome& o = outcome.occupancy;
    out = {std::to_string(o.positions), shortest(o.tosses)};
    for (float share : o.share) out.push_back(shortest(share));
    out.push_back(shortest(o.share_above_shown));
  } else {
    const FillOutcome& f = outcome.fill;
    // The page's title repeats the total.
    out = {std::to_string(f.positions),     std::to_string(f.min_distance),
           std::to_string(f.max_occupancy), std::to_string(f.by_tossing),
           std::to_string(f.by_filling_in), std::to_string(f.total),
           shortest(f.equivalent_distance), std::to_string(f.tosses_made)};
  }
  return out;
}

}  // namespace

std::string csv_header(const ExperimentParameters& parameters, bool scales) {
  const int choice = parameters.choice;
  std::vector<std::string> names = {"seed"};
  if (choice == 1) {
    names.insert(names.end(), {"positions", "tosses"});
    // One name for each element of the outcome's share, so the two lengths must agree.
    for (int k = 0; k <= kLastShownCount; ++k) names.push_back("share_" + std::to_string(k));
    names.push_back("share_above_" + std::to_string(kLastShownCount));
  } else {
    names.insert(names.end(),
                 {"positions", "required_distance", "max_occupancy", "by_tossing", "by_filling_in",
                  "total_occupancy", "equivalent_distance", "tosses_made"});
  }
  if (scales) {
    const std::vector<std::string> more = scales_csv_names(choice);
    names.insert(names.end(), more.begin(), more.end());
  }
  names.push_back("error");
  return joined(names);
}

std::string csv_row(const ExperimentParameters& parameters, bool scales,
                    const ExperimentOutcome& outcome) {
  const int choice = parameters.choice;
  std::vector<std::string> fields = {std::to_string(outcome.seed)};
  if (outcome.error) {
    // A failed run keeps its place in the table: its figures become empty fields, eight of them
    // for choice 2, so that the error text still lands in the last column.
    const std::size_t columns = figures(choice, ExperimentOutcome{}).size();
    fields.insert(fields.end(), columns, "");
  } else {
    const std::vector<std::string> values = figures(choice, outcome);
    fields.insert(fields.end(), values.begin(), values.end());
  }
  if (scales) {
    // Added for failed runs too; the values must match scales_csv_names in number and order.
    const std::vector<std::string> more = scales_csv_values(parameters, outcome.scales);
    fields.insert(fields.end(), more.begin(), more.end());
  }
  fields.push_back(outcome.error ? error_text(*outcome.error) : "");
  return joined(fields);
}

}  // namespace spredix
