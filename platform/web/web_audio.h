// SPDX-License-Identifier: MIT
// The page's sound: tunes through WebAudio, their end timed by the audio
// clock within the limits of the sound clock. While the browser keeps the
// audio suspended (until the first click or key) the clock alone times
// them, in silence.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/common/sound_clock.h"

namespace spredix {

class WebAudio {
 public:
  void open();
  // The audio context's sample rate; 0 without one.
  int sample_rate() const { return rate_; }
  void play(const std::vector<std::int16_t>& samples, double seconds, double now);
  double sound_end(double now) const;

 private:
  int rate_ = 0;
  SoundClock clock_;
};

}  // namespace spredix
