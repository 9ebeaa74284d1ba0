// SPDX-License-Identifier: MIT
// Music strings: parsing into notes, and the square wave that plays them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace spredix {

// Carried from one tune to the next.
struct MusicState {
  int octave = 4;
  int length = 4;   // 1/length of a whole note
  int tempo = 120;  // quarter notes per minute
  friend bool operator==(const MusicState&, const MusicState&) = default;
};

struct Note {
  double frequency = 0;  // Hz
  double sound_seconds = 0;
  double silence_seconds = 0;
};

// Parses the whole string and then applies its state changes. Throws
// RuntimeError (IllegalFunctionCall) on an invalid element; the state is then
// left unchanged.
std::vector<Note> parse_music(std::string_view music, MusicState& state);

double tune_seconds(const std::vector<Note>& notes);

// Appends the tune as a square wave of the given amplitude (mono, signed
// 16-bit) to out.
void render_square_wave(const std::vector<Note>& notes, int sample_rate, std::int16_t amplitude,
                        std::vector<std::int16_t>& out);

}  // namespace spredix
