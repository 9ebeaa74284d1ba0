// SPDX-License-Identifier: MIT
// The 8x16 text font, one glyph per code page 437 byte; bit 7 of each row
// byte is the leftmost pixel.
#pragma once

#include <cstdint>

namespace spredix {

extern const std::uint8_t kFont8x16[256][16];

}  // namespace spredix
