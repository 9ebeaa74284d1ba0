// SPDX-License-Identifier: MIT
#include "class_server/run_body.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "class_server/experiment.h"
#include "class_server/json_body.h"

namespace spredix::class_server {

namespace {

// Checks a posted run in two stages: check_run_body settles the shape of the body, and
// check_figures compares the figures' names once the choice is known. Both stop at the first
// problem and report it as text, empty meaning accepted. RunBody is filled as the checks pass, so
// after an error the later fields still hold their defaults.
constexpr long long kHighestSeed = 4294967295LL;

// 8-4-4-4-12 hex digits, any case; given back in lowercase.
std::optional<std::string> run_id_of(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string id = value.get<std::string>();
  if (id.size() != 36) return std::nullopt;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // One comparison refuses both a dash in the wrong place and another character where a dash
    // belongs.
    if (dash != (id[i] == '-')) return std::nullopt;
    if (!dash && !std::isxdigit(static_cast<unsigned char>(id[i]))) return std::nullopt;
    id[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(id[i])));
  }
  return id;
}

}  // namespace

RunBody check_run_body(const nlohmann::json& body) {
  RunBody out;
  out.error = check_fields(body, {"id", "code", "experiment", "seed", "figures"});
  if (!out.error.empty()) return out;
  // Lookups on a const object need the key to exist, so they must stay behind check_fields.
  const std::optional<std::string> id = run_id_of(body["id"]);
  if (!id) {
    out.error = "id must be a UUID (8-4-4-4-12 hex digits)";
    return out;
  }
  out.id = *id;
  if (!body["code"].is_string()) {
    out.error = "code must be a text";
    return out;
  }
  out.code = body["code"].get<std::string>();
  const nlohmann::json& seed = body["seed"];
  // The range is tested per stored type, since a large unsigned value such as 18446744073709551615
  // would turn negative if read as long long. 4294967296 and -1 are refused, and so is 1.0, which
  // is stored as a floating number.
  if (!seed.is_number_integer() ||
      (seed.is_number_unsigned() &&
       seed.get<unsigned long long>() > static_cast<unsigned long long>(kHighestSeed)) ||
      (!seed.is_number_unsigned() &&
       (seed.get<long long>() < 0 || seed.get<long long>() > kHighestSeed))) {
    out.error = "seed must be a whole number from 0 to 4294967295";
    return out;
  }
  out.seed = static_cast<std::uint32_t>(seed.get<unsigned long long>());
  const nlohmann::json& experiment = body["experiment"];
  if (!experiment.is_number_integer()) {
    out.error = "experiment must be a whole number";
    return out;
  }
  out.experiment_text = experiment.dump();
  // A huge index is no error here: 4294967296 becomes -1, while experiment_text keeps its digits.
  out.experiment =
      experiment.is_number_unsigned() &&
              experiment.get<unsigned long long>() > static_cast<unsigned long long>(kHighestSeed)
          ? -1
          : experiment.get<long long>();
  if (!body["figures"].is_object()) {
    out.error = "figures must be an object";
    return out;
  }
  out.figures = body["figures"];
  return out;
}

std::string check_figures(const nlohmann::json& figures, int choice) {
  const std::vector<std::string> names = page_figure_names(choice);
  for (const auto& item : figures.items()) {
    if (std::find(names.begin(), names.end(), item.key()) == names.end())
      return "unknown figure " + shown_field(item.key()) + " for choice " + std::to_string(choice);
    if (!item.value().is_number()) return "figure " + shown_field(item.key()) + " must be a number";
  }
  // The loop above refuses extra names, this one absent names; it takes both to show that the sets
  // are equal.
  for (const std::string& name : names) {
    if (!figures.contains(name)) return "missing figure " + name;
  }
  return {};
}

}  // namespace spredix::class_server
