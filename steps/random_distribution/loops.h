// SPDX-License-Identifier: MIT
// The loops of choice 1, for the procedures and for a batch run alike: the
// tables of one run, the tosses and the histogram of the counts. The View
// (see steps/silent_view.h) gives the poll, the random values and on_toss.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "steps/parameters.h"
#include "steps/program_values.h"
#include "steps/random_distribution/arithmetic.h"

namespace spredix {

// Takes N x D into the program values: the tosses, and when they were
// capped the lowered density.
inline TossPlan apply_toss_plan(ProgramValues& v, Int16 positions) {
  const TossPlan plan = plan_tosses(positions, v.D);
  v.tosses = plan.tosses;
  if (plan.capped) v.D = plan.density;
  return plan;
}

// A new, zeroed count for each position and histogram of the counts.
inline void create_selection_tables(ProgramValues& v, Int16 positions) {
  v.selection_count.renew(0, positions.get() - 1);
  v.selection_histogram.renew(0, kHistogramLastBin);
}

// A view that shows nothing and gives its random values in blocks: its
// tosses need no pass of their own.
template <class View>
concept TossesInBlocks = View::kShowsNothing && requires(View& view, std::uint32_t* out) {
  view.random_block(out, std::size_t{1});
};

// Each toss takes x, then y, shows itself, then counts; `counted` hears
// of each count as it was before the toss, and of the toss's position.
struct IgnoreCounts {
  void operator()(int /*before*/, int /*x*/, int /*y*/) const {}
};
template <class View, class Counted = IgnoreCounts>
void toss_all(View& view, ProgramValues& v, Counted counted = {}) {
  const int tosses = toss_count(v.tosses).get();
  // Held apart from the tables, which the compiler cannot tell from them.
  const Int16 nx = v.Nx, ny = v.Ny;
  // The range argument below needs a table of Nx Ny counts, which every
  // field the prompts admit has; another takes the build's subscript.
  const bool fits = v.selection_count.size() == nx.get() * ny.get();
  const auto count_toss = [&](Int16 x, Int16 y) {
    // 0 <= x < Nx and 0 <= y < Ny (toss_position), so Nx y + x < Nx Ny, the
    // size of selection_count; a count is at most the tosses, 32000.
    // Unsigned: x and y are not negative, and the compiler need not widen
    // their signs.
    const auto p =
        static_cast<int>(static_cast<unsigned>(nx.get()) * static_cast<std::uint16_t>(y.get()) +
                         static_cast<std::uint16_t>(x.get()));
    Int16& count = fits ? v.selection_count.unchecked(p) : v.selection_count[p];
    counted(count.get(), x.get(), y.get());
    count = Int16::unchecked(count.get() + 1);
  };
  if constexpr (TossesInBlocks<View>) {
    constexpr int kBlockTosses = 256;
    std::array<std::uint32_t, 2 * kBlockTosses> steps;
    for (int done = 0; done < tosses; done += kBlockTosses) {
      const int block = std::min(kBlockTosses, tosses - done);
      view.random_block(steps.data(), 2 * static_cast<std::size_t>(block));
      for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(block); i += 2) {
        count_toss(toss_position(steps[i], nx), toss_position(steps[i + 1], ny));
      }
    }
  } else {
    for (int i = 1; i <= tosses; ++i) {
      view.poll();
      const Int16 x = toss_position(view.random_steps(), nx);
      const Int16 y = toss_position(view.random_steps(), ny);
      // i <= tosses <= 32000.
      view.on_toss(Int16::unchecked(i), x, y);
      count_toss(x, y);
    }
  }
}

// A count above the histogram's last bin is a subscript error in the
// checked build, at the first such position; the fast build counts it in
// the spare element. The counts go to four partial tallies in turn, so that
// runs of equal counts (most are 0) do not each wait for the increment
// before; each tally holds at most N / 4 (rounded up), 7500.
template <class View>
void count_selections(View& view, ProgramValues& v, Int16 positions) {
  constexpr int kTallies = 4;
  const int last = v.selection_histogram.last();
  const int spare = last + 1;
  std::array<std::array<std::int16_t, kHistogramLastBin + 2>, kTallies> tallies{};
  const int n = positions.get();
  for (int p = 0; p < n; ++p) {
    view.poll();
    // 0 <= p < N, the size of selection_count.
    int count = v.selection_count.unchecked(p).get();
    if (count < 0 || count > last) {
      if constexpr (kChecked) throw RuntimeError(ErrorKind::SubscriptOutOfRange);
      count = spare;
    }
    ++tallies[static_cast<std::size_t>(p % kTallies)][static_cast<std::size_t>(count)];
  }
  const auto sum_of = [&](int k) {
    int sum = 0;
    for (const auto& tally : tallies) sum += tally[static_cast<std::size_t>(k)];
    return Int16(sum);  // at most N
  };
  // 0 <= k <= last, the histogram's subscripts.
  for (int k = 0; k <= last; ++k) v.selection_histogram.unchecked(k) += sum_of(k);
  // The fast build's counts above the last subscript, to its spare element
  // (the checked build has thrown at the first).
  if constexpr (!kChecked) {
    v.selection_histogram[spare] += sum_of(spare);
  }
}

// Whether count_few_selections is the quicker way: fewer tosses than a
// share of the positions.
inline bool few_tosses(int tosses, int positions) { return 4 * tosses <= positions; }

// Tosses as toss_all for a view that tosses in blocks, and counts the
// positions as count_selections does, for a field with few tosses
// (few_tosses) from the tosses alone: reached[c] positions reached count c
// (each toss takes one from its count to the next), so exactly
// reached[c] - reached[c + 1] hold c. A count past the last bin leaves it to count_selections,
// which alone knows what such a count does. `tossed` hears of each toss's
// x and y.
struct IgnoreTosses {
  void operator()(int /*x*/, int /*y*/) const {}
};
template <class View, class Tossed = IgnoreTosses>
requires TossesInBlocks<View>
void toss_and_count_few(View& view, ProgramValues& v, Int16 positions, Tossed tossed = {}) {
  constexpr int kSpare = kHistogramLastBin + 1;
  std::array<std::uint16_t, kSpare + 1> reached{};  // each at most N
  toss_all(view, v, [&](int before, int x, int y) {
    // A count is not negative: at most the tosses.
    ++reached[static_cast<std::size_t>(std::min(before + 1, kSpare))];
    tossed(x, y);
  });
  const int last = v.selection_histogram.last();
  if (reached[kSpare] != 0 || last != kHistogramLastBin) {
    count_selections(view, v, positions);
    return;
  }
  reached[0] = static_cast<std::uint16_t>(positions.get());
  // A position that reached c + 1 reached c: past the first count none
  // reached, the bins stay 0 as created. 0 <= k <= last, the histogram's
  // subscripts; each difference is at most N.
  for (int k = 0; k < last && reached[static_cast<std::size_t>(k)] != 0; ++k) {
    const auto at = static_cast<std::size_t>(k);
    v.selection_histogram.unchecked(k) = Int16::unchecked(reached[at] - reached[at + 1]);
  }
  v.selection_histogram.unchecked(last) = Int16::unchecked(reached[static_cast<std::size_t>(last)]);
}

}  // namespace spredix
