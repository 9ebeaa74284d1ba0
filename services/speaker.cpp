// SPDX-License-Identifier: MIT
#include "services/speaker.h"

#include <vector>

namespace spredix {

// Both waits read the platform clock again after each idle_until(), so an early return does not
// shorten them. A tune is parsed before it is logged or played, so an invalid one does neither.
void Speaker::play_tune(std::string_view music) {
  const std::vector<Note> notes = parse_music(music, music_);
  log_.tune(platform_.now(), music);
  const double seconds = tune_seconds(notes);
  std::vector<std::int16_t> samples;
  // Without a positive rate the samples stay empty, but the duration is still passed on.
  if (const int rate = platform_.audio_sample_rate(); rate > 0) {
    render_square_wave(notes, rate, kVolume, samples);
  }
  keyboard_.serve();
  platform_.play_samples(samples, seconds);
  while (platform_.now() < platform_.sound_end()) keyboard_.idle_until(platform_.sound_end());
}

void Speaker::sleep_for(double seconds) {
  const double deadline = platform_.now() + seconds;
  while (platform_.now() < deadline) keyboard_.idle_until(deadline);
}

}  // namespace spredix
