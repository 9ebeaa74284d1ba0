// SPDX-License-Identifier: MIT
#include "platform/web/web_audio.h"

#include <optional>

#include "platform/web/web_js.h"

namespace spredix {

// Plays tunes on the page and works out when they end, with the clock started even for an empty
// tune.
void WebAudio::open() { rate_ = spredix_web_audio_rate(); }

void WebAudio::play(const std::vector<std::int16_t>& samples, double seconds, double now) {
  clock_.start(now, seconds);
  if (samples.empty()) return;
  spredix_web_play(samples.data(), static_cast<int>(samples.size()));
}

double WebAudio::sound_end(double now) const {
  const double ahead = spredix_web_audio_ahead();
  // A negative figure means no reading, so the clock gets nullopt and decides alone.
  return clock_.end(now, ahead < 0 ? std::nullopt : std::optional<double>(ahead));
}

}  // namespace spredix
