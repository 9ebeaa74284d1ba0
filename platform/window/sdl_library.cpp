// SPDX-License-Identifier: MIT
#define SPREDIX_SDL_LIBRARY_SOURCE
#include "platform/window/sdl_library.h"

#include <dlfcn.h>

namespace spredix {

// Loads SDL at run time and fills the table through which the window's sources call it, so
// open_sdl_library must succeed before any entry is called.
SdlFunctions sdl_functions;

namespace {

// SDL2's library name for every 2.x release.
constexpr const char* kLibrary = "libSDL2-2.0.so.0";

std::string open_once() {
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    return reason != nullptr ? reason : kLibrary;
  }
  std::string missing;
#define SPREDIX_SDL_FIND(name)                                                                \
  sdl_functions.name = reinterpret_cast<decltype(sdl_functions.name)>(dlsym(library, #name)); \
  if (sdl_functions.name == nullptr && missing.empty()) missing = #name;
  // The lookup goes on after a miss, but only the first missing name is reported.
  SPREDIX_SDL_FUNCTIONS(SPREDIX_SDL_FIND)
#undef SPREDIX_SDL_FIND
  if (!missing.empty()) return std::string(kLibrary) + " has no " + missing;
  return {};
}

}  // namespace

std::string open_sdl_library() {
  // The static runs open_once on the first call only; a failure is remembered, not retried.
  static const std::string reason = open_once();
  return reason;
}

}  // namespace spredix
