// SPDX-License-Identifier: MIT
// The silent run of a batch against the procedures: the blocking map
// against the ordered scan over whole runs, and run_experiment against what
// the interactive procedures compute for the same seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formats/text_format.h"
#include "platform/headless/headless_platform.h"
#include "services/services.h"
#include "steps/experiment_run.h"
#include "steps/silent_view.h"
#include "steps/random_distribution/arithmetic.h"
#include "steps/random_distribution/random_distribution.h"
#include "steps/homogeneous_distribution/blocking.h"
#include "steps/homogeneous_distribution/homogeneous_distribution.h"
#include "steps/homogeneous_distribution/run_state.h"
#include "steps/homogeneous_distribution/loops.h"
#include "support/scripted_services.h"
#include "texts/texts.h"

namespace spredix {
namespace {

// ------------------------------------------------------ blocking policies

ProgramValues field(int nx, int ny, int distance) {
  ProgramValues v;
  v.Nx = nx;
  v.Ny = ny;
  v.min_distance = distance;
  return v;
}

// Occupations anywhere, closer than the distance or not, at the corners and
// edges too: after each, every position of the field gets the same answer.
TEST(MapBlocking, AnswersAsTheScanForEveryPositionAfterEachOccupation) {
  // The fixed seed makes a failure repeatable. The distances run from 1, where an occupation
  // blocks just its own position, to 17, where a single one blocks the whole field, since two
  // positions of 17 x 11 differ by 16 at most.
  std::mt19937 rng(5);
  for (const int distance : {1, 2, 3, 5, 11, 17}) {
    ProgramValues v = field(17, 11, distance);
    v.occupation_x = Array<Int16>::create(1, 40);
    v.occupation_y = Array<Int16>::create(1, 40);
    MapBlocking map(v);
    std::uniform_int_distribution<int> x(1, 17), y(1, 11);
    const std::vector<std::pair<int, int>> corners = {{1, 1}, {17, 11}, {1, 11}, {17, 1}};
    for (int k = 1; k <= 40; ++k) {
      const auto [px, py] =
          k <= 4 ? corners[static_cast<std::size_t>(k - 1)] : std::pair{x(rng), y(rng)};
      // The scan reads entries 1 to k of these arrays, while the map learns of a position through
      // occupy. Both must have the new position before the comparison below, or they would answer
      // for different sets of occupations.
      v.occupation_x[k] = px;
      v.occupation_y[k] = py;
      map.occupy(Int16(px), Int16(py));
      for (int qy = 1; qy <= 11; ++qy) {
        for (int qx = 1; qx <= 17; ++qx) {
          ASSERT_EQ(map.blocked(v, qx, qy, k), is_blocked(v, qx, qy, k))
              << "distance " << distance << ", " << k << " occupations, at " << qx << "," << qy;
        }
      }
    }
  }
}

// What a run leaves behind: the program's values with the occupation arrays, the counts of the
// run, and how many random values it drew.
struct WholeRun {
  ProgramValues values;
  HomogeneousRun run;
  std::int64_t draws = 0;
};

// The view decides whether the occupation arrays are kept, and the blocking policy how a position
// is tested. Runs with the same field and seed get the same random values, so a difference in
// outcome comes from one of these two.
template <class Blocking, class View = SilentView>
WholeRun whole_run(int nx, int ny, int distance, std::uint32_t seed) {
  WholeRun r{field(nx, ny, distance), {}, 0};
  View view(seed);
  fill_without_screen<Blocking>(view, r.values, r.run);
  r.draws = view.draws();
  return r;
}

// A failing ASSERT_EQ here leaves this function but not the test that called it. Equal draws
// matter as well as equal counts: a run that tossed once more in vain would end with the same
// occupations but a different number of draws.
void expect_same_counts(const WholeRun& map, const WholeRun& scan) {
  ASSERT_EQ(map.values.max_occupancy, scan.values.max_occupancy);
  EXPECT_EQ(map.run.occupations_by_tossing, scan.run.occupations_by_tossing);
  EXPECT_EQ(map.run.filled_in, scan.run.filled_in);
  EXPECT_EQ(map.run.occupations, scan.run.occupations);
  EXPECT_EQ(map.draws, scan.draws);
}

// A field and a seed: one whole run each way, a test of its own so that
// ctest spreads them.
struct WholeRunCase {
  int nx, ny, distance;
  std::uint32_t seed;
};

// Crosses the 8 fields with the 3 seeds into 24 cases, each of which becomes a test of its own.
std::vector<WholeRunCase> whole_run_cases() {
  struct Field {
    int nx, ny, distance;
  };
  // The fields differ in which axis limits them. At 17 x 150 and distance 17 two positions differ
  // by 16 at most in x, so they block each other by x wherever they lie and y alone decides. At
  // 200 x 150 and distance 101 there is little room on either axis.
  const Field fields[] = {{10, 5, 1},      {65, 40, 3},   {200, 150, 1}, {200, 150, 2},
                          {200, 150, 101}, {17, 150, 17}, {10, 150, 9},  {200, 5, 4}};
  std::vector<WholeRunCase> cases;
  for (const Field f : fields) {
    for (const std::uint32_t seed : {1u, 2u, 90210u})
      cases.push_back({f.nx, f.ny, f.distance, seed});
  }
  return cases;
}

class BlockingPolicies : public testing::TestWithParam<WholeRunCase> {};

// The batch's runs (a map, no arrays, and at distance 1 the loop without a
// branch on the outcome) and the map's runs with the arrays, against the
// ordered scan.
TEST_P(BlockingPolicies, WholeRunsMakeTheSameOccupations) {
  const WholeRunCase c = GetParam();
  const WholeRun scan = whole_run<ScanBlocking>(c.nx, c.ny, c.distance, c.seed);
  const WholeRun batch = whole_run<MapBlocking>(c.nx, c.ny, c.distance, c.seed);
  const WholeRun map =
      whole_run<MapBlocking, ArrayKeepingSilentView>(c.nx, c.ny, c.distance, c.seed);
  // Keeps the comparisons from passing on runs that tossed nothing.
  EXPECT_GT(scan.run.occupations_by_tossing.get(), 0);
  expect_same_counts(batch, scan);
  expect_same_counts(map, scan);
  EXPECT_EQ(batch.values.occupation_x.size(), 0) << "a batch's run keeps no arrays";
  // Goes up to max_occupancy rather than to the number of occupations made, so the entries left
  // over behind the last occupation have to agree too. It relies on expect_same_counts having
  // compared max_occupancy, which sizes this loop for both runs.
  for (int j = 1; j <= scan.values.max_occupancy.get(); ++j) {
    ASSERT_EQ(map.values.occupation_x[j], scan.values.occupation_x[j]) << "entry " << j;
    ASSERT_EQ(map.values.occupation_y[j], scan.values.occupation_y[j]) << "entry " << j;
  }
}

// Test names must be unique and made of letters, digits and underscores, so the numbers are joined
// with words, as in 65x40_distance3_seed90210.
std::string whole_run_name(const testing::TestParamInfo<WholeRunCase>& param) {
  const WholeRunCase& c = param.param;
  return std::to_string(c.nx) + "x" + std::to_string(c.ny) + "_distance" +
         std::to_string(c.distance) + "_seed" + std::to_string(c.seed);
}

INSTANTIATE_TEST_SUITE_P(FieldsAndSeeds, BlockingPolicies, testing::ValuesIn(whole_run_cases()),
                         whole_run_name);

// ------------------------------------ run_experiment against the procedures

using Interactive = test::ScriptedProgram;

// The random values taken by a run show in the next value of the services.
float value_after(std::uint32_t seed, long long draws) {
  // Replays the generator from the seed, discards the given number of values and returns the one
  // after them. Comparing it with the next value of an interactive run shows whether that run took
  // one value too many or too few, which the figures alone may hide.
  RandomSource r;
  r.seed(seed);
  for (long long i = 0; i < draws; ++i) r.next();
  return r.next();
}

TEST(RunExperiment, ChoiceOneGivesTheHistogramOfTheProcedures) {
  struct Case {
    int nx, ny;
    float density;
  };
  // The products nx * ny * density range from 0.091 (13 x 7 x 0.001), less than one toss, over
  // 12.5 and 650 to 300000 (200 x 150 x 10), the one case above the cap. The seed 4000000000 does
  // not fit a signed 32-bit integer.
  for (const Case c :
       {Case{65, 40, 0.25f}, {10, 5, 0.25f}, {10, 5, 10.0f}, {200, 150, 10.0f}, {13, 7, 0.001f}}) {
    for (const std::uint32_t seed : {0u, 1u, 7u, 4000000000u}) {
      SCOPED_TRACE(testing::Message()
                   << c.nx << " x " << c.ny << " x " << c.density << " seed " << seed);
      Interactive shown("<wait 30>a<wait 30>b", seed);
      // A reference, so the expectations below read the values as the procedures left them, not as
      // they were set here.
      ProgramValues& v = shown.program.values;
      v.Nx = c.nx;
      v.Ny = c.ny;
      v.D = c.density;
      ASSERT_EQ(shown.run([&] { run_random_distribution(shown.program); }), -1);

      const ExperimentOutcome out =
          run_experiment({.choice = 1, .nx = c.nx, .ny = c.ny, .density = c.density}, seed);
      EXPECT_EQ(out.seed, seed);
      EXPECT_FALSE(out.error);
      const OccupancyOutcome& o = out.occupancy;
      // The largest field here has 200 x 150 = 30000 positions, which still fits 16 bits.
      const Int16 positions = v.Nx * v.Ny;
      EXPECT_EQ(o.positions, positions.get());
      EXPECT_EQ(o.density, v.D);
      EXPECT_EQ(o.tosses, static_cast<float>(positions.get()) * v.D);
      EXPECT_EQ(o.capped, static_cast<float>(c.nx * c.ny) * c.density > 32000.0f);
      EXPECT_EQ(o.tosses_made, toss_count(v.tosses).get());
      // The outcome lists shares for 0 to 20 and one share for all above. The counts for 21 to 50
      // are added up first and turned into a share once, as adding up single shares could round
      // differently.
      Int16 above_20 = 0;
      for (int k = 0; k <= 50; ++k) {
        if (k <= 20) {
          EXPECT_EQ(o.share[static_cast<std::size_t>(k)],
                    share(v.selection_histogram[k], v.Nx, v.Ny))
              << "k " << k;
        } else {
          above_20 += v.selection_histogram[k];
        }
      }
      EXPECT_EQ(o.share_above_shown, share(above_20, v.Nx, v.Ny));
      // A toss takes two random values, one for each axis, so after tosses_made tosses both runs
      // stand at value 2 * tosses_made of the same sequence.
      EXPECT_EQ(shown.io.random_unit(), value_after(seed, 2LL * o.tosses_made));
    }
  }
}

TEST(RunExperiment, ChoiceTwoGivesThePageOfTheProcedures) {
  struct Case {
    int nx, ny, distance;
  };
  const Texts& t = texts();
  for (const Case c : {Case{65, 40, 3}, {10, 5, 1}, {200, 150, 101}, {30, 20, 2}, {17, 150, 17}}) {
    for (const std::uint32_t seed : {0u, 1u, 11u, 4000000000u}) {
      SCOPED_TRACE(testing::Message()
                   << c.nx << " x " << c.ny << " distance " << c.distance << " seed " << seed);
      Interactive shown("x", seed);  // dismisses the picture; the run ends on the page
      shown.program.values.Nx = c.nx;
      shown.program.values.Ny = c.ny;
      shown.program.values.min_distance = c.distance;
      ASSERT_EQ(shown.run([&] { run_homogeneous_distribution(shown.program); }), 3);
      // Reads the ten characters behind the 35-character label. stoi skips the leading blanks and
      // stops at the first character after the digits.
      auto page_value = [&](int row) { return std::stoi(shown.text(row, 36, 10)); };

      const ExperimentOutcome out =
          run_experiment({.choice = 2, .nx = c.nx, .ny = c.ny, .min_distance = c.distance}, seed);
      EXPECT_FALSE(out.error);
      const FillOutcome& f = out.fill;
      EXPECT_EQ(f.positions, page_value(4));
      EXPECT_EQ(f.min_distance, page_value(5));
      EXPECT_EQ(f.max_occupancy, page_value(6));
      EXPECT_EQ(f.by_tossing, page_value(7));
      EXPECT_EQ(f.by_filling_in, page_value(8));
      EXPECT_EQ(f.total, page_value(9));
      const UsingValue d = UsingValue::real(f.equivalent_distance);
      // The page prints the distance through a template or in free format, depending on the texts,
      // so the expected text is formed the same way before it is compared over its own length.
      const std::string distance = t.equivalent_distance_plain
                                       ? format_free(f.equivalent_distance)
                                       : format_using(t.equivalent_distance_template, {&d, 1});
      EXPECT_EQ(shown.text(10, 36, static_cast<int>(distance.size())), distance);
      EXPECT_EQ(f.equivalent_distance,
                equivalent_distance(Int16(f.positions), Int16(f.by_tossing)));
      // Filling in takes no random values: two for each toss account for the whole run.
      EXPECT_EQ(shown.io.random_unit(), value_after(seed, 2 * f.tosses_made));
    }
  }
}

// A thread's runs share their tables, renewed by each run: a run gives the
// same figures after a larger or a smaller field, or the other choice.
TEST(RunExperiment, SameOutcomeWhateverRanBeforeInTheThread) {
  const ExperimentParameters small1{.choice = 1, .nx = 10, .ny = 5, .density = 10};
  const ExperimentParameters large1{.choice = 1, .nx = 200, .ny = 150, .density = 1};
  const ExperimentParameters small2{.choice = 2, .nx = 10, .ny = 5, .min_distance = 1};
  const ExperimentParameters large2{.choice = 2, .nx = 200, .ny = 150, .min_distance = 2};
  // Compares the figures of both choices whichever was run, so figures carried over into the part
  // of the outcome that belongs to the other choice would show as well.
  const auto same = [](const ExperimentOutcome& a, const ExperimentOutcome& b) {
    EXPECT_EQ(a.occupancy.share, b.occupancy.share);
    EXPECT_EQ(a.occupancy.share_above_shown, b.occupancy.share_above_shown);
    EXPECT_EQ(a.fill.by_tossing, b.fill.by_tossing);
    EXPECT_EQ(a.fill.total, b.fill.total);
    EXPECT_EQ(a.fill.tosses_made, b.fill.tosses_made);
  };
  // Takes the 16 pairs of a run and a predecessor, each run also following itself. The run in
  // between has seed 9 instead of 5, so that tables left over from it would hold other figures.
  for (const ExperimentParameters& p : {small1, large1, small2, large2}) {
    const ExperimentOutcome first = run_experiment(p, 5);
    for (const ExperimentParameters& before : {small1, large1, small2, large2}) {
      static_cast<void>(run_experiment(before, 9));
      same(run_experiment(p, 5), first);
    }
  }
}

TEST(RunExperiment, AnErrorOfTheBuildEndsTheRunIntoTheOutcome) {
  // 200 x 200 positions pass the 16 bits: "Overflow" in the checked build;
  // the fast build wraps and makes no tosses, as its interactive run does.
  const ExperimentOutcome out = run_experiment({.choice = 1, .nx = 200, .ny = 200}, 1);
  // 200 * 200 = 40000 exceeds 32767. The checked build reports that as an error in the outcome,
  // while the wrapped product is 40000 - 65536 = -25536.
  if constexpr (kChecked) {
    EXPECT_EQ(out.error, ErrorKind::Overflow);
  } else {
    EXPECT_FALSE(out.error);
    // The expected count comes from the same wrapped product. The 0.25 stands for the density that
    // the parameters above leave out, so it has to follow a change of that default.
    EXPECT_EQ(out.occupancy.tosses_made,
              toss_count(plan_tosses(Int16(200) * Int16(200), 0.25f).tosses).get());
  }
}

}  // namespace
}  // namespace spredix
