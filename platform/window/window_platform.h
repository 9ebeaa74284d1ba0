// SPDX-License-Identifier: MIT
// The desktop window backend (SDL2): picture, keyboard and sound.
#pragma once

#include <memory>
#include <string>

#include "platform/common/picture_scale.h"
#include "services/platform.h"

namespace spredix {

// A window titled `title`, its picture placed by `scale` to begin with; the
// program's name starts the lines it writes on stderr. nullptr with a
// one-line error when no window can be opened.
std::unique_ptr<Platform> make_window_platform(const std::string& program, const std::string& title,
                                               ScaleMode scale, std::string& error);

}  // namespace spredix
