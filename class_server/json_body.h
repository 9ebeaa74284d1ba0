// SPDX-License-Identifier: MIT
// A request's JSON body read with its limits: well formed, an object at
// the top, nesting no deeper than kDeepestJson.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace spredix::class_server {

inline constexpr int kDeepestJson = 8;

struct JsonBody {
  nlohmann::json value;
  std::string error;  // empty when it parsed
};

JsonBody parse_json_body(std::string_view text);

// A field's name as an error shows it: its first kLongestShownField bytes,
// each byte outside printable ASCII as \xNN, so that the error stays one
// line of valid text whatever the name holds.
inline constexpr std::size_t kLongestShownField = 40;
std::string shown_field(std::string_view name);

// The object's fields are exactly these; else a one-line error.
std::string check_fields(const nlohmann::json& object, std::initializer_list<const char*> required,
                         std::initializer_list<const char*> optional = {});

}  // namespace spredix::class_server
