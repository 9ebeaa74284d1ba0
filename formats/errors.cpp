// SPDX-License-Identifier: MIT
#include "formats/errors.h"

namespace spredix {

const char* error_text(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::IllegalFunctionCall: return "Illegal function call";
    case ErrorKind::Overflow: return "Overflow";
    case ErrorKind::SubscriptOutOfRange: return "Subscript out of range";
    case ErrorKind::OutOfMemory: return "Out of memory";
  }
  return "Error";  // not reached: every kind has its case (the compiler cannot know)
}

int exit_code_for(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::IllegalFunctionCall: return exit_code::kIllegalFunctionCall;
    case ErrorKind::Overflow: return exit_code::kOverflow;
    case ErrorKind::SubscriptOutOfRange: return exit_code::kSubscriptOutOfRange;
    case ErrorKind::OutOfMemory: return exit_code::kOutOfMemory;
  }
  return 1;  // not reached: every kind has its case (the compiler cannot know)
}

}  // namespace spredix
