// SPDX-License-Identifier: MIT
// Menu choice 1 in-process: the toss arithmetic, the picture against the
// counts, the statistics page and its subscript limit, and the spread of the
// counts over many seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "steps/program.h"
#include "steps/random_distribution/occupancy_statistics.h"
#include "services/random_source.h"
#include "steps/random_distribution/arithmetic.h"
#include "steps/random_distribution/loops.h"
#include "steps/random_distribution/random_distribution.h"
#include "formats/key_script.h"
#include "platform/headless/headless_platform.h"
#include "services/services.h"
#include "support/services_seam.h"
#include "texts/texts.h"
#include "support/scripted_services.h"

namespace spredix {
namespace {

// ------------------------------------------------------------ arithmetic

TEST(TossPlan, ProductCapAndRoundedCount) {
  // The product nx * ny * d is limited to 32000 tosses, and only a product above that counts as
  // capped: 80 x 80 x 5 is exactly 32000 and keeps its density. When the limit acts, the density
  // is lowered to match, so 200 x 150 at 10 asks for 300000 tosses and ends at 32000 / 30000 =
  // 1.0666667.
  struct Case {
    int nx, ny;
    float d;
    float tosses;
    float density;  // after the cap
    bool capped;
    int count;
  };
  const Case cases[] = {
      {65, 40, 0.25f, 650.0f, 0.25f, false, 650},
      {200, 150, 10.0f, 32000.0f, 1.0666667f, true, 32000},
      {200, 150, 1.07f, 32000.0f, 1.0666667f, true, 32000},
      // The lowered density times N is 32000.002 in single precision: capped again.
      {200, 150, 1.0666667f, 32000.0f, 1.0666667f, true, 32000},
      {80, 80, 5.0f, 32000.0f, 5.0f, false, 32000},
      {10, 5, 0.25f, 12.5f, 0.25f, false, 12},  // half to the even 12
      {10, 5, 0.75f, 37.5f, 0.75f, false, 38},  // half to the even 38
      {10, 5, 0.001f, 0.05f, 0.001f, false, 0},
      {10, 5, 10.0f, 500.0f, 10.0f, false, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << " x " << c.d);
    // The field size is multiplied as Int16; the largest one here, 200 x 150 = 30000, still fits
    // below 32767.
    const TossPlan plan = plan_tosses(Int16(c.nx) * Int16(c.ny), c.d);
    // The tosses may differ from the literal by a few units in the last place, but the density is
    // compared exactly, because a capped run keeps it as the new parameter value.
    EXPECT_FLOAT_EQ(plan.tosses, c.tosses);
    EXPECT_EQ(plan.density, c.density);
    EXPECT_EQ(plan.capped, c.capped);
    EXPECT_EQ(toss_count(plan.tosses).get(), c.count);
  }
}

TEST(TossPosition, IntegerPartOfTheExactProduct) {
  // The largest float below 1. It is the value most likely to push a position one past the end of
  // an axis, so each case using it expects extent - 1.
  constexpr float kLargest = 1.0f - 0x1p-24f;
  struct Case {
    float random;
    int extent, position;
  };
  const Case cases[] = {
      {0.0f, 10, 0},        {0.75f, 10, 7},       {0.5f, 65, 32},     {0.999f, 5, 4},
      {kLargest, 5, 4},     {kLargest, 10, 9},    {kLargest, 65, 64}, {kLargest, 150, 149},
      {kLargest, 199, 198}, {kLargest, 200, 199},
  };
  for (const Case& c : cases) {
    // The position is worked out from a whole number of random steps, not from the float itself;
    // random_steps makes that number, and the exhaustive test below passes it directly.
    EXPECT_EQ(toss_position(random_steps(c.random), Int16(c.extent)).get(), c.position)
        << c.random << " x " << c.extent;
  }
}

// Every random value a toss can take, at the extents of each field size
// (the smallest and largest of either axis, and the defaults): the integer
// form gives what floor of the product in double gives.
TEST(TossPosition, SameAsTheFloatingFormForEveryRandomValue) {
  for (const int extent : {5, 10, 40, 65, 150, 200}) {
    // Mismatches are added up and checked once per extent, which keeps the long loop free of an
    // assertion per value and gives one failure message with the total.
    int wrong = 0;
    for (std::uint32_t k = 0; k < (1u << kRandomStepBits); ++k) {
      const float random = static_cast<float>(k) * kRandomStep;
      // This reference form has no rounding of its own: a float's 24 significant bits times an
      // extent of at most 8 bits fit in the 53 bits of a double, so floor sees the exact product.
      const int floating = static_cast<int>(std::floor(static_cast<double>(random) * extent));
      wrong += toss_position(k, Int16(extent)).get() != floating;
    }
    EXPECT_EQ(wrong, 0) << "extent " << extent;
  }
}

TEST(Share, PercentOfThePositionsAsTheLineShowsIt) {
  // The shares are checked after formatting, so the rounding to one decimal counts too: 2025 of
  // 2600 is 77.88 and shows as 77.9, while 1 of 2600 is 0.04 and shows as 0.0. A full 100 percent
  // needs three digits where the field has two, which puts a % in front and makes the text wider.
  struct Case {
    int positions, nx, ny;
    const char* shown;  // the "##.#" field of the line
  };
  const Case cases[] = {
      {0, 65, 40, " 0.0"},    {1, 65, 40, " 0.0"},         {13, 65, 40, " 0.5"},
      {2025, 65, 40, "77.9"}, {2600, 65, 40, "%100.0"},    {1, 10, 5, " 2.0"},
      {49, 10, 5, "98.0"},    {30000, 200, 150, "%100.0"},
  };
  for (const Case& c : cases) {
    const UsingValue v = UsingValue::real(share(Int16(c.positions), Int16(c.nx), Int16(c.ny)));
    EXPECT_EQ(format_using("##.#", {&v, 1}), c.shown)
        << c.positions << " of " << c.nx << " x " << c.ny;
  }
}

// ------------------------------------------------------------ runs in-process

// A Services on a headless platform with a key script; <snap NAME> keeps a
// copy of the screen under that name.
struct Choice1 {
  // The options set up below hold the address of log and a callback that captures this, so the
  // object has to stay where it was built. Declaring the copies deleted also suppresses the
  // implicit moves.
  Choice1(const Choice1&) = delete;
  Choice1& operator=(const Choice1&) = delete;
  explicit Choice1(const std::string& keys, std::uint32_t seed = 1) {
    ServicesOptions so = test::scripted_options(keys);
    so.seed = seed;
    so.log = &log;
    // The screen is copied because the statistics page later replaces the picture. The snapshot's
    // name is ignored, so a second snapshot would overwrite the first. The callback reads io,
    // which is set only once the Services constructor has returned.
    so.snapshot = [this](const std::string&) { picture = std::make_unique<Screen>(io->screen()); };
    io = std::make_unique<Services>(platform, std::move(so));
    io->open_graphics_screen();
    // With so.seed given, the random values are those of that seed despite the method's name; the
    // test that replays the tosses with its own RandomSource depends on this.
    io->seed_random_from_clock();
    program = std::make_unique<Program>(Program{*io, {}});
  }
  ProgramValues& values() { return program->values; }
  void set_field(int nx, int ny, float d) {
    values().Nx = Int16(nx);
    values().Ny = Int16(ny);
    values().D = d;
  }
  std::string row_text(int row, int from, int length) const {
    std::string s;
    for (int c = from; c < from + length; ++c)
      s += static_cast<char>(io->screen().cell(row, c).character);
    return s;
  }

  // The order of these members matters: program refers to *io, and io was given platform and the
  // address of log. Destruction runs in reverse, so each user goes before what it uses.
  std::ostringstream log;
  HeadlessPlatform platform;
  std::unique_ptr<Services> io;
  std::unique_ptr<Program> program;
  std::unique_ptr<Screen> picture;
};

// The world is nx + 1 units wide across pixels 0 to 639, which leaves a strip of one unit to the
// right of the field. For nx = 65, the centre 0.5 falls on pixel 5 and the field's right edge on
// 629.
int pixel_x(double world_x, int nx) {
  return static_cast<int>(std::lround(world_x / (nx + 1) * 639.0));
}
// World y grows upwards and pixel rows downwards, hence the subtraction. The world is 5 percent
// higher than the field: for ny = 40 the top edge is 40 / 42 * 479 = 456 pixels up, which is row
// 23.
int pixel_y(double world_y, int ny) {
  return 479 - static_cast<int>(std::lround(world_y / (1.05f * static_cast<float>(ny)) * 479.0));
}

struct Counts {
  long positions = 0;  // the histogram's entries added up
  long tosses = 0;     // k times entry k, added up
};
// Reads entries 0 to 50, so the histogram must already have been made. The two sums check it
// independently: one must give the field size, the other the number of tosses.
Counts add_up(const ProgramValues& v) {
  Counts c;
  for (int k = 0; k <= 50; ++k) {
    c.positions += v.selection_histogram[k].get();
    c.tosses += k * v.selection_histogram[k].get();
  }
  return c;
}

TEST(RandomDistribution, PictureShowsExactlyTheSelectedPositions) {
  struct Case {
    int nx, ny;
    float d;
    long tosses;
  };
  // The cases include a half toss rounded to even (12.5 gives 12), a run without tosses, and a
  // small field whose positions are hit ten times on average.
  for (const Case c : {Case{65, 40, 0.25f, 650},
                       {10, 5, 0.25f, 12},
                       {10, 5, 0.001f, 0},
                       {10, 5, 10.0f, 500},
                       {200, 150, 1.0f, 30000}}) {
    SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << " x " << c.d);
    // The script takes the snapshot before its first key, while the picture is still up. Key a
    // then ends the wait at the picture and b the wait at the statistics page.
    Choice1 run("<snap picture>ab", 7);
    run.set_field(c.nx, c.ny, c.d);
    run_random_distribution(*run.program);
    const ProgramValues& v = run.values();
    // This has to stop the test on failure, since the loops below index the table by nx * y + x up
    // to this size.
    ASSERT_EQ(v.selection_count.size(), c.nx * c.ny);
    const Counts counts = add_up(v);
    EXPECT_EQ(counts.positions, c.nx * c.ny);
    EXPECT_EQ(counts.tosses, c.tosses);

    ASSERT_TRUE(run.picture);
    const Screen& pic = *run.picture;
    long selected = 0;
    for (int y = 0; y < c.ny; ++y) {
      for (int x = 0; x < c.nx; ++x) {
        const bool hit = v.selection_count[c.nx * y + x].get() > 0;
        selected += hit;
        // Sampling the middle of the unit square keeps the check away from its edges, where
        // rounding could land on a neighbour.
        ASSERT_EQ(pic.pixel(pixel_x(x + 0.5, c.nx), pixel_y(y + 0.5, c.ny)), hit ? 15 : 0)
            << "position " << x << "," << y;
      }
    }
    // Entry 0 of the histogram holds the positions never hit, so the rest of the field must equal
    // the number found lit.
    EXPECT_EQ(selected, c.nx * c.ny - v.selection_histogram[0].get());
    // The strip right of the field and the band under text row 1 stay black.
    for (int py = 16; py < 480; ++py) {
      for (int px = pixel_x(c.nx, c.nx) + 1; px < 640; ++px)
        ASSERT_EQ(pic.pixel(px, py), 0) << px << "," << py;
    }
    for (int py = 16; py < pixel_y(c.ny, c.ny); ++py) {
      for (int px = 0; px < 640; ++px) ASSERT_EQ(pic.pixel(px, py), 0) << px << "," << py;
    }
    if (c.tosses == 0) {
      EXPECT_FALSE(pic.cell(1, 1).written);  // the counter never printed
    } else {
      EXPECT_EQ(pic.cell(1, 2).colour, 14);
    }
    // Both keys were used, so the run waited for exactly the two keys it was given.
    EXPECT_EQ(test::ServicesSeam::keys_waiting(*run.io), 0u);
  }
}

TEST(RandomDistribution, TossTakesXThenYFromSuccessiveRandomValues) {
  constexpr std::uint32_t kSeed = 11;
  Choice1 run("ab", kSeed);
  run.set_field(10, 5, 0.1f);  // 5 tosses
  run_random_distribution(*run.program);
  RandomSource reference;
  reference.seed(kSeed);
  std::vector<int> expected(50, 0);
  for (int i = 0; i < 5; ++i) {
    // The x and y draws stand in separate statements to fix their order. Swapping them would
    // assign the same random values to other positions and fail the comparison below.
    const int x = static_cast<int>(reference.next() * 10.0);
    const int y = static_cast<int>(reference.next() * 5.0);
    ++expected[static_cast<std::size_t>(10 * y + x)];
  }
  for (int p = 0; p < 50; ++p)
    EXPECT_EQ(run.values().selection_count[p].get(), expected[static_cast<std::size_t>(p)]) << p;
}

TEST(RandomDistribution, EachRunStartsWithNewTables) {
  // Each run uses two keys, so four serve both. The second field is much smaller than the first,
  // so tables kept from the first run would show up as more than 50 positions or more than 500
  // tosses.
  Choice1 run("abcd", 3);
  run.set_field(65, 40, 0.25f);
  run_random_distribution(*run.program);
  run.set_field(10, 5, 10.0f);
  run_random_distribution(*run.program);
  const Counts counts = add_up(run.values());
  EXPECT_EQ(counts.positions, 50);
  EXPECT_EQ(counts.tosses, 500);
}

TEST(RandomDistribution, CapLowersTheDensityAndPausesTwoSeconds) {
  // The waits hold the keys back for 30 seconds each, well beyond the two-second pause, so the
  // pause runs its full length and no key meant for a later wait is at hand during it.
  Choice1 run("<wait 30>a<wait 30>b");
  run.set_field(200, 150, 10.0f);
  run.io->move_cursor(25, 1);  // where the density prompt leaves the cursor
  run_random_distribution(*run.program);
  EXPECT_EQ(run.values().D, 1.0666667f);
  EXPECT_EQ(run.values().tosses, 32000.0f);
  EXPECT_EQ(add_up(run.values()).tosses, 32000);
  const std::string log = run.log.str();
  const auto wait = log.find("\"wait\":2}");
  ASSERT_NE(wait, std::string::npos);
  // Both searches run backwards from the pause. Finding the same place means that the last tune
  // before the pause is the prompt tune, with no other tune in between.
  EXPECT_EQ(log.rfind("\"tune\":\"o4l12d\"", wait), log.rfind("\"tune\"", wait));
  EXPECT_EQ(run.io->screen().colour(), 15);
}

// --------------------------------------------------------- statistics page

// A 10 x 5 field at density 1, its tables made as a run makes them, whose
// first positions were selected `counts` times, the others never.
void set_hand_counts(Choice1& run, const std::vector<int>& counts) {
  run.set_field(10, 5, 1.0f);
  ProgramValues& v = run.values();
  // The tables must exist before the counts are written, and their size has to match the 10 x 5
  // field set above.
  create_selection_tables(v, Int16(50));
  for (std::size_t p = 0; p < counts.size(); ++p)
    v.selection_count[static_cast<int>(p)] = Int16(counts[p]);
}

// Builds the 29 characters of a statistics line: a four-character share, the fixed texts and k
// right-aligned in five columns. k must not need more than five characters, or the unsigned
// padding length would wrap around.
std::string line_for(const std::string& shown_share, int k) {
  std::string k_field = std::to_string(k);
  k_field.insert(0, 5 - k_field.size(), ' ');
  return shown_share + " %  " + k_field + "  times selected";
}

TEST(OccupancyStatistics, PageLayoutColoursTunesAndKeys) {
  Choice1 run("<snap picture>ab");
  // Five of the 50 positions are selected, which leaves 45, or 90.0 percent, in entry 0 and 2.0
  // percent in each entry used. Counts 21 and 50 lie beyond the last printed line, 20, but must
  // still reach the histogram. The counts add up to 94, so the 50 tosses in the heading are not
  // their sum.
  set_hand_counts(run, {1, 2, 20, 21, 50});
  show_occupancy_statistics(*run.program);
  const ProgramValues& v = run.values();
  EXPECT_EQ(v.selection_histogram[0].get(), 45);
  EXPECT_EQ(v.selection_histogram[21].get(), 1);
  EXPECT_EQ(v.selection_histogram[50].get(), 1);

  ASSERT_TRUE(run.picture);
  const Screen& pic = *run.picture;
  std::string prompt;
  for (int c = 15; c < 26; ++c) {
    prompt += static_cast<char>(pic.cell(1, c).character);
    EXPECT_EQ(pic.cell(1, c).colour, 11);
  }
  EXPECT_EQ(prompt, texts().picture_key_prompt);
  // The unwritten cells on either side show that the prompt fills columns 15 to 25 and nothing
  // more.
  EXPECT_FALSE(pic.cell(1, 14).written);
  EXPECT_FALSE(pic.cell(1, 26).written);

  const Screen& s = run.io->screen();
  EXPECT_EQ(run.row_text(1, 1, 52), "Fill stats. about the    50 positions (   50 tosses)");
  EXPECT_EQ(s.cell(1, 1).colour, 11);
  for (int k = 0; k <= 20; ++k) {
    const char* shown = k == 0 ? "90.0" : (k == 1 || k == 2 || k == 20) ? " 2.0" : " 0.0";
    EXPECT_EQ(run.row_text(4 + k, 1, 29), line_for(shown, k)) << "k " << k;
    EXPECT_EQ(s.cell(4 + k, 1).colour, 15);
  }
  for (int row : {2, 3, 25, 26, 27, 29, 30}) EXPECT_FALSE(s.cell(row, 1).written) << "row " << row;
  EXPECT_EQ(run.row_text(28, 1, 12), texts().page_key_prompt);
  EXPECT_EQ(s.cell(28, 2).colour, 11);
  EXPECT_EQ(s.colour(), 15);

  const std::string log = run.log.str();
  // Each search starts where the one before it matched, so together they prove the order: picture
  // tune, key wait, page tune, key wait. A failed search passes npos on, and the assertions then
  // report it.
  const auto picture_tune = log.find("\"tune\":\"o2l6a>l12fedc+\"");
  const auto first_wait = log.find("\"wait\":0}", picture_tune);
  const auto page_tune = log.find("\"tune\":\"l6d<a\"", first_wait);
  ASSERT_NE(picture_tune, std::string::npos);
  ASSERT_NE(first_wait, std::string::npos);
  ASSERT_NE(page_tune, std::string::npos);
  EXPECT_NE(log.find("\"wait\":0}", page_tune), std::string::npos);
  EXPECT_EQ(test::ServicesSeam::keys_waiting(*run.io), 0u);
}

// The histogram's last bin is 50: a position selected 50 times is counted
// there.
TEST(OccupancyStatistics, CountOfFiftyIsTheLastBin) {
  Choice1 run("ab");
  set_hand_counts(run, {50, 50});
  show_occupancy_statistics(*run.program);
  EXPECT_EQ(run.values().selection_histogram[50].get(), 2);
  // The upper bound is checked too, so the count of 50 fits in the table as it was made rather
  // than in one that grew.
  EXPECT_EQ(run.values().selection_histogram.last(), 50);
}

TEST(OccupancyStatistics, CountAboveFiftyIsASubscriptErrorOnlyInTheCheckedBuild) {
  Choice1 run("ab");
  // 51 is the smallest count past the last entry.
  set_hand_counts(run, {51});
  if constexpr (kChecked) {
    try {
      show_occupancy_statistics(*run.program);
      FAIL() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.kind, ErrorKind::SubscriptOutOfRange);
      // The report names the procedure by its plain function name.
      run.io->report_error(e);
      const std::string expected = "Subscript out of range in show_occupancy_statistics";
      bool reported = false;
      // The message is looked for at the start of each row, so the test does not depend on where
      // the report is placed.
      for (int row = 1; row <= Screen::kRows; ++row) {
        reported |= run.row_text(row, 1, static_cast<int>(expected.size())) == expected;
      }
      EXPECT_TRUE(reported);
    }
  } else {
    show_occupancy_statistics(*run.program);
    // The page is still completed: 49 of 50 positions were never selected, giving 98.0 percent,
    // and the position with 51 appears in none of the printed lines.
    for (int k = 0; k <= 20; ++k) {
      EXPECT_EQ(run.row_text(4 + k, 1, 29), line_for(k == 0 ? "98.0" : " 0.0", k)) << "k " << k;
    }
    EXPECT_EQ(run.row_text(28, 1, 12), texts().page_key_prompt);
  }
}

// ----------------------------------------------------------- the spread

// Empty, single and double positions at the defaults, averaged over fixed
// seeds, against the binomial law of 650 tosses on 2600 positions. One run's
// standard deviations are about 0.28, 0.52 and 0.25 percent.
TEST(RandomDistribution, SharesFollowTheBinomialLaw) {
  constexpr int kSeeds = 20;
  constexpr double kTosses = 650, kPositions = 2600;
  const double p = 1.0 / kPositions;
  // For k = 0, 1 and 2 these are the binomial probabilities in percent, about 77.88, 19.48 and
  // 2.43.
  const double expected[3] = {
      100 * std::pow(1 - p, kTosses),
      100 * kTosses * p * std::pow(1 - p, kTosses - 1),
      100 * kTosses * (kTosses - 1) / 2 * p * p * std::pow(1 - p, kTosses - 2),
  };
  // Averaging 20 runs divides one run's deviation by the square root of 20, about 4.47: 0.28
  // becomes 0.063, and four times that is 0.25. Fewer seeds would need wider limits.
  const double tolerance[3] = {0.25, 0.5, 0.25};  // about four standard errors of the mean
  double mean[3] = {0, 0, 0};
  // The seeds are fixed, so the averages are the same at each execution and the test cannot fail
  // by chance.
  for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
    Choice1 run("ab", seed);
    run.set_field(65, 40, 0.25f);
    run_random_distribution(*run.program);
    for (int k = 0; k < 3; ++k) {
      mean[k] += share(run.values().selection_histogram[k], Int16(65), Int16(40)) / kSeeds;
    }
  }
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(mean[k], expected[k], tolerance[k]) << "k " << k;
}

}  // namespace
}  // namespace spredix
