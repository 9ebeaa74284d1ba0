// SPDX-License-Identifier: MIT
#include "class_server/experiment.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include "class_server/json_body.h"
#include "steps/parameters.h"

namespace spredix::class_server {

namespace {

// Turns a request's JSON into a checked Experiment, and an Experiment back into JSON and
// command-line options. The check settles program and choice first, because choice decides whether
// density or distance belongs in the request; field names come next and number ranges last. The
// functions that write an Experiment out check nothing themselves: they branch on choice and read
// the one member that goes with it, so they count on a value that has passed the check.
constexpr std::array kPrograms = {"spredix_en", "spredix_nl", "spredix_en_fast"};

// The type test has to come first, since get on a string would throw. A JSON 5 passes but 5.0 is
// stored as floating point and is refused, though it is whole.
bool whole_in(const nlohmann::json& value, int low, int high) {
  return value.is_number_integer() && value.get<long long>() >= low &&
         value.get<long long>() <= high;
}

std::string shortest(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return {buffer, result.ptr};
}

std::string range_text(std::string_view name, int low, int high) {
  return std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
         std::to_string(high);
}

}  // namespace

ExperimentCheck experiment_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return {{}, "an experiment must be an object"};
  Experiment e;
  const auto program = value.find("program");
  if (program == value.end() || !program->is_string() ||
      std::find(kPrograms.begin(), kPrograms.end(), program->get<std::string>()) == kPrograms.end())
    return {{}, "program must be spredix_en, spredix_nl or spredix_en_fast"};
  e.program = program->get<std::string>();
  const auto choice = value.find("choice");
  if (choice == value.end() || !whole_in(*choice, 1, 2)) return {{}, "choice must be 1 or 2"};
  e.choice = choice->get<int>();
  // The set depends on choice, so a choice 1 request that also carries distance is refused as
  // having an unknown field.
  const std::set<std::string> known = {"program", "choice", "nx", "ny",
                                       e.choice == 1 ? "density" : "distance"};
  for (const auto& item : value.items()) {
    if (!known.contains(item.key()))
      return {{},
              "unknown field " + shown_field(item.key()) + " in an experiment of choice " +
                  std::to_string(e.choice)};
  }
  // This must precede the value["nx"] lookups below: operator[] on a const JSON object requires
  // the key to exist.
  for (const auto& name : known) {
    if (!value.contains(name)) return {{}, "missing field " + name + " in an experiment"};
  }
  if (!whole_in(value["nx"], kNxPrompt.min, kNxPrompt.max))
    return {{}, range_text("nx", kNxPrompt.min, kNxPrompt.max)};
  if (!whole_in(value["ny"], kNyPrompt.min, kNyPrompt.max))
    return {{}, range_text("ny", kNyPrompt.min, kNyPrompt.max)};
  e.nx = value["nx"].get<int>();
  e.ny = value["ny"].get<int>();
  if (e.choice == 1) {
    // The program keeps D in single precision, as the batch's --density
    // reads it: a value that is 0 there is no density.
    const nlohmann::json& d = value["density"];
    // For example, 1e-50 is above 0 as a double but becomes 0 as a float, so it is refused.
    if (!d.is_number() || !(static_cast<float>(d.get<double>()) > 0) ||
        d.get<double>() > kDensityPrompt.max)
      return {{}, "density must be above 0 and at most 10"};
    e.density = d.get<double>();
  } else {
    // The distance is limited by the shorter side: with nx 40 and ny 25 the highest one taken is
    // 25. Both sides have passed their checks by here.
    const int smaller = std::min(e.nx, e.ny);
    if (!whole_in(value["distance"], kDistancePrompt.min, smaller))
      return {{}, range_text("distance", kDistancePrompt.min, smaller)};
    e.distance = value["distance"].get<int>();
  }
  return {e, {}};
}

// Writes just the fields that experiment_from_json accepts for this choice, so the result can be
// read back by it.
nlohmann::json experiment_json(const Experiment& e) {
  nlohmann::json out = {{"program", e.program}, {"choice", e.choice}, {"nx", e.nx}, {"ny", e.ny}};
  if (e.choice == 1) {
    out["density"] = e.density;
  } else {
    out["distance"] = e.distance;
  }
  return out;
}

std::string density_text(const Experiment& e) { return shortest(e.density); }

std::vector<std::string> batch_options(const Experiment& e) {
  std::vector<std::string> out = {"--choice", std::to_string(e.choice),
                                  "--nx",     std::to_string(e.nx),
                                  "--ny",     std::to_string(e.ny)};
  if (e.choice == 1) {
    out.insert(out.end(), {"--density", density_text(e)});
  } else {
    out.insert(out.end(), {"--distance", std::to_string(e.distance)});
  }
  return out;
}

std::vector<std::string> page_figure_names(int choice) {
  if (choice == 2) {
    return {"positions",     "required_distance", "max_occupancy",      "by_tossing",
            "by_filling_in", "total_occupancy",   "equivalent_distance"};
  }
  std::vector<std::string> names = {"positions", "tosses"};
  // The bound is inclusive: a last count of 3 would give share_0 to share_3, four names.
  for (int k = 0; k <= kLastShownCount; ++k) names.push_back("share_" + std::to_string(k));
  return names;
}

}  // namespace spredix::class_server
