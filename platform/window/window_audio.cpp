#include "platform/window/window_audio.h"

#include <SDL.h>

namespace spredix {

namespace {

constexpr int kAudioRate = 48000;
constexpr Uint16 kAudioBufferSamples = 1024;  // about 21 ms at 48 kHz

}  // namespace

void WindowAudio::open() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kAudioBufferSamples;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0) return;
  rate_ = have.freq;
  bytes_per_second_ = static_cast<double>(have.freq) * sizeof(std::int16_t);
  SDL_PauseAudioDevice(device_, 0);
}

void WindowAudio::close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void WindowAudio::play(const std::vector<std::int16_t>& samples, double seconds, double now) {
  clock_.start(now, seconds);
  if (device_ == 0 || samples.empty()) return;
  SDL_QueueAudio(device_, samples.data(),
                 static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
}

// Sound stuck far behind the clock is dropped from the queue.
double WindowAudio::sound_end(double now) {
  if (device_ == 0) return clock_.end(now, std::nullopt);
  if (clock_.stalled(now)) SDL_ClearQueuedAudio(device_);
  return clock_.end(now, SDL_GetQueuedAudioSize(device_) / bytes_per_second_);
}

}  // namespace spredix
