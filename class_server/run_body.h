// SPDX-License-Identifier: MIT
// The body of a run the page sends (POST /api/runs), checked field by
// field before anything is computed.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace spredix::class_server {

struct RunBody {
  std::string id;  // the page's UUID, in lowercase
  std::string code;
  long long experiment = 0;     // -1 for an index past any class's
  std::string experiment_text;  // the index as the body wrote it
  std::uint32_t seed = 0;
  nlohmann::json figures;
  std::string error;  // empty when the body is well formed
};

RunBody check_run_body(const nlohmann::json& body);

// The figures are exactly the statistics page's of that choice, each a
// number; else a one-line error.
std::string check_figures(const nlohmann::json& figures, int choice);

}  // namespace spredix::class_server
