// SPDX-License-Identifier: MIT
// Run-time errors and the ways a run can end.
#pragma once

#include <exception>
#include <string>

namespace spredix {

enum class ErrorKind {
  IllegalFunctionCall,
  Overflow,
  SubscriptOutOfRange,
  OutOfMemory,
};

// The message shown in the error report, e.g. "Overflow".
const char* error_text(ErrorKind kind);

// Process exit codes. Documented in README.md.
namespace exit_code {
inline constexpr int kNormal = 0;
inline constexpr int kUsage = 2;
inline constexpr int kScriptExhausted = 3;
inline constexpr int kBreak = 4;
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscriptOutOfRange = 9;
}  // namespace exit_code

int exit_code_for(ErrorKind kind);

// A run-time error: ends the run with the error report.
struct RuntimeError : std::exception {
  explicit RuntimeError(ErrorKind k) : kind(k) {}
  const char* what() const noexcept override { return error_text(kind); }
  ErrorKind kind;
};

// Ctrl+Break: ends the run with the "*Break*" report.
struct BreakRequest : std::exception {
  const char* what() const noexcept override { return "*Break*"; }
};

// The program ends without a report (end_program, a closed window, an
// exhausted key script). Carries the exit code.
struct ProgramEnd : std::exception {
  explicit ProgramEnd(int c) : code(c) {}
  const char* what() const noexcept override { return "program end"; }
  int code;
};

}  // namespace spredix
