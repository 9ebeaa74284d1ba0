// SPDX-License-Identifier: MIT
#include "formats/music.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "formats/ascii.h"
#include "formats/errors.h"

namespace spredix {
namespace {

constexpr int kLowestOctave = 0;
constexpr int kHighestOctave = 6;
constexpr int kShortestLength = 64;
constexpr int kLongestLength = 1;
// Digit runs are clamped here while read: out of every range, and no overflow.
constexpr int kNumberCeiling = 1000;

// Octave 2 starts at middle C; its "a" is the tuning reference.
constexpr int kReferenceOctave = 2;
constexpr int kReferenceSemitone = 9;
constexpr double kReferenceHz = 440.0;

constexpr double kSoundingPart = 7.0 / 8.0;

[[noreturn]] void illegal_element() { throw RuntimeError(ErrorKind::IllegalFunctionCall); }

// Reads the digits at pos; throws unless there is at least one and the value
// lies within [low, high].
int read_number(std::string_view music, std::size_t& pos, int low, int high) {
  const std::size_t start = pos;
  int value = 0;
  for (; pos < music.size() && ascii::is_digit(music[pos]); ++pos) {
    value = std::min(value * 10 + (music[pos] - '0'), kNumberCeiling);
  }
  if (pos == start || value < low || value > high) illegal_element();
  return value;
}

// Semitones above c within the octave, for "a" to "g".
int natural_semitone(char note) {
  constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  return kSemitones[note - 'a'];
}

int read_accidental(std::string_view music, std::size_t& pos) {
  if (pos >= music.size()) return 0;
  if (music[pos] == '+') {
    ++pos;
    return 1;
  }
  if (music[pos] == '-') {
    ++pos;
    return -1;
  }
  return 0;
}

double frequency_of(int octave, int semitone) {
  const int from_reference = (octave - kReferenceOctave) * 12 + (semitone - kReferenceSemitone);
  return kReferenceHz * std::exp2(from_reference / 12.0);
}

Note make_note(int semitone, const MusicState& state) {
  const double quarter_seconds = 60.0 / state.tempo;
  const double seconds = (4.0 / state.length) * quarter_seconds;
  return {frequency_of(state.octave, semitone), seconds * kSoundingPart,
          seconds * (1.0 - kSoundingPart)};
}

// The sample index of a moment of the tune.
long long sample_index(double seconds, int sample_rate) {
  return std::llround(seconds * sample_rate);
}

// Starts at phase 0: the first half period is positive.
void append_square(double frequency, int sample_rate, std::int16_t amplitude, long long count,
                   std::vector<std::int16_t>& out) {
  const auto high = amplitude;
  const auto low = static_cast<std::int16_t>(-amplitude);
  for (long long k = 0; k < count; ++k) {
    const double cycles = frequency * static_cast<double>(k) / sample_rate;
    out.push_back(cycles - std::floor(cycles) < 0.5 ? high : low);
  }
}

void append_silence(long long count, std::vector<std::int16_t>& out) {
  if (count > 0) out.insert(out.end(), static_cast<std::size_t>(count), std::int16_t{0});
}

}  // namespace

std::vector<Note> parse_music(std::string_view music, MusicState& state) {
  MusicState next = state;
  std::vector<Note> notes;
  std::size_t pos = 0;
  while (pos < music.size()) {
    const char element = music[pos++];
    switch (element) {
      case 'o': next.octave = read_number(music, pos, kLowestOctave, kHighestOctave); break;
      case 'l': next.length = read_number(music, pos, kLongestLength, kShortestLength); break;
      case '<': next.octave = std::max(next.octave - 1, kLowestOctave); break;
      case '>': next.octave = std::min(next.octave + 1, kHighestOctave); break;
      default: {
        if (element < 'a' || element > 'g') illegal_element();
        const int semitone = natural_semitone(element) + read_accidental(music, pos);
        notes.push_back(make_note(semitone, next));
        break;
      }
    }
  }
  state = next;
  return notes;
}

double tune_seconds(const std::vector<Note>& notes) {
  double total = 0;
  for (const Note& note : notes) total += note.sound_seconds + note.silence_seconds;
  return total;
}

void render_square_wave(const std::vector<Note>& notes, int sample_rate, std::int16_t amplitude,
                        std::vector<std::int16_t>& out) {
  if (sample_rate <= 0) return;
  // Note boundaries come from the running time, so rounding never drifts.
  double elapsed = 0;
  long long position = 0;
  for (const Note& note : notes) {
    const long long sound_end = sample_index(elapsed + note.sound_seconds, sample_rate);
    elapsed += note.sound_seconds + note.silence_seconds;
    const long long note_end = sample_index(elapsed, sample_rate);
    append_square(note.frequency, sample_rate, amplitude, sound_end - position, out);
    append_silence(note_end - std::max(sound_end, position), out);
    position = std::max(note_end, position);
  }
}

}  // namespace spredix
