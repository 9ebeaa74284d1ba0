// SPDX-License-Identifier: MIT
// The browser backend (Emscripten): the picture on the page's canvas, the
// keyboard from the page, tunes through WebAudio.
#pragma once

#include <memory>
#include <string>

#include "services/platform.h"

namespace spredix {

// The page hands the module its canvas as Module.canvas; nullptr with a
// one-line error when there is none.
std::unique_ptr<Platform> make_web_platform(const std::string& title, std::string& error);

}  // namespace spredix
