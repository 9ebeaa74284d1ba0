// SPDX-License-Identifier: MIT
// The program's procedures running now, innermost last, which name the place
// of a run-time error in its report.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace spredix {

class ProcedureStack {
 public:
  // Names a running procedure while it lives.
  class Procedure {
   public:
    Procedure(ProcedureStack& stack, const char* name)
        : stack_(stack), exceptions_(std::uncaught_exceptions()) {
      stack_.names_.push_back(name);
    }
    ~Procedure() {
      // Unwinding from an error: the innermost procedure names the location.
      if (std::uncaught_exceptions() > exceptions_ && stack_.error_location_.empty()) {
        stack_.error_location_ = stack_.names_.back();
      }
      stack_.names_.pop_back();
    }
    Procedure(const Procedure&) = delete;
    Procedure& operator=(const Procedure&) = delete;

   private:
    ProcedureStack& stack_;
    int exceptions_;
  };

  Procedure enter(const char* name) { return Procedure(*this, name); }

  // The procedure that the first error of the run left, "main program" when
  // it was raised outside every procedure.
  std::string error_location() const {
    return error_location_.empty() ? "main program" : error_location_;
  }

 private:
  std::vector<const char*> names_;
  std::string error_location_;
};

}  // namespace spredix
