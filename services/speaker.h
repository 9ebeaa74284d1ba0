// SPDX-License-Identifier: MIT
// The program's timed waits: tunes, played to their end, and silent pauses.
// The keyboard is served all the while.
#pragma once

#include <cstdint>
#include <string_view>

#include "formats/music.h"
#include "services/event_log.h"
#include "services/keyboard.h"
#include "services/platform.h"

namespace spredix {

class Speaker {
 public:
  // The square wave's amplitude (of 32767): a modest volume.
  static constexpr std::int16_t kVolume = 3000;

  Speaker(Platform& platform, Keyboard& keyboard, EventLog& log)
      : platform_(platform), keyboard_(keyboard), log_(log) {}

  // Plays a music string and returns when it has finished. The octave, note
  // length and tempo carry on from one tune to the next. "Illegal function
  // call" (RuntimeError) for an invalid element, before anything plays.
  void play_tune(std::string_view music);
  // Lets `seconds` pass in silence.
  void sleep_for(double seconds);

 private:
  friend class test::ServicesSeam;

  Platform& platform_;
  Keyboard& keyboard_;
  EventLog& log_;
  MusicState music_;
};

}  // namespace spredix
