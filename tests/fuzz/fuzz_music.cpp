// SPDX-License-Identifier: MIT
// Music strings on arbitrary input: two bytes give the state the tune starts
// from, the rest is the music string.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/errors.h"
#include "formats/music.h"
#include "support/fuzz_support.h"

namespace spredix::fuzz {
namespace {

constexpr int kSampleRate = 2000;
constexpr double kLongestRendered = 20;  // seconds; longer tunes are not rendered
constexpr std::int16_t kAmplitude = 1000;

std::string describe(const MusicState& s) {
  return "o" + std::to_string(s.octave) + " l" + std::to_string(s.length) + " t" +
         std::to_string(s.tempo);
}

bool valid_state(const MusicState& s) {
  return s.octave >= 0 && s.octave <= 6 && s.length >= 1 && s.length <= 64 && s.tempo == 120;
}

// Parses with a copy of the state; nullopt-like: returns false on the error
// of an invalid element, which must leave the state as it was.
bool parse(std::string_view music, MusicState& state, std::vector<Note>& notes) {
  const MusicState before = state;
  try {
    notes = parse_music(music, state);
    return true;
  } catch (const RuntimeError& e) {
    SPREDIX_FUZZ_CHECK(e.kind == ErrorKind::IllegalFunctionCall,
                       shown(music) + " threw " + e.what());
    SPREDIX_FUZZ_CHECK(state == before,
                       shown(music) + " failed but changed the state to " + describe(state));
    return false;
  }
}

void check_notes(std::string_view music, const std::vector<Note>& notes) {
  std::size_t letters = 0;
  for (char c : music) letters += (c >= 'a' && c <= 'g') ? 1 : 0;
  SPREDIX_FUZZ_CHECK(notes.size() == letters, shown(music) + ": " + std::to_string(notes.size()) +
                                                  " notes for " + std::to_string(letters) +
                                                  " note letters");
  double total = 0;
  for (const Note& n : notes) {
    // From c flat in octave 0 to b sharp in octave 6.
    SPREDIX_FUZZ_CHECK(std::isfinite(n.frequency) && n.frequency > 61 && n.frequency < 8400,
                       shown(music) + ": frequency " + std::to_string(n.frequency));
    // A note of length n takes 2/n seconds, sounding for its first 7/8.
    const double seconds = n.sound_seconds + n.silence_seconds;
    const double length = 2.0 / seconds;
    SPREDIX_FUZZ_CHECK(
        length > 0.999 && length < 64.001 && std::fabs(length - std::round(length)) < 1e-9,
        shown(music) + ": a note of " + std::to_string(seconds) + " s");
    SPREDIX_FUZZ_CHECK(std::fabs(n.sound_seconds - seconds * 7 / 8) < 1e-12,
                       shown(music) + ": sounds " + std::to_string(n.sound_seconds) + " s of " +
                           std::to_string(seconds));
    total += seconds;
  }
  SPREDIX_FUZZ_CHECK(std::fabs(tune_seconds(notes) - total) < 1e-9,
                     shown(music) + ": tune_seconds");

  if (total > kLongestRendered) return;
  std::vector<std::int16_t> samples = {7};  // rendering appends
  render_square_wave(notes, kSampleRate, kAmplitude, samples);
  const double expected = total * kSampleRate + 1;
  SPREDIX_FUZZ_CHECK(std::fabs(static_cast<double>(samples.size()) - expected) <= 1.0,
                     shown(music) + ": " + std::to_string(samples.size() - 1) + " samples for " +
                         std::to_string(total) + " s");
  SPREDIX_FUZZ_CHECK(samples.front() == 7, "render_square_wave changed what was there");
  std::size_t silent = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const std::int16_t s = samples[i];
    SPREDIX_FUZZ_CHECK(s == kAmplitude || s == -kAmplitude || s == 0,
                       shown(music) + ": sample " + std::to_string(s));
    silent += s == 0 ? 1 : 0;
  }
  // An eighth of every note is silence, up to a sample per note boundary.
  const double expected_silent = total / 8 * kSampleRate;
  SPREDIX_FUZZ_CHECK(std::fabs(static_cast<double>(silent) - expected_silent) <=
                         2.0 * static_cast<double>(notes.size()) + 1,
                     shown(music) + ": " + std::to_string(silent) +
                         " silent samples, expected about " + std::to_string(expected_silent));
}

}  // namespace
}  // namespace spredix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace spredix;
  using namespace spredix::fuzz;
  if (size > 4096) return 0;
  ByteReader in(data, size);
  MusicState state;
  state.octave = in.byte() % 7;
  state.length = 1 + in.byte() % 64;
  const std::string_view music = in.rest();

  std::vector<Note> notes;
  const MusicState start = state;
  const bool ok = parse(music, state, notes);
  // Whether a string is valid does not depend on the state it starts from.
  MusicState other;
  std::vector<Note> other_notes;
  const bool other_ok = parse(music, other, other_notes);
  SPREDIX_FUZZ_CHECK(ok == other_ok, shown(music) + " valid from " + describe(start) + ": " +
                                         (ok ? "yes" : "no") +
                                         ", from the start state: " + (other_ok ? "yes" : "no"));
  if (!ok) return 0;
  SPREDIX_FUZZ_CHECK(valid_state(state), shown(music) + " left the state " + describe(state));
  check_notes(music, notes);
  // The state carries on: the same string again from where it left off.
  MusicState again = state;
  std::vector<Note> again_notes;
  SPREDIX_FUZZ_CHECK(parse(music, again, again_notes), shown(music) + " failed the second time");
  return 0;
}
