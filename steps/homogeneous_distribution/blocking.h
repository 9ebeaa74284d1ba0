// SPDX-License-Identifier: MIT
// The two ways of choice 2 to tell whether a position is blocked, for the
// Blocking parameter of its loops (steps/homogeneous_distribution/loops.h).
// Both answer blocked(values, x, y, count) for a position of the field and
// the first `count` occupations, and hear of each new occupation through
// occupy(x, y); the loops always pass the occupations made so far.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "steps/program_values.h"

namespace spredix {

// True when one of the occupations 1 to k lies closer than min_distance to
// (x, y) on both axes; false for k = 0. A checked build raises "Subscript
// out of range" when k runs past the arrays.
bool is_blocked(const ProgramValues& values, Int16 x, Int16 y, Int16 k);

// The ordered scan over occupations 1 to count of the program arrays, as
// the program describes it: the interactive procedures use it.
struct ScanBlocking {
  static constexpr bool kReadsArrays = true;
  ScanBlocking() = default;
  explicit ScanBlocking(const ProgramValues& /*v*/) {}
  bool blocked(const ProgramValues& v, Int16 x, Int16 y, Int16 count) const {
    return is_blocked(v, x, y, count);
  }
  void occupy(Int16 /*x*/, Int16 /*y*/) {}
};

// A map of the field with every position that an occupation blocks: the
// square of positions within min_distance - 1 of it on both axes, clipped to
// the field. A test is one look-up; an occupation marks at most
// (2 min_distance - 1)^2 positions. The same answers as the scan for every
// position of the field. Its memory passes from map to map within a thread.
class MapBlocking {
 public:
  static constexpr bool kReadsArrays = false;
  explicit MapBlocking(const ProgramValues& v);
  ~MapBlocking();
  MapBlocking(const MapBlocking&) = delete;
  MapBlocking& operator=(const MapBlocking&) = delete;

  bool blocked(const ProgramValues& /*v*/, Int16 x, Int16 y, Int16 /*count*/) const {
    return blocked_[index(x.get(), y.get())] != kFree;
  }

  // At distance 1 an occupation blocks its own position alone.
  bool blocks_position_alone() const { return reach_ == 0; }
  // Distance 1: marks (x, y) blocked, and tells whether it was already.
  bool mark_position(Int16 x, Int16 y) {
    std::uint8_t& cell = blocked_[index(x.get(), y.get())];
    const bool was = cell != kFree;
    cell = kBlocked;
    return was;
  }

  void occupy(Int16 x, Int16 y) {
    if (reach_ < 0) return;  // a distance below 1 blocks nothing
    if (reach_ == 0) {       // distance 1, the largest runs: the position alone
      blocked_[index(x.get(), y.get())] = kBlocked;
      return;
    }
    const int x_low = std::max(1, x.get() - reach_);
    const int x_high = std::min(nx_, x.get() + reach_);
    const int y_low = std::max(1, y.get() - reach_);
    const int y_high = std::min(ny_, y.get() + reach_);
    if (x_low > x_high) return;
    const int width = x_high - x_low + 1;
    if (width <= 2 * kWord) {
      // Two words a row: kBlocked over the first `width` bytes, the rest kept.
      const std::uint64_t low = width >= kWord ? kLowBits : kLowBits >> (8 * (kWord - width));
      const std::uint64_t high = width > kWord ? kLowBits >> (8 * (2 * kWord - width)) : 0;
      for (int row = y_low; row <= y_high; ++row) {
        std::uint8_t* at = &blocked_[index(x_low, row)];
        or_word(at, low);
        or_word(at + kWord, high);
      }
      return;
    }
    for (int row = y_low; row <= y_high; ++row) {
      std::uint8_t* at = &blocked_[index(x_low, row)];
      std::fill(at, at + width, kBlocked);
    }
  }

  // The first free position of row y from x on, or nx + 1 when none is.
  int next_free(int x, int y) const {
    const std::uint8_t* row = &blocked_[index(1, y)];
    for (; x <= nx_; x += kWord) {
      std::uint64_t word;
      std::memcpy(&word, row + (x - 1), sizeof word);
      // A byte is 0 (free) or 1: its low bit inverted marks a free one.
      const std::uint64_t free = ~word & kLowBits;
      if (free != 0) return std::min(nx_ + 1, x + std::countr_zero(free) / 8);
    }
    return nx_ + 1;
  }

 private:
  // One byte a position: the map of the largest field fits the first-level
  // cache.
  static constexpr std::uint8_t kFree = 0, kBlocked = 1;
  // Bytes read or written at once from a position on: the map's end has
  // two words to spare.
  static constexpr int kWord = 8;
  static constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;

  static void or_word(std::uint8_t* at, std::uint64_t bits) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    word |= bits;
    std::memcpy(at, &word, sizeof word);
  }

  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>((y - 1) * nx_ + (x - 1));
  }

  int nx_;
  int ny_;
  int reach_;
  std::vector<std::uint8_t> blocked_;  // row by row from (1, 1), then two words spare
};

}  // namespace spredix
