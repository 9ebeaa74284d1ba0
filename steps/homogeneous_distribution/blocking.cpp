// SPDX-License-Identifier: MIT
#include "steps/homogeneous_distribution/blocking.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "steps/homogeneous_distribution/arithmetic.h"

namespace spredix {

// The arrays run from subscript 1; 1 to k is checked once for the scan.
bool is_blocked(const ProgramValues& values, Int16 x, Int16 y, Int16 k) {
  const Array<Int16>& xs = values.occupation_x;
  const Array<Int16>& ys = values.occupation_y;
  int count = k.get();
  const int stored = std::min(xs.size(), ys.size());
  if (count > stored) {
    if constexpr (kChecked) throw RuntimeError(ErrorKind::SubscriptOutOfRange);
    count = stored;
  }
  if (count <= 0) return false;
  return blocked_by_any(xs.data(), ys.data(), static_cast<std::size_t>(count), x.get(), y.get(),
                        values.min_distance.get());
}

namespace {

// The memory of the last map a thread let go.
std::vector<std::uint8_t>& spare_map() {
  thread_local std::vector<std::uint8_t> spare;
  return spare;
}

}  // namespace

MapBlocking::MapBlocking(const ProgramValues& v)
    : nx_(v.Nx.get()),
      ny_(v.Ny.get()),
      reach_(v.min_distance.get() - 1),
      blocked_(std::move(spare_map())) {
  blocked_.assign(static_cast<std::size_t>(std::max(nx_, 0) * std::max(ny_, 0) + 2 * kWord), kFree);
}

MapBlocking::~MapBlocking() { spare_map() = std::move(blocked_); }

}  // namespace spredix
