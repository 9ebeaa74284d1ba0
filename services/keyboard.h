// SPDX-License-Identifier: MIT
// The program's keyboard: the keys typed and not yet read, the waits for a
// key, the answer typed after a prompt, and Ctrl+Break and Ctrl+NumLock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/keys.h"
#include "services/basic_types.h"
#include "services/key_buffer.h"
#include "services/platform.h"
#include "services/screen.h"
#include "services/script_player.h"

namespace spredix {

namespace test {
class ServicesSeam;
}

// Every look at the platform takes the keys that came (and the scripted keys
// now due) into the buffer, and shows the picture when it is due. A
// Ctrl+Break among them ends the run (BreakRequest) and a Ctrl+NumLock
// pauses until the next key, but only where the look acts on them: always
// while a service waits (a key wait, an answer, a tune, a pause), and in a
// checked build also at the polls of the program's own loops, its drawing
// and its key reads. Elsewhere they are kept and act at the next such look.
class Keyboard {
 public:
  // Passes of the program's own loops from one look at the platform to the
  // next.
  static constexpr std::uint32_t kPollInterval = 256;
  // Drawing calls from one look to the next, so that a long drawing keeps
  // the window up to date.
  static constexpr std::uint32_t kDrawInterval = 64;

  // headless: a key wait without a time limit that the script cannot end
  // ends the run (ProgramEnd, exit code 3).
  Keyboard(Platform& platform, Screen& screen, ScriptPlayer script, bool headless);

  // Once per pass of a loop of the program's own steps.
  void poll() {
    if (++poll_count_ == kPollInterval) {
      poll_count_ = 0;
      take_input(kChecked);
    }
  }
  // Once per call that drew on the screen.
  void after_draw() {
    if (++draw_count_ == kDrawInterval) {
      draw_count_ = 0;
      take_input(kChecked);
    }
  }

  // Prints the prompt and reads the answer typed after it into the target;
  // asks again, after "Redo from start" (and "Overflow" for an integer out
  // of 16 bits), until the answer fits the target.
  void input_value(std::string_view prompt, Int16& target);
  void input_value(std::string_view prompt, float& target);
  void input_value(std::string_view prompt, std::string& target);
  // The oldest key waiting ("" when none, key_text otherwise); never waits.
  std::string read_key();
  // Waits for a key to go down after the wait started; keys already waiting
  // do not count. 0: no time limit. False when the time limit ran out first.
  bool wait_for_key_press(double seconds);

  // One step of a timed wait of another service (a tune, a pause): sleeps
  // until `deadline`, or less when input arrives or a scripted key falls
  // due, and takes the keys that came. The caller loops until its time is
  // up. Ctrl+Break and Ctrl+NumLock act, in every build.
  void idle_until(double deadline);
  // Takes the keys that came, acting on Ctrl+Break and Ctrl+NumLock in every
  // build: the start of a service's wait.
  void serve() { take_input(true); }

  void discard_waiting_keys() { keys_.clear(); }
  // From here on Ctrl+Break and Ctrl+NumLock act nowhere: the end-of-run
  // report is showing.
  void stop_acting_on_break() { ending_ = true; }

 private:
  friend class test::ServicesSeam;

  template <typename Answer, typename Target>
  void input_answer(std::string_view prompt, Answer (*parse)(std::string_view), Target& target);
  std::string read_answer();
  std::optional<KeyEvent> next_answer_key();
  void take_input(bool act_on_break);
  void handle_key(const KeyEvent& key);
  void pause_until_key();
  void echo(std::string_view text, bool end_line);

  Platform& platform_;
  Screen& screen_;
  ScriptPlayer script_;
  bool headless_;
  KeyBuffer keys_;
  std::vector<KeyEvent> incoming_;
  std::uint64_t key_presses_ = 0;  // keys gone down, modifiers alone included
  std::uint32_t poll_count_ = 0;
  std::uint32_t draw_count_ = 0;
  bool waiting_for_key_ = false;
  bool break_pending_ = false;
  bool pause_pending_ = false;
  bool close_pending_ = false;
  bool swallow_next_key_ = false;
  bool ending_ = false;
};

}  // namespace spredix
