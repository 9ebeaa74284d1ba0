// SPDX-License-Identifier: MIT
// What the toss and fill-in loops of both experiments show while they run.
// A loop template takes a View: the keyboard poll of every pass, the random
// source, and hooks for the screen work of each event. The procedures pass
// a view that draws through Services; a batch run passes SilentView.
#pragma once

#include <cstdint>

#include "services/basic_types.h"
#include "services/random_source.h"
#include "services/services.h"

namespace spredix {

struct HomogeneousRun;

// The poll and random values of the services, for the procedures' own views
// to build on: the loops call the services exactly as the procedures did.
class ServicesView {
 public:
  explicit ServicesView(Services& io) : io_(io) {}
  void poll() { io_.poll(); }
  float random() { return io_.random_unit(); }

 protected:
  Services& io_;
};

// Shows nothing, polls nothing and never stops a run. Its random source is
// seeded as the services seed theirs from --seed, so a run takes the same
// values as the program's first run after that seed.
class SilentView {
 public:
  explicit SilentView(std::uint32_t seed) { random_.seed(seed); }

  void poll() {}
  float random() {
    ++draws_;
    return random_.next();
  }
  std::int64_t draws() const { return draws_; }

  // Choice 1.
  void on_toss(Int16 /*toss_number*/, Int16 /*x*/, Int16 /*y*/) {}
  // Choice 2.
  void on_vain(Int16 /*vain_tosses*/) {}
  bool on_accept(const HomogeneousRun& /*run*/) { return false; }
  void on_fill(const HomogeneousRun& /*run*/) {}

 private:
  RandomSource random_;
  std::int64_t draws_ = 0;
};

}  // namespace spredix
