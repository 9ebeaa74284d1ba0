// SPDX-License-Identifier: MIT
#include "formats/music.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "formats/errors.h"

namespace spredix {

void PrintTo(const MusicState& s, std::ostream* os) {
  *os << "{octave " << s.octave << ", length " << s.length << ", tempo " << s.tempo << "}";
}

namespace {

// The expected frequencies are written to three decimals, which can put them up to 0.0005 off the
// exact pitch, so the tolerance has to be wider than that.
constexpr double kHzTolerance = 0.001;
// Durations are given as fractions such as 2.0 / 6, so only floating-point error has to be allowed
// for.
constexpr double kSecondsTolerance = 1e-12;

struct ExpectedNote {
  double frequency;
  double seconds;  // sound and silence together
};

// One case of the parser: parse_music reads the state it is given and changes it, so a case fixes
// the state on both sides of the call.
struct Tune {
  MusicState before;
  std::string music;
  std::vector<ExpectedNote> notes;
  MusicState after;
};

void PrintTo(const Tune& t, std::ostream* os) { *os << '"' << t.music << '"'; }

class ParsedTune : public testing::TestWithParam<Tune> {};

// The state is checked before the notes, and with EXPECT, so a wrong state still lets the notes be
// compared.
TEST_P(ParsedTune, GivesItsNotesAndState) {
  const Tune& tune = GetParam();
  MusicState state = tune.before;
  const auto notes = parse_music(tune.music, state);
  EXPECT_EQ(state, tune.after);
  // Has to be an ASSERT: the loop indexes both lists by the size of the parsed one.
  ASSERT_EQ(notes.size(), tune.notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    EXPECT_NEAR(notes[i].frequency, tune.notes[i].frequency, kHzTolerance);
    // A note sounds for 7/8 of its time and is silent for the last 1/8: 0.5 s gives 0.4375 s of
    // sound and 0.0625 s of silence.
    EXPECT_NEAR(notes[i].sound_seconds, tune.notes[i].seconds * 7 / 8, kSecondsTolerance);
    EXPECT_NEAR(notes[i].silence_seconds, tune.notes[i].seconds / 8, kSecondsTolerance);
  }
}

const MusicState kStart{};  // octave 4, length 4, tempo 120

// A note lasts 240 / tempo / length seconds, so 2 / length at tempo 120. In "o2l6a>l12fedc+" the a
// of octave 2 is 440 Hz for 2/6 s, then > moves to octave 3 and the other four notes take 2/12 s
// each, which leaves octave 3 and length 12.
INSTANTIATE_TEST_SUITE_P(
    ProgramTunes, ParsedTune,
    testing::Values(Tune{kStart, "l6b-", {{1864.655, 2.0 / 6}}, {4, 6, 120}},
                    Tune{kStart, "o4l12d", {{1174.659, 2.0 / 12}}, {4, 12, 120}},
                    Tune{kStart,
                         "o2l6a>l12fedc+",
                         {{440.0, 2.0 / 6},
                          {698.456, 2.0 / 12},
                          {659.255, 2.0 / 12},
                          {587.330, 2.0 / 12},
                          {554.365, 2.0 / 12}},
                         {3, 12, 120}},
                    Tune{{3, 12, 120}, "l6d", {{587.330, 2.0 / 6}}, {3, 6, 120}},
                    Tune{{3, 6, 120}, "<l6a", {{440.0, 2.0 / 6}}, {2, 6, 120}},
                    Tune{kStart,
                         "l12c+egb->d",
                         {{1108.731, 2.0 / 12},
                          {1318.510, 2.0 / 12},
                          {1567.982, 2.0 / 12},
                          {1864.655, 2.0 / 12},
                          {2349.318, 2.0 / 12}},
                         {5, 12, 120}}));

// A sharp or flat may leave the octave in pitch, but the state keeps its octave: c- in octave 3
// sounds as the b below it and the state still says 3. Numbers may have leading zeros, as their
// value is what is checked and not their digit count. A tune without notes still changes the
// state.
INSTANTIATE_TEST_SUITE_P(
    Elements, ParsedTune,
    testing::Values(
        Tune{kStart, "", {}, kStart}, Tune{{2, 4, 120}, "c", {{261.626, 0.5}}, {2, 4, 120}},
        // Sharps and flats cross the octave boundary.
        Tune{{3, 4, 120}, "c-", {{493.883, 0.5}}, {3, 4, 120}},
        Tune{{2, 4, 120}, "b+", {{523.251, 0.5}}, {2, 4, 120}},
        Tune{kStart, "o0c-", {{61.735, 0.5}}, {0, 4, 120}},
        Tune{kStart, "o6b", {{7902.133, 0.5}}, {6, 4, 120}},
        Tune{kStart, "l1a", {{1760.0, 2.0}}, {4, 1, 120}},
        Tune{kStart, "l64a", {{1760.0, 2.0 / 64}}, {4, 64, 120}},
        Tune{kStart, "o06l064a", {{7040.0, 2.0 / 64}}, {6, 64, 120}},
        Tune{kStart, "o00000000000000000000002a", {{440.0, 0.5}}, {2, 4, 120}},
        Tune{kStart, "o3l8o1l2", {}, {1, 2, 120}},
        // An octave change applies to the notes after it only.
        Tune{kStart, "a>a<<a", {{1760.0, 0.5}, {3520.0, 0.5}, {880.0, 0.5}}, {3, 4, 120}},
        // The tempo scales every duration.
        Tune{{4, 4, 60}, "l8a", {{1760.0, 0.5}}, {4, 8, 60}}));

// At the limits 0 and 6 a further < or > does nothing and is not remembered: "o0<>c" stays at 0,
// then goes up to 1, and "o6>>>>><c" ends in octave 5.
INSTANTIATE_TEST_SUITE_P(OctaveLimits, ParsedTune,
                         testing::Values(Tune{kStart, "o6>>c", {{4186.009, 0.5}}, {6, 4, 120}},
                                         Tune{kStart, "o0<<c", {{65.406, 0.5}}, {0, 4, 120}},
                                         Tune{kStart, "o0<>c", {{130.813, 0.5}}, {1, 4, 120}},
                                         Tune{
                                             kStart, "o6>>>>><c", {{2093.005, 0.5}}, {5, 4, 120}}));

// Three calls share one state: the first leaves octave 3 and length 12, "l6" changes the length
// only, and "<" brings the octave down to 2.
TEST(Music, StateCarriesFromTuneToTune) {
  MusicState state;
  parse_music("o2l6a>l12fedc+", state);
  const auto notes = parse_music("l6d", state);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NEAR(notes[0].frequency, 587.330, kHzTolerance);  // d of octave 3
  EXPECT_NEAR(tune_seconds(notes), 2.0 / 6, kSecondsTolerance);
  parse_music("<a", state);
  // The extra parentheses are needed, since the preprocessor would otherwise split the macro's
  // arguments at the commas inside the braces.
  EXPECT_EQ(state, (MusicState{2, 6, 120}));
}

// A type of its own rather than a plain string, so that the PrintTo below applies to these cases.
struct InvalidTune {
  std::string music;
};

void PrintTo(const InvalidTune& t, std::ostream* os) {
  *os << '"';
  for (const char c : t.music) {
    // Where char is signed, 0xFF would become -1 and print as ffffffff without this cast.
    const auto byte = static_cast<unsigned char>(c);
    // Only printable ASCII, 32 to 126, is written as it is; other bytes appear as hexadecimal
    // escapes, so a zero byte or a line end stays visible in the test output.
    if (byte >= 32 && byte < 127) {
      *os << c;
    } else {
      *os << "\\x" << std::hex << int{byte} << std::dec;
    }
  }
  *os << '"';
}

class InvalidElement : public testing::TestWithParam<InvalidTune> {};

// The starting state differs from what the valid prefix sets, octave 6 and length 8, so a change
// kept from before the error would show. This holds parse_music to all or nothing.
TEST_P(InvalidElement, IsAnIllegalFunctionCallAndLeavesTheState) {
  const MusicState before{3, 12, 90};
  MusicState state = before;
  // Valid changes come first: none of them may take effect.
  const std::string music = "o5l8c>" + GetParam().music;
  try {
    parse_music(music, state);
    // Reached only if parse_music returns, as an exception jumps past it.
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.kind, ErrorKind::IllegalFunctionCall);
  }
  EXPECT_EQ(state, before);
}

// Among the cases are the values just outside the ranges, o7, l0 and l65, and numbers too long for
// an integer. The zero byte needs the counted string constructor, because a literal would end at
// it and give an empty, valid tune.
INSTANTIATE_TEST_SUITE_P(
    Music, InvalidElement,
    testing::Values(InvalidTune{"C"}, InvalidTune{"A"}, InvalidTune{"O4"}, InvalidTune{"L8"},
                    InvalidTune{" "}, InvalidTune{"c d"}, InvalidTune{"c4"}, InvalidTune{"d#"},
                    InvalidTune{"o7"}, InvalidTune{"l0"}, InvalidTune{"l65"}, InvalidTune{"o"},
                    InvalidTune{"l"}, InvalidTune{"ol4"}, InvalidTune{"o-1"}, InvalidTune{"+"},
                    InvalidTune{"-"}, InvalidTune{"c++"}, InvalidTune{"c+-"}, InvalidTune{"h"},
                    InvalidTune{"t120"}, InvalidTune{"p4"}, InvalidTune{"n10"}, InvalidTune{"c."},
                    InvalidTune{"o99999999999999999999999"},
                    InvalidTune{"l99999999999999999999999"}, InvalidTune{std::string(1, '\0')},
                    InvalidTune{"\xFF"}, InvalidTune{"a\n"}));

// The first tune is 2/6 + 4 * 2/12 = 1 s, the second 5 * 2/12 = 5/6 s. The octave carried between
// them has no effect on the time.
TEST(Music, TuneSecondsAddsSoundAndSilence) {
  MusicState state;
  EXPECT_NEAR(tune_seconds(parse_music("o2l6a>l12fedc+", state)), 1.0, kSecondsTolerance);
  EXPECT_NEAR(tune_seconds(parse_music("l12c+egb->d", state)), 5.0 / 6, kSecondsTolerance);
  EXPECT_EQ(tune_seconds({}), 0.0);
}

// Starts from the default state on every call, so the rendering tests do not depend on each other.
std::vector<Note> tune(std::string_view music) {
  MusicState state;
  return parse_music(music, state);
}

std::vector<std::int16_t> render(std::string_view music, int rate, std::int16_t amplitude) {
  std::vector<std::int16_t> out;
  render_square_wave(tune(music), rate, amplitude, out);
  return out;
}

// Looks at the half-open range from begin to end and compares each sample with the one before it.
// Zero counts as not positive, so a drop from a positive sample into silence is a change too.
int sign_changes(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end) {
  int changes = 0;
  for (std::size_t i = begin + 1; i < end; ++i) {
    if ((samples[i] > 0) != (samples[i - 1] > 0)) ++changes;
  }
  return changes;
}

TEST(SquareWave, OneNoteSoundsThenFallsSilent) {
  constexpr int kRate = 48000;
  constexpr std::int16_t kAmplitude = 3000;
  const auto samples = render("o2l4a", kRate, kAmplitude);  // 440 Hz for 0.5 s
  ASSERT_EQ(samples.size(), 24000u);
  constexpr std::size_t kSound = 21000;  // 7/8 of the note
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (i < kSound) {
      ASSERT_TRUE(samples[i] == kAmplitude || samples[i] == -kAmplitude) << "sample " << i;
    } else {
      ASSERT_EQ(samples[i], 0) << "sample " << i;
    }
  }
  EXPECT_EQ(samples[0], kAmplitude);
  // A square wave changes sign twice per period: 440 Hz for 0.4375 s is 192.5 periods, so about
  // 385 changes.
  EXPECT_NEAR(sign_changes(samples, 0, kSound), 2 * 440 * 0.4375, 2);
}

TEST(SquareWave, SampleCountOfAProgramTune) {
  // 1 s and 5/6 s.
  EXPECT_EQ(render("o2l6a>l12fedc+", 48000, 1000).size(), 48000u);
  EXPECT_EQ(render("l12c+egb->d", 48000, 1000).size(), 40000u);
}

// Rounding each note by itself would give 6 * 333 = 1998 samples, so the boundaries must follow
// from the time since the start of the tune.
TEST(SquareWave, NoteBoundariesDoNotDrift) {
  // Each note is 333.33 samples long; six of them make exactly 2000.
  EXPECT_EQ(render("l6cccccc", 1000, 1000).size(), 2000u);
  EXPECT_EQ(render("l6c", 1000, 1000).size(), 333u);
}

TEST(SquareWave, EveryNoteStartsAtPhaseZero) {
  constexpr int kRate = 8000;
  // 0.25 s per note: no whole number of periods of these pitches, so a phase
  // carried over from the previous note would start some notes negative.
  const auto notes = tune("l8cc+d");
  std::vector<std::int16_t> samples;
  render_square_wave(notes, kRate, 500, samples);
  // Three notes of 0.25 s at 8000 samples per second are 2000 samples each, hence the starts
  // checked below.
  ASSERT_EQ(samples.size(), 6000u);
  for (const std::size_t start : {0u, 2000u, 4000u}) EXPECT_EQ(samples[start], 500) << start;
}

// The vector is extended, not cleared: five old samples stay in front, and 2/64 s at 1000 samples
// per second is 31.25, cut to 31 new ones.
TEST(SquareWave, AppendsToWhatIsThere) {
  std::vector<std::int16_t> samples(5, 7);
  render_square_wave(tune("l64a"), 1000, 100, samples);
  ASSERT_EQ(samples.size(), 5u + 31u);
  EXPECT_TRUE(std::all_of(samples.begin(), samples.begin() + 5, [](auto s) { return s == 7; }));
  EXPECT_EQ(samples[5], 100);
}

// Checks the length and the levels only, since this rate cannot represent the pitch.
TEST(SquareWave, FrequencyAboveHalfTheRateStillRenders) {
  const auto samples = render("o6l4b", 8000, 1200);  // 7902 Hz at 8000 samples per second
  ASSERT_EQ(samples.size(), 4000u);
  EXPECT_TRUE(std::all_of(samples.begin(), samples.end(),
                          [](auto s) { return s == 1200 || s == -1200 || s == 0; }));
}

TEST(SquareWave, EmptyTuneAddsNothing) {
  std::vector<std::int16_t> samples;
  render_square_wave({}, 48000, 1000, samples);
  EXPECT_TRUE(samples.empty());
}

}  // namespace
}  // namespace spredix
