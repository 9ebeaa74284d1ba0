// SPDX-License-Identifier: MIT
// An indexed picture as the bytes of a PNG file.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/palette.h"

namespace spredix {

// pixels: width*height palette indices, row by row from the top; 1 to
// 256 colours. Empty when the picture cannot be encoded.
std::vector<std::uint8_t> indexed_png(int width, int height, const std::uint8_t* pixels,
                                      const Rgb* palette, int palette_size);

}  // namespace spredix
