// SPDX-License-Identifier: MIT
// What the toss and fill-in loops of both experiments show while they run.
// A loop template takes a View: the keyboard poll of every pass, the random
// source, and hooks for the screen work of each event. The procedures pass
// a view that draws through Services (ServicesView, steps/common_steps.h);
// a run without a screen passes SilentView.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "services/basic_types.h"
#include "services/random_source.h"

namespace spredix {

// Shows nothing, polls nothing and never stops a run. Its random source is
// seeded as the services seed theirs from --seed, so a run takes the same
// values as the program's first run after that seed.
class SilentView {
 public:
  explicit SilentView(std::uint32_t seed) { random_.seed(seed); }

  // Its hooks do nothing: a loop may leave them out. Nothing reads the
  // program's arrays of occupations after its runs.
  static constexpr bool kShowsNothing = true;
  static constexpr bool kReadsArrays = false;

  void poll() {}
  // The values come made in blocks, in vector lanes.
  std::uint32_t random_steps() {
    if (next_ == kBuffered) {
      random_.next_steps_block(buffer_.data(), kBuffered);
      next_ = 0;
    }
    return buffer_[next_++];
  }
  // The next `count` values at once, as as many calls of random_steps.
  void random_block(std::uint32_t* out, std::size_t count) {
    for (; count > 0 && next_ < kBuffered; --count) *out++ = buffer_[next_++];
    random_.next_steps_block(out, count);
  }
  std::int64_t draws() const {
    return static_cast<std::int64_t>(random_.values_taken() - (kBuffered - next_));
  }

  // The hooks of both experiments' loops.
  void on_toss(Int16 /*toss_number*/, Int16 /*x*/, Int16 /*y*/) {}
  void on_vain(Int16 /*vain_tosses*/) {}
  template <class Run>
  bool on_accept(const Run& /*run*/) {
    return false;
  }
  template <class Run>
  void on_fill(const Run& /*run*/) {}

 private:
  static constexpr std::size_t kBuffered = 128;
  RandomSource random_;
  std::array<std::uint32_t, kBuffered> buffer_;  // made but not yet taken from next_ on
  std::size_t next_ = kBuffered;
};

// A silent view for runs whose occupations are read from the program
// arrays afterwards (the figures across scales).
class ArrayKeepingSilentView : public SilentView {
 public:
  using SilentView::SilentView;
  static constexpr bool kReadsArrays = true;
};

}  // namespace spredix
