// SPDX-License-Identifier: MIT
#include "class_server/json_body.h"

#include <algorithm>

namespace spredix::class_server {

// Reads a request body into JSON and checks an object's field names, reporting the first problem
// as one line of text, with an empty string for success. Syntax, nesting and the kind of the top
// value are settled while parsing, and names are compared with a required and an optional list
// afterwards. Names that came from the client pass through shown_field before they go into an
// error.
JsonBody parse_json_body(std::string_view text) {
  bool too_deep = false;
  // The parser calls back as it goes; a value deeper than the limit is
  // dropped and the body refused.
  const nlohmann::json::parser_callback_t depth_check =
      [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if (depth > kDeepestJson && (event == nlohmann::json::parse_event_t::object_start ||
                                     event == nlohmann::json::parse_event_t::array_start)) {
          too_deep = true;
          return false;
        }
        // Once the limit is passed, later values are dropped too, so the rest of the body doesn't
        // build up in memory.
        return !too_deep;
      };
  // The false turns exceptions off: a syntax error comes back as a discarded value.
  nlohmann::json value = nlohmann::json::parse(text, depth_check, false);
  // Tested first, since a value dropped by the callback would otherwise get an error that hides
  // the cause.
  if (too_deep)
    return {{}, "the JSON nests deeper than " + std::to_string(kDeepestJson) + " levels"};
  if (value.is_discarded()) return {{}, "the body is not JSON"};
  if (!value.is_object()) return {{}, "the body must be a JSON object"};
  return {std::move(value), {}};
}

std::string shown_field(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : name.substr(0, kLongestShownField)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      shown += c;
    } else {
      // A line feed, byte 0x0a, becomes \x0a: the high half gives 0 and the low half a. The
      // backslash is escaped as well, so a \x in the result is always an escape.
      shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
    }
  }
  return shown;
}

std::string check_fields(const nlohmann::json& object, std::initializer_list<const char*> required,
                         std::initializer_list<const char*> optional) {
  for (const auto& item : object.items()) {
    const auto named = [&](const char* name) { return item.key() == name; };
    if (std::none_of(required.begin(), required.end(), named) &&
        std::none_of(optional.begin(), optional.end(), named))
      return "unknown field " + shown_field(item.key());
  }
  for (const char* name : required) {
    if (!object.contains(name)) return std::string("missing field ") + name;
  }
  return {};
}

}  // namespace spredix::class_server
