// SPDX-License-Identifier: MIT
// The browser backend (Emscripten): the picture on the page's canvas, the
// keyboard from the page, tunes through WebAudio.
#pragma once

#include <memory>
#include <string>

#include "services/platform.h"

namespace spredix {

// The page hands the module its canvas as Module.canvas; no platform, and
// the reason in one line, when there is none.
PlatformOpening make_web_platform(const std::string& title);

}  // namespace spredix
