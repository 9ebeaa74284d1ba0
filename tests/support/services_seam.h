// SPDX-License-Identifier: MIT
// The state inside the services that the tests look at and the program's
// procedures never ask for.
#pragma once

#include <cstddef>

#include "formats/music.h"
#include "services/keyboard.h"
#include "services/services.h"
#include "services/speaker.h"

namespace spredix::test {

class ServicesSeam {
 public:
  static std::size_t keys_waiting(const Keyboard& keyboard) { return keyboard.keys_.size(); }
  static std::size_t keys_waiting(const Services& io) { return keys_waiting(io.keyboard_); }
  static const MusicState& music_state(const Services& io) { return io.speaker_.music_; }
};

}  // namespace spredix::test
