// SPDX-License-Identifier: MIT
// The report that ends a run on a run-time error or a Ctrl+Break.
#pragma once

#include <string>
#include <string_view>

#include "formats/errors.h"
#include "services/event_log.h"
#include "services/keyboard.h"
#include "services/platform.h"
#include "services/procedure_stack.h"
#include "services/screen.h"
#include "services/speaker.h"

namespace spredix {

// At the text cursor, over whatever is shown: a line end, the message, two
// line ends and "Hit any key to return to system"; then a pause, after
// which the keys waiting are discarded and one key is awaited, and a line
// end. Ctrl+Break and Ctrl+NumLock no longer act once a report has begun;
// a closed window or a key script run out ends the report early.
class RunReport {
 public:
  // Seconds from the prompt to the wait for its key.
  static constexpr double kPause = 0.5;

  RunReport(Platform& platform, Screen& screen, Keyboard& keyboard, Speaker& speaker, EventLog& log,
            const ProcedureStack& procedures)
      : platform_(platform),
        screen_(screen),
        keyboard_(keyboard),
        speaker_(speaker),
        log_(log),
        procedures_(procedures) {}

  // "Overflow in ask_nx" and the like; returns the error's exit code.
  int report_error(const RuntimeError& error);
  // "*Break*", with no location; returns the exit code of a Break.
  int report_break();

 private:
  void report(const std::string& message);
  void print(std::string_view text, bool end_line);

  Platform& platform_;
  Screen& screen_;
  Keyboard& keyboard_;
  Speaker& speaker_;
  EventLog& log_;
  const ProcedureStack& procedures_;
};

}  // namespace spredix
