// SPDX-License-Identifier: MIT
// Figures of the window backend, for measuring how much the display costs.
// The window tests' build of the program (spredix_en_window_stats) writes
// them to the file SPREDIX_WINDOW_STATS names when it ends, one "name
// value" a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/files/file_error.h"
#include "services/platform.h"

namespace spredix {

struct WindowStats {
  std::uint64_t frames = 0;    // pictures presented
  std::uint64_t uploads = 0;   // of which with a changed picture sent to the texture
  double present_seconds = 0;  // spent in texture uploads and SDL_RenderPresent
  double refresh_hz = 0;       // the display rate that presenting keeps to
};

// The figures of a platform made by make_window_platform; nullopt for any
// other platform.
std::optional<WindowStats> window_stats(const Platform& platform);

// The figures written to `path`; nothing for any other platform. The
// error when the file cannot be written.
std::optional<FileError> write_window_stats(const Platform& platform, const std::string& path);

}  // namespace spredix
