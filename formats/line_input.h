// SPDX-License-Identifier: MIT
// Parsing of typed answers: pure functions of the answer line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace spredix {

enum class AnswerStatus {
  Accepted,
  RedoFromStart,  // not readable: "Redo from start"
  Overflow,       // does not fit the target: "Overflow", then "Redo from start"
};

struct IntegerAnswer {
  AnswerStatus status = AnswerStatus::Accepted;
  std::int16_t value = 0;
};
struct RealAnswer {
  AnswerStatus status = AnswerStatus::Accepted;
  float value = 0;
};
struct StringAnswer {
  AnswerStatus status = AnswerStatus::Accepted;
  std::string value;
};

// The line is code page 437 bytes as typed, without the Enter.
IntegerAnswer parse_integer_answer(std::string_view line);
RealAnswer parse_real_answer(std::string_view line);
StringAnswer parse_string_answer(std::string_view line);

}  // namespace spredix
