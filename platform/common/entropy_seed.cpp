// SPDX-License-Identifier: MIT
#include "platform/common/entropy_seed.h"

#include <sys/random.h>

#include <cerrno>

namespace spredix {

std::optional<std::uint32_t> entropy_seed() {
  std::uint32_t seed = 0;
#ifdef __EMSCRIPTEN__
  if (getentropy(&seed, sizeof seed) == 0) return seed;
#else
  // A request this small is never cut short once the system's pool is
  // ready; a signal before that interrupts it.
  for (;;) {
    const ssize_t got = getrandom(&seed, sizeof seed, 0);
    if (got == static_cast<ssize_t>(sizeof seed)) return seed;
    if (got < 0 && errno != EINTR) break;
  }
#endif
  return std::nullopt;
}

}  // namespace spredix
