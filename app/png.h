// SPDX-License-Identifier: MIT
// Writes an indexed picture as a PNG file.
#pragma once

#include <cstdint>
#include <string>

#include "formats/palette.h"

namespace spredix {

// pixels: width*height palette indices, row by row from the top.
// Returns false when the file cannot be written.
bool write_png(const std::string& path, int width, int height, const std::uint8_t* pixels,
               const Rgb* palette, int palette_size);

}  // namespace spredix
