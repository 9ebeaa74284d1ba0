// SPDX-License-Identifier: MIT
// The program's icon, as the desktop entry installs it and the window
// shows it: a small field of boxes as menu choice 2 draws it, the tosses in
// white and the positions filled in afterwards in cyan, on black.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace spredix {

inline constexpr int kIconSmallest = 8;

// size x size palette indices (kVgaPalette), row by row; size at least
// kIconSmallest.
std::vector<std::uint8_t> icon_pixels(int size);

// The same field as a scalable picture (SVG), with the border of the large
// pixel sizes.
std::string icon_svg();

}  // namespace spredix
