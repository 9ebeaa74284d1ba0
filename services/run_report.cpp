// SPDX-License-Identifier: MIT
#include "services/run_report.h"

namespace spredix {

// Logs why the run ends before showing it on the screen, then returns the exit code. Both entries
// share report(), whose every print is followed by after_draw(). A ProgramEnd thrown meanwhile
// cuts only the report short, so the code is still returned.
int RunReport::report_error(const RuntimeError& error) {
  log_.error(platform_.now(), error_text(error.kind));
  report(std::string(error_text(error.kind)) + " in " + procedures_.error_location());
  return exit_code_for(error.kind);
}

int RunReport::report_break() {
  log_.error(platform_.now(), "*Break*");
  report("*Break*");
  return exit_code::kBreak;
}

void RunReport::report(const std::string& message) {
  keyboard_.stop_acting_on_break();
  try {
    print("", true);
    print(message, true);
    print("", true);
    print("Hit any key to return to system", false);
    speaker_.sleep_for(kPause);
    // Keys pressed during the pause are dropped, so they cannot dismiss the report unread.
    keyboard_.discard_waiting_keys();
    keyboard_.wait_for_key_press(0);
    print("", true);
  } catch (const ProgramEnd&) {
    // The window was closed or the key script ran out: the run ends anyway.
  }
}

void RunReport::print(std::string_view text, bool end_line) {
  screen_.print(text, end_line);
  keyboard_.after_draw();
}

}  // namespace spredix
