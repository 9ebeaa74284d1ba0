// SPDX-License-Identifier: MIT
// The window's sound: tunes through an SDL audio queue, their end timed by
// the device within the limits of the sound clock. Without a device the
// clock alone times them, in silence.
#pragma once

#include <SDL_audio.h>

#include <cstdint>
#include <vector>

#include "platform/common/sound_clock.h"

namespace spredix {

class WindowAudio {
 public:
  WindowAudio() = default;
  WindowAudio(const WindowAudio&) = delete;
  WindowAudio& operator=(const WindowAudio&) = delete;
  ~WindowAudio() { close(); }

  // Opens the default device, if there is one.
  void open();
  void close();

  // The device's sample rate; 0 without a device.
  int sample_rate() const { return rate_; }
  void play(const std::vector<std::int16_t>& samples, double seconds, double now);
  double sound_end(double now);

 private:
  SDL_AudioDeviceID device_ = 0;
  int rate_ = 0;
  double bytes_per_second_ = 0;
  SoundClock clock_;
};

}  // namespace spredix
