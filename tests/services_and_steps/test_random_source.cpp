// SPDX-License-Identifier: MIT
// The random source: every seed, and every clock reading, starts a stream of
// its own, and runs over neighbouring seeds spread as independent runs do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "services/random_source.h"
#include "steps/experiment_run.h"
#include "steps/silent_view.h"

namespace spredix {
namespace {

std::vector<float> stream(std::uint32_t seed, std::size_t length) {
  RandomSource r;
  r.seed(seed);
  std::vector<float> values(length);
  for (float& v : values) v = r.next();
  return values;
}

constexpr std::size_t kHead = 8;
constexpr std::size_t kOffsets = 2000;

// True when the first kHead values of `later` come up at one of the offsets
// 0 to kOffsets of `earlier`: one stream is the other shifted.
bool starts_within(std::uint32_t later, std::uint32_t earlier) {
  const std::vector<float> head = stream(later, kHead);
  const std::vector<float> body = stream(earlier, kOffsets + kHead);
  return std::search(body.begin(), body.end(), head.begin(), head.end()) != body.end();
}

TEST(RandomSource, NeighbouringSeedsAreNotShiftsOfOneStream) {
  for (std::uint32_t s = 0; s <= 200; ++s) {
    for (std::uint32_t d = 1; d <= 4; ++d) {
      EXPECT_FALSE(starts_within(s + d, s)) << "seed " << s + d << " inside seed " << s;
      EXPECT_FALSE(starts_within(s, s + d)) << "seed " << s << " inside seed " << s + d;
    }
  }
  // Around the largest seed too, where s + 1 wraps to 0.
  EXPECT_FALSE(starts_within(0, 0xFFFFFFFFu));
  EXPECT_FALSE(starts_within(0xFFFFFFFFu, 0xFFFFFFFEu));
}

TEST(RandomSource, ClockReadingsAHundredthApartAreNotShiftsOfOneStream) {
  // Just after midnight, at noon and late in the evening, where a reading
  // is stored with fewer and fewer bits below the hundredths.
  for (const double start : {1800.0, 43200.0, 86000.0}) {
    for (int i = 0; i <= 200; ++i) {
      const std::uint32_t seed = clock_seed(start + i / 100.0);
      for (int d = 1; d <= 4; ++d) {
        const std::uint32_t later = clock_seed(start + (i + d) / 100.0);
        ASSERT_NE(later, seed) << start + i / 100.0 << " + " << d << "/100";
        EXPECT_FALSE(starts_within(later, seed)) << start + i / 100.0 << " + " << d << "/100";
        EXPECT_FALSE(starts_within(seed, later)) << start + i / 100.0 << " + " << d << "/100";
      }
    }
  }
}

TEST(RandomSource, SameSeedSameStream) {
  EXPECT_EQ(stream(12345, 100), stream(12345, 100));
  EXPECT_EQ(clock_seed(43200.004), clock_seed(43200.0));  // the same hundredth
  for (const float v : stream(7, 10000)) {
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
    ASSERT_EQ(v * 0x1p24f, std::floor(v * 0x1p24f)) << "not a step of 2^-24";
  }
}

// The share of empty positions at the defaults (650 tosses on 65 x 40),
// averaged over consecutive seeds, against the exact mean of independent
// runs: 100 (1 - 1/2600)^650. The tolerance is four standard errors of the
// mean of that many independent runs (one run's deviation is about 0.28).
TEST(RandomSource, EmptyShareOverNeighbouringSeedsFollowsTheBinomialLaw) {
  constexpr int kSeeds = 400;
  constexpr double kPositions = 2600, kTosses = 650;
  const double empty = kPositions * std::pow(1 - 1 / kPositions, kTosses);
  const double both_empty = kPositions * (kPositions - 1) * std::pow(1 - 2 / kPositions, kTosses);
  const double deviation = 100 / kPositions * std::sqrt(both_empty + empty - empty * empty);
  const double expected = 100 / kPositions * empty;

  for (const std::uint32_t first : {0u, 1000000u}) {
    double mean = 0;
    for (std::uint32_t seed = first; seed < first + kSeeds; ++seed) {
      const ExperimentOutcome out =
          run_experiment({.choice = 1, .nx = 65, .ny = 40, .density = 0.25f}, seed);
      ASSERT_FALSE(out.error);
      mean += out.occupancy.share[0] / kSeeds;
    }
    EXPECT_NEAR(mean, expected, 4 * deviation / std::sqrt(kSeeds)) << "seeds from " << first;
  }
}

}  // namespace
}  // namespace spredix

namespace spredix {
namespace {

TEST(RandomSource, CountsTheValuesTakenSinceTheSeed) {
  RandomSource r;
  for (const std::uint32_t seed : {0u, 7u, 4294967295u}) {
    r.seed(seed);
    EXPECT_EQ(r.values_taken(), 0u);
    for (int i = 1; i <= 1000; ++i) {
      static_cast<void>(i % 2 == 0 ? r.next() : static_cast<float>(r.next_steps()));
      ASSERT_EQ(r.values_taken(), static_cast<std::uint64_t>(i)) << "seed " << seed;
    }
  }
}

// Blocks of every length round the vector widths, one after another and
// between single values, and a silent view taking both: the same values
// in the same order as one value at a time, and the same count taken.
TEST(RandomSource, BlocksGiveTheValuesOneAtATimeWould) {
  RandomSource one, blocks;
  one.seed(90210);
  blocks.seed(90210);
  SilentView view(90210);
  std::vector<std::uint32_t> out;
  for (std::size_t count = 0; count <= 70; ++count) {
    out.assign(count, 0);
    blocks.next_steps_block(out.data(), count);
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(out[i], one.next_steps()) << count;
    ASSERT_EQ(blocks.next_steps(), one.next_steps()) << "after " << count;
    ASSERT_EQ(blocks.values_taken(), one.values_taken());
  }
  RandomSource again;
  again.seed(90210);
  for (std::size_t count = 0; count <= 300; count += 37) {
    out.assign(count, 0);
    view.random_block(out.data(), count);
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(out[i], again.next_steps()) << count;
    ASSERT_EQ(view.random_steps(), again.next_steps()) << "after " << count;
    ASSERT_EQ(view.draws(), static_cast<std::int64_t>(again.values_taken()));
  }
}

}  // namespace
}  // namespace spredix
