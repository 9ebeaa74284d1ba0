// SPDX-License-Identifier: MIT
// The scripted backend: no window, no sound, a virtual clock that tunes and
// timed waits advance by their length.
#pragma once

#include "platform/files/stop_request.h"
#include "services/platform.h"

namespace spredix {

class HeadlessPlatform final : public Platform {
 public:
  explicit HeadlessPlatform(double time_of_day_at_start = 0) : time_of_day_(time_of_day_at_start) {}

  double now() override { return clock_; }
  double time_of_day() override { return time_of_day_ + clock_; }
  void attach(const Screen&) override {}
  // A stop signal ends the run as a closed window does.
  bool pump(std::vector<KeyEvent>&) override { return !stop_signalled(); }
  void wait_until(double deadline) override;
  int audio_sample_rate() override { return 0; }
  void play_samples(const std::vector<std::int16_t>&, double seconds) override;
  double sound_end() override { return sound_end_; }

 private:
  double clock_ = 0;
  double sound_end_ = 0;
  double time_of_day_;
};

}  // namespace spredix
