// SPDX-License-Identifier: MIT
// Choice 2, the homogeneous distribution: its arithmetic, the blocking test,
// and the procedures run on a headless platform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "steps/homogeneous_distribution/fill_in.h"
#include "steps/homogeneous_distribution/fill_statistics.h"
#include "steps/homogeneous_distribution/arithmetic.h"
#include "steps/homogeneous_distribution/blocking.h"
#include "steps/homogeneous_distribution/homogeneous_distribution.h"
#include "formats/key_script.h"
#include "platform/headless/headless_platform.h"
#include "services/services.h"
#include "texts/texts.h"
#include "support/scripted_services.h"

namespace spredix {
namespace {

// ------------------------------------------------------------------ sizing

TEST(Sizing, QuotientPlusRemainderRoundedHalfToEven) {
  struct Case {
    int extent, distance, along;
  };
  // The ties are what tell the rounding rules apart: 6.5 gives 6 and 4.5 gives 4, where rounding
  // half up would give 7 and 5. The cases 7.5 and 3.5 go up to the even 8 and 4. At 200 / 101 the
  // sum is 1.98 + 99 = 100.98, hence 101.
  const Case cases[] = {
      {65, 3, 24},  // 21.67 + 2
      {40, 3, 14},  // 13.33 + 1
      {11, 2, 6},   // 5.5 + 1 = 6.5
      {13, 2, 8},   // 6.5 + 1 = 7.5
      {10, 4, 4},   // 2.5 + 2 = 4.5
      {5, 2, 4},    // 2.5 + 1 = 3.5
      {200, 101, 101}, {150, 101, 50}, {200, 1, 200}, {10, 5, 2},
  };
  for (const Case c : cases) {
    EXPECT_EQ(max_along(Int16(c.extent), Int16(c.distance)).get(), c.along)
        << c.extent << " / " << c.distance;
  }
}

// ------------------------------------------------------------------ tosses

TEST(TossCoordinate, RoundsTheExactValueHalfToEven) {
  struct Case {
    float random;
    int extent, position;
  };
  // The exact value is random * (extent - 1) + 1. For 0.75 over 3 that is 2.5, which goes to the
  // even 2. In the last two cases floats near 32 lie about 0.0000038 apart, so 32.50000036 would
  // become 32.5 and give 32 instead of 33.
  const Case cases[] = {
      {0.0f, 10, 1},
      {1.0f - 0x1p-24f, 10, 10},
      {1.0f - 0x1p-24f, 200, 200},
      {0.25f, 3, 2},   // 1.5
      {0.75f, 3, 2},   // 2.5
      {0.125f, 5, 2},  // 1.5
      {0.375f, 5, 2},  // 2.5
      {0.625f, 5, 4},  // 3.5
      // Formed in single precision these two would land on x.5 exactly and
      // round the other way.
      {2655690 * 0x1p-24f, 200, 33},  // 32.50000036
      {3077228 * 0x1p-24f, 200, 37},  // 37.49999928
  };
  for (const Case c : cases) {
    // toss_coordinate works on a whole number of random steps, not on the float, so the value is
    // converted first.
    EXPECT_EQ(toss_coordinate(random_steps(c.random), Int16(c.extent)).get(), c.position)
        << c.random << " over " << c.extent;
  }
}

// Every random value a toss can take, at the extents of each field size
// (the smallest and largest of either axis, and the defaults): the integer
// form rounds as the value formed in double, rounded half to even.
TEST(TossCoordinate, SameAsTheFloatingFormForEveryRandomValue) {
  for (const int extent : {5, 10, 40, 65, 150, 200}) {
    // Mismatches are counted and checked once for an extent, since an expectation for each of the
    // 2^kRandomStepBits values would be slow and could flood the output.
    int wrong = 0;
    for (std::uint32_t k = 0; k < (1u << kRandomStepBits); ++k) {
      const float random = static_cast<float>(k) * kRandomStep;
      // The product is exact in double: the 24 significant bits of a float times an extent below
      // 256 need 32 bits of the 53. nearbyint rounds half to even in the default rounding mode.
      const double floating = std::nearbyint(static_cast<double>(random) * (extent - 1) + 1.0);
      wrong += toss_coordinate(k, Int16(extent)).get() != static_cast<int>(floating);
    }
    EXPECT_EQ(wrong, 0) << "extent " << extent;
  }
}

// ------------------------------------------------------------ blocking test

struct Position {
  int x, y;
  // Supplies the equality for comparing vectors and the order that std::set needs. It orders by x
  // before y, which is not the scan order, so the tests of that order build pairs of y and x
  // instead.
  friend auto operator<=>(const Position&, const Position&) = default;
};

// The rule in its plainest form, as a model for the faster versions: blocked when both axis
// differences are below the distance, for one of the first count entries. Working in int, the
// differences cannot overflow for 16-bit coordinates. With distance 3 an occupation blocks the 5 x
// 5 positions around it.
bool plain_blocked(const std::vector<Position>& occupations, std::size_t count, Position p,
                   int distance) {
  for (std::size_t j = 0; j < count; ++j) {
    if (std::abs(p.x - occupations[j].x) < distance && std::abs(p.y - occupations[j].y) < distance)
      return true;
  }
  return false;
}

// Splits positions into one array for each axis, the layout blocked_by_any reads. Entry j of both
// arrays belongs to the same occupation.
struct Columns {
  std::vector<Int16> xs, ys;
  explicit Columns(const std::vector<Position>& occupations) {
    for (const Position& p : occupations) {
      xs.push_back(Int16(p.x));
      ys.push_back(Int16(p.y));
    }
  }
  bool blocked(std::size_t count, Position p, int distance) const {
    return blocked_by_any(xs.data(), ys.data(), count, static_cast<std::int16_t>(p.x),
                          static_cast<std::int16_t>(p.y), static_cast<std::int16_t>(distance));
  }
};

TEST(BlockedByAny, CloserThanTheDistanceOnBothAxes) {
  const Columns one({{10, 10}});
  struct Case {
    Position p;
    bool blocked;
  };
  // With distance 3 the occupation at 10,10 blocks 8 to 12 on both axes. 12,13 is free although
  // its x is close, because its y differs by 3 and both axes must be closer than the distance.
  const Case cases[] = {
      {{10, 10}, true},  {{12, 10}, true}, {{8, 12}, true},   {{12, 8}, true},
      {{13, 10}, false}, {{7, 10}, false}, {{10, 13}, false}, {{12, 13}, false},
      {{10, 7}, false},  {{11, 8}, true},  {{13, 13}, false}, {{100, 10}, false},
  };
  for (const Case c : cases) {
    EXPECT_EQ(one.blocked(1, c.p, 3), c.blocked) << c.p.x << "," << c.p.y;
  }
  // A count of zero blocks nothing, not even the position of the entry that lies in the arrays. At
  // distance 1 an occupation blocks its own position and leaves its neighbour free.
  EXPECT_FALSE(one.blocked(0, {10, 10}, 3));
  EXPECT_TRUE(one.blocked(1, {10, 10}, 1));
  EXPECT_FALSE(one.blocked(1, {11, 10}, 1));
}

TEST(BlockedByAny, FindsTheOneBlockingEntryAnywhereAndOnlyWithinTheCount) {
  // The sizes lie on and around 32, 64 and 128 and the entry at the start, middle, end and around
  // entry 64, where code that compares several entries at once could lose one at the edge of a
  // group.
  for (const std::size_t size : {1u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 128u, 129u, 200u}) {
    for (const std::size_t where :
         {std::size_t{0}, std::size_t{63}, std::size_t{64}, size / 2, size - 1}) {
      // The fixed places 63 and 64 do not exist in the short arrays.
      if (where >= size) continue;
      std::vector<Position> occupations(size, Position{150, 150});
      occupations[where] = {5, 5};
      const Columns c(occupations);
      SCOPED_TRACE("entry " + std::to_string(where) + " of " + std::to_string(size));
      // 6,4 differs from 5,5 by 1 on both axes, below the distance of 2. With the count set to
      // where, the scan has to stop just before that entry, and at 7,4 the x difference of 2 is no
      // longer below the distance. The filler at 150,150 is too far off to block.
      EXPECT_TRUE(c.blocked(size, {6, 4}, 2));
      EXPECT_FALSE(c.blocked(where, {6, 4}, 2));
      EXPECT_FALSE(c.blocked(size, {7, 4}, 2));
    }
  }
}

TEST(BlockedByAny, AgreesWithThePlainScan) {
  std::mt19937 rng(12345);
  struct Range {
    int low, high, max_distance;
  };
  // The field's own values, and the whole 16-bit range where the bounds of
  // the test would pass the 16 bits.
  for (const Range range : {Range{1, 200, 150}, Range{-32768, 32767, 32767}}) {
    std::uniform_int_distribution<int> value(range.low, range.high);
    // Only the wide range adds distances from -5 to 0. They can block nothing, since an absolute
    // difference is never below zero.
    std::uniform_int_distribution<int> distance(range.max_distance > 150 ? -5 : 1,
                                                range.max_distance);
    for (int trial = 0; trial < 400; ++trial) {
      // Sizes run from 0 to 259 and then start again, so the empty array is covered too.
      std::vector<Position> occupations(static_cast<std::size_t>(trial % 260));
      for (Position& p : occupations) p = {value(rng), value(rng)};
      const Columns c(occupations);
      const Position p{value(rng), value(rng)};
      const int d = distance(rng);
      ASSERT_EQ(c.blocked(occupations.size(), p, d),
                plain_blocked(occupations, occupations.size(), p, d))
          << "trial " << trial << " distance " << d;
    }
  }
}

// Entry 1 lies at 1,1 and entry 3 at 9,9. The position 9,8 is blocked by entry 3 alone, so the
// answer changing between k = 2 and k = 3 shows that k is the last entry scanned, counted from 1.
TEST(IsBlocked, ScansOccupationsOneToKOfTheProgramArrays) {
  ProgramValues v;
  v.min_distance = 2;
  v.occupation_x = Array<Int16>::create(1, 3);
  v.occupation_y = Array<Int16>::create(1, 3);
  v.occupation_x[1] = 1;
  v.occupation_y[1] = 1;
  v.occupation_x[3] = 9;
  v.occupation_y[3] = 9;
  EXPECT_FALSE(is_blocked(v, Int16(1), Int16(1), Int16(0)));
  EXPECT_TRUE(is_blocked(v, Int16(2), Int16(2), Int16(1)));
  EXPECT_FALSE(is_blocked(v, Int16(9), Int16(8), Int16(2)));
  EXPECT_TRUE(is_blocked(v, Int16(9), Int16(8), Int16(3)));
  // No entry blocks 50,50, so the scan has to go on to entry 4, past the upper bound of 3, where
  // the checked build raises its error. A blocking entry before it would end the scan early and
  // hide that.
  if constexpr (kChecked) {
    try {
      static_cast<void>(is_blocked(v, Int16(50), Int16(50), Int16(4)));
      FAIL() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.kind, ErrorKind::SubscriptOutOfRange);
    }
  } else {
    EXPECT_TRUE(is_blocked(v, Int16(9), Int16(8), Int16(4)));
    EXPECT_FALSE(is_blocked(v, Int16(50), Int16(50), Int16(30000)));
  }
}

// -------------------------------------------------------------- procedures

class Session : public test::ScriptedProgram {
 public:
  using ScriptedProgram::ScriptedProgram;

  // Sets the three inputs as the prompts would and starts behind them. The result is the code of
  // the scripted run, which the tests expect to be 3 when the script has run out of keys at a
  // prompt.
  int run_choice_two(int nx, int ny, int distance) {
    program.values.Nx = nx;
    program.values.Ny = ny;
    program.values.min_distance = distance;
    return run([&] { run_homogeneous_distribution(program); });
  }

  int colour(int row, int column) const { return io.screen().cell(row, column).colour; }
  // A value of the statistics page, printed behind its 35-character label.
  int page_value(int row) const { return std::stoi(text(row, 36, 10)); }

  // The pixel in the middle of position (x, y) of an Nx x Ny field.
  int field_pixel(int x, int y) const {
    // Takes the centre of the position as a fraction of the window, then scales it to pixels. For
    // x = 1 of 10 that is 0.5 / 10, a twentieth of the width. Rows of pixels count downwards but y
    // counts upwards, hence the subtraction, and the factor 1.05 leaves the strip above the field.
    const double nx = program.values.Nx.get();
    const double ny = program.values.Ny.get();
    const double px = (x + 0.5 - 1.0) / nx * (Screen::kWidth - 1);
    const double py = (Screen::kHeight - 1) - (y + 0.5 - 1.0) / (1.05 * ny) * (Screen::kHeight - 1);
    return io.screen().pixel(static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py)));
  }

  // Counts the log lines with this tune. The quotes in the pattern make the whole tune match, not
  // a longer one that merely contains it.
  int tunes(const std::string& music) const {
    std::istringstream lines(log());
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find("\"tune\":\"" + music + "\"") != std::string::npos) ++count;
    }
    return count;
  }

  // Both bounds are included and count from 1 like the program's arrays. A range with to below
  // from gives an empty list.
  std::vector<Position> occupations(int from, int to) const {
    std::vector<Position> out;
    for (int j = from; j <= to; ++j) {
      out.push_back({program.values.occupation_x[j].get(), program.values.occupation_y[j].get()});
    }
    return out;
  }
};

// The tossing phase written out plainly: the occupations it makes, leaving
// `random` just past its last toss.
std::vector<Position> plain_tossing(RandomSource& random, int nx, int ny, int distance,
                                    int max_occupancy) {
  std::vector<Position> made;
  // Each call takes one random value. x and y are drawn in separate statements below because the
  // order matters: as arguments of one call their order would be unspecified, and the two axes
  // could swap values.
  auto coordinate = [&](int extent) {
    return static_cast<int>(std::nearbyint(static_cast<double>(random.next()) * (extent - 1) + 1));
  };
  // Counts vain tosses in a row, not in total, so an occupation sets it back to zero. The 100th
  // vain toss still goes on and the 101st ends the phase.
  int vain = 0;
  while (static_cast<int>(made.size()) < max_occupancy) {
    const int x = coordinate(nx);
    const int y = coordinate(ny);
    if (!plain_blocked(made, made.size(), {x, y}, distance)) {
      made.push_back({x, y});
      vain = 0;
    } else if (++vain > 100) {
      break;
    }
  }
  return made;
}

TEST(ChoiceTwo, TossesAsThePlainRuleAndFillsInEveryFillablePositionInScanOrder) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Session s("x", seed);  // the key dismisses the picture
    ASSERT_EQ(s.run_choice_two(65, 40, 3), 3);
    const int by_tossing = s.page_value(7);
    const int total = s.page_value(9);

    RandomSource model;
    model.seed(seed);
    // 336 is the max occupancy for this field, 24 along x times 14 along y. The model must stop at
    // the same limit as the program.
    const std::vector<Position> expected = plain_tossing(model, 65, 40, 3, 336);
    EXPECT_EQ(s.occupations(1, by_tossing), expected);
    // The same number of random values taken: the switch came with the 101st
    // vain toss, not earlier or later.
    EXPECT_EQ(s.io.random_unit(), model.next());

    // Filled in behind the tossed ones, row by row from the bottom, each
    // clear of every occupation before it.
    const std::vector<Position> all = s.occupations(1, total);
    for (std::size_t j = static_cast<std::size_t>(by_tossing); j < all.size(); ++j) {
      EXPECT_FALSE(plain_blocked(all, j, all[j], 3)) << "entry " << j + 1;
      // The first position filled in follows a tossed one, which may lie anywhere, so the order is
      // checked from the second on. Comparing y before x gives the scan order, and the strict
      // comparison rules out duplicates.
      if (j > static_cast<std::size_t>(by_tossing)) {
        EXPECT_LT((std::pair{all[j - 1].y, all[j - 1].x}), (std::pair{all[j].y, all[j].x}));
      }
    }
    // With the finished set no position is left free. Together with the checks above this shows
    // that the filling in neither skipped a fillable position nor took a blocked one.
    for (int y = 1; y <= 40; ++y) {
      for (int x = 1; x <= 65; ++x) {
        ASSERT_TRUE(plain_blocked(all, all.size(), {x, y}, 3)) << x << "," << y << " left fillable";
      }
    }
    // The tune sounds once for each position filled in and once more besides, even when nothing is
    // filled in.
    EXPECT_EQ(s.tunes("o4l12d"), 1 + total - by_tossing);
  }
}

TEST(ChoiceTwo, DistanceOneFillsEveryPositionWhiteByTossingCyanByFillingIn) {
  Session s("");  // ends at the key prompt over the finished picture
  ASSERT_EQ(s.run_choice_two(10, 5, 1), 3);
  EXPECT_EQ(s.program.values.max_occupancy.get(), 50);
  EXPECT_EQ(s.text(1, 47, 5), "   50");
  const std::vector<Position> all = s.occupations(1, 50);
  // 50 distinct positions on a field of 10 x 5 mean that each position is occupied exactly once.
  EXPECT_EQ(std::set<Position>(all.begin(), all.end()).size(), 50u);
  // Takes the number filled in from the tunes, less the one that sounds regardless, as the run
  // ends before the statistics page. Entries before 50 - filled_in were tossed and are white (15),
  // the rest cyan (3).
  const int filled_in = s.tunes("o4l12d") - 1;
  for (std::size_t j = 0; j < all.size(); ++j) {
    const int expected = static_cast<int>(j) < 50 - filled_in ? 15 : 3;
    EXPECT_EQ(s.field_pixel(all[j].x, all[j].y), expected) << "entry " << j + 1;
  }
  // The field takes the whole width and the lower 20/21 of the height.
  for (int px = 0; px < Screen::kWidth; ++px) {
    EXPECT_NE(s.io.screen().pixel(px, 26), 0) << px;
    EXPECT_NE(s.io.screen().pixel(px, Screen::kHeight - 1), 0) << px;
    EXPECT_EQ(s.io.screen().pixel(px, 19), 0) << px;
  }
}

TEST(ChoiceTwo, NothingFillableDrawsNothingInCyan) {
  // Three positions of 1 to 10 cannot lie 5 apart: the two tossed ones
  // leave nothing to fill in.
  Session s("");
  // Max occupancy is 10 / 5 = 2 along x times 5 / 5 = 1 along y. The single tune and the missing
  // colour 3 show that the phase ran without filling in anything.
  ASSERT_EQ(s.run_choice_two(10, 5, 5), 3);
  EXPECT_EQ(s.tunes("o4l12d"), 1);
  EXPECT_EQ(s.text(1, 47, 5), "    2");
  EXPECT_EQ(s.text(1, 60, 16), "-> Key...       ");
  EXPECT_EQ(s.colour(1, 60), 11);
  for (int py = 16; py < Screen::kHeight; ++py) {
    for (int px = 0; px < Screen::kWidth; ++px) ASSERT_NE(s.io.screen().pixel(px, py), 3);
  }
}

TEST(FillIn, StopsWithoutFillingThePositionThatWouldPassMaxOccupancy) {
  Session s("");
  ProgramValues& v = s.program.values;
  v.Nx = 10;
  v.Ny = 5;
  v.min_distance = 1;
  // The phase is called by itself, so the test supplies what the earlier steps would: the limit,
  // the arrays of that size, the first occupation and its counts. At distance 1 there are 49 free
  // positions but room for two more entries, so the limit is what ends the phase.
  v.max_occupancy = 3;
  v.occupation_x = Array<Int16>::create(1, 3);
  v.occupation_y = Array<Int16>::create(1, 3);
  v.occupation_x[1] = 1;
  v.occupation_y[1] = 1;
  // Gives each position one unit of width and the field 5 of the 5.25 units of height, the same
  // proportions field_pixel uses to find a position on the screen.
  s.io.set_world_window(1, 1, 11, 1.05f * 5 + 1);
  HomogeneousRun run;
  run.occupations = 1;
  run.occupations_by_tossing = 1;
  ASSERT_EQ(s.run([&] { fill_in_phase(s.program, run); }), 3);
  // The scan skips the occupied 1,1 and goes on along the bottom row. 4,1 would be the fourth
  // occupation and must stay undrawn, so the tunes are the two fillings and the one that sounds
  // regardless.
  EXPECT_EQ(s.occupations(2, 3), (std::vector<Position>{{2, 1}, {3, 1}}));
  EXPECT_EQ(s.field_pixel(2, 1), 3);
  EXPECT_EQ(s.field_pixel(3, 1), 3);
  EXPECT_EQ(s.field_pixel(4, 1), 0);
  EXPECT_EQ(s.tunes("o4l12d"), 3);
  EXPECT_EQ(s.text(1, 47, 5), "    3");
  EXPECT_EQ(s.io.screen().colour(), 11);  // left set for the statistics page
}

TEST(FillStatistics, PageRowsValuesAndColours) {
  Session s("");
  ProgramValues& v = s.program.values;
  v.Nx = 65;
  v.Ny = 40;
  v.min_distance = 3;
  v.max_occupancy = 336;
  HomogeneousRun run;
  run.occupations = 150;
  run.occupations_by_tossing = 104;
  s.io.set_colour(11);  // as the key prompt over the picture leaves it
  ASSERT_EQ(s.run([&] { show_fill_statistics(s.program, run); }), 3);

  const Texts& t = texts();
  EXPECT_EQ(s.text(1, 1, 41), "Fill stats. about the   150 occupations: ");
  EXPECT_EQ(s.colour(1, 1), 11);
  // In the order of rows 4 to 10: 65 * 40 = 2600 positions, the distance, the max occupancy, 104
  // tossed, 150 - 104 = 46 filled in, 150 in total, and the square root of 2600 / 104 = 25. The
  // blanks around the values are part of the printed text.
  const char* const values[] = {" 2600 ", " 3 ", " 336 ", " 104 ", " 46 ", " 150 ", "  5.0 "};
  for (int row = 4; row <= 10; ++row) {
    const std::string label(t.fill_labels[static_cast<std::size_t>(row - 4)]);
    const std::string value = values[row - 4];
    EXPECT_EQ(s.text(row, 1, 35 + static_cast<int>(value.size())), label + value) << "row " << row;
    EXPECT_EQ(s.colour(row, 1), 15);
  }
  for (int row : {2, 3, 11, 12, 13}) EXPECT_EQ(s.text(row, 1, 80), std::string(80, ' ')) << row;
  EXPECT_EQ(s.text(14, 1, 13), " -> Key...   ");
  EXPECT_EQ(s.colour(14, 2), 11);
  EXPECT_EQ(s.io.screen().colour(), 15);
  EXPECT_EQ(s.tunes("l6d<a"), 1);
}

TEST(FillStatistics, EquivalentDistanceFromTheTossedOccupations) {
  struct Case {
    int nx, ny, by_tossing, total;
    const char* shown;
  };
  // The distance is the square root of positions over tossed occupations, so 50 / 3 gives 4.0825
  // and 30000 / 1 gives 173.2. The total plays no part: with 300 in all and 104 tossed the first
  // case still shows 5.0.
  const Case cases[] = {
      {65, 40, 104, 300, "  5.0"},  // the square root of 25
      {10, 5, 3, 3, "  4.1"},       // 4.0825
      {10, 5, 50, 50, "  1.0"},    {200, 150, 1, 4, "173.2"}, {200, 150, 30000, 30000, "  1.0"},
  };
  for (const Case c : cases) {
    Session s("");
    s.program.values.Nx = c.nx;
    s.program.values.Ny = c.ny;
    HomogeneousRun run;
    run.occupations = c.total;
    run.occupations_by_tossing = c.by_tossing;
    ASSERT_EQ(s.run([&] { show_fill_statistics(s.program, run); }), 3);
    // Compares the five characters of the number and the blank after it, so a change in the width
    // of the field fails as well.
    EXPECT_EQ(s.text(10, 36, 6), std::string(c.shown) + " ")
        << c.nx << "x" << c.ny << " / " << c.by_tossing;
  }
}

}  // namespace
}  // namespace spredix
