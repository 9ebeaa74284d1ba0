// SPDX-License-Identifier: MIT
// What a platform backend (scripted, window, browser) provides to the
// services. Only the backends know which platform runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/keys.h"

namespace spredix {

class Screen;

// Where an answer being typed goes: the cell (row and column from 1) of its
// next character, and the colour (0-15) it is typed in.
struct TextCursor {
  int row = 1, column = 1, colour = 15;
  friend bool operator==(const TextCursor&, const TextCursor&) = default;
};

class Platform;

// A backend as it opened, or the one-line reason it could not (empty when
// it opened).
struct PlatformOpening {
  std::unique_ptr<Platform> platform;
  std::string error;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Seconds since the start of the run, never going back. Virtual in
  // headless runs.
  virtual double now() = 0;
  // Seconds since local midnight, for seeding the random source.
  virtual double time_of_day() = 0;

  // The screen whose picture the backend shows; called once before use.
  virtual void attach(const Screen& screen) = 0;
  // Never blocks: hands over input that has arrived (keys in the order
  // typed) and shows the picture if it changed and the display is due for a
  // frame. Returns false when the user closed the program's window.
  virtual bool pump(std::vector<KeyEvent>& keys) = 0;
  // Sleeps until now() reaches deadline or input arrives, whichever comes
  // first, keeping the picture shown.
  virtual void wait_until(double deadline) = 0;

  // Sample rate for tunes; 0 when no sound is played (nothing is rendered).
  virtual int audio_sample_rate() = 0;
  // Starts playing samples (mono, signed 16-bit) that last `seconds`, after
  // what is already playing; returns at once.
  virtual void play_samples(const std::vector<std::int16_t>& samples, double seconds) = 0;
  // The now() at which the sound started so far will have ended.
  virtual double sound_end() = 0;

  // Whether the program now waits for a key (a key wait, or an answer being
  // typed) rather than for a tune or a pause to end; the waits for a key
  // call wait_until while this holds.
  virtual void set_waiting_for_key(bool waiting) { static_cast<void>(waiting); }
  // A cursor blinking over the picture while an answer waits for its next
  // key; none after nullopt. Drawn by the backend over what it shows, never
  // into the Screen.
  virtual void show_text_cursor(std::optional<TextCursor> cursor) { static_cast<void>(cursor); }
};

}  // namespace spredix
