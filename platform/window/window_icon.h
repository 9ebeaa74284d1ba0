// SPDX-License-Identifier: MIT
// The program's icon on its window.
#pragma once

struct SDL_Window;

namespace spredix {

// SDL's one picture of the icon; on X11 also every size a desktop asks for
// (title bar, task bar, task switcher), so that none is scaled from another.
void set_window_icon(SDL_Window* window);

}  // namespace spredix
