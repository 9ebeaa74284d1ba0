// SPDX-License-Identifier: MIT
// A seed from the system's entropy, for batches started side by side.
#pragma once

#include <cstdint>
#include <optional>

namespace spredix {

// 32 random bits from the system (getrandom(2); in the browser, its
// crypto source); nothing when the system gives none.
std::optional<std::uint32_t> entropy_seed();

}  // namespace spredix
