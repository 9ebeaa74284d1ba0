// SPDX-License-Identifier: MIT
// An experiment a class takes: the program the page runs and the answers
// its prompts get, as the batch's options take them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace spredix::class_server {

struct Experiment {
  std::string program;  // spredix_en, spredix_nl or spredix_en_fast
  int choice = 1;
  int nx = 0, ny = 0;
  double density = 0;  // choice 1
  int distance = 0;    // choice 2
};

struct ExperimentCheck {
  Experiment experiment;
  std::string error;  // empty when valid
};

// From the request's JSON: every field known, none missing, each in the
// range its prompt takes.
ExperimentCheck experiment_from_json(const nlohmann::json& value);
nlohmann::json experiment_json(const Experiment& experiment);

// The density as the options take it (shortest text of the number).
std::string density_text(const Experiment& experiment);

// The batch's options for it (--runs not included).
std::vector<std::string> batch_options(const Experiment& experiment);

// The figures of the statistics page the page sends, named as the batch's
// CSV columns.
std::vector<std::string> page_figure_names(int choice);

}  // namespace spredix::class_server
