// SPDX-License-Identifier: MIT
#define SPREDIX_SDL_LIBRARY_SOURCE
#include "platform/window/sdl_library.h"

#include <dlfcn.h>

namespace spredix {

SdlFunctions sdl_functions;

namespace {

// SDL2's library name for every 2.x release.
constexpr const char* kLibrary = "libSDL2-2.0.so.0";

bool open_once(std::string& error) {
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : kLibrary;
    return false;
  }
  std::string missing;
#define SPREDIX_SDL_FIND(name)                                                                \
  sdl_functions.name = reinterpret_cast<decltype(sdl_functions.name)>(dlsym(library, #name)); \
  if (sdl_functions.name == nullptr && missing.empty()) missing = #name;
  SPREDIX_SDL_FUNCTIONS(SPREDIX_SDL_FIND)
#undef SPREDIX_SDL_FIND
  if (!missing.empty()) {
    error = std::string(kLibrary) + " has no " + missing;
    return false;
  }
  return true;
}

}  // namespace

bool open_sdl_library(std::string& error) {
  static std::string reason;
  static const bool opened = open_once(reason);
  if (!opened) error = reason;
  return opened;
}

}  // namespace spredix
