// SPDX-License-Identifier: MIT
// The desktop window backend (SDL2): picture, keyboard and sound.
#pragma once

#include <memory>
#include <string>

#include "platform/common/picture_scale.h"
#include "services/platform.h"

namespace spredix {

// A window titled `title`, its picture placed by `scale` to begin with; the
// program's name starts the lines it writes on stderr. No platform, and
// the reason in one line, when no window can be opened.
PlatformOpening make_window_platform(const std::string& program, const std::string& title,
                                     ScaleMode scale);

}  // namespace spredix
