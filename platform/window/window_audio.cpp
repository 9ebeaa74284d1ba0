// SPDX-License-Identifier: MIT
#include "platform/window/window_audio.h"

#include "platform/window/sdl_library.h"

namespace spredix {

namespace {

constexpr int kAudioRate = 48000;
constexpr Uint16 kAudioBufferSamples = 1024;  // about 21 ms at 48 kHz

// ALSA's handler of its own errors, as libasound declares it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);

void drop_alsa_message(const char*, int, const char*, int, const char*, ...) {}

// Where there is no sound card ALSA writes eight lines on stderr while SDL
// looks for a device; having no device is no error for the program (the
// clock times the tunes), so ALSA's messages are dropped. libasound is the
// one SDL loads; the handle is kept, as the handler stays in place.
void silence_alsa() {
  void* alsa = SDL_LoadObject("libasound.so.2");
  if (!alsa) return;
  const auto set_handler =
      reinterpret_cast<AlsaSetErrorHandler>(SDL_LoadFunction(alsa, "snd_lib_error_set_handler"));
  if (set_handler) set_handler(drop_alsa_message);
}

}  // namespace

void WindowAudio::open() {
  silence_alsa();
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
