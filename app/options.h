// SPDX-License-Identifier: MIT
// The command-line options of every deliverable (scripted runs and dumps).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace spredix {

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  std::optional<std::uint32_t> seed;
  std::optional<std::string> keys;       // --keys TEXT
  std::optional<std::string> keys_file;  // --keys-file FILE
  std::string dump_text, dump_colours, dump_screen, snap_dir, log;

  // Batch mode (--runs): many runs of one experiment, no screen.
  std::optional<std::uint32_t> runs;
  std::optional<int> choice, nx, ny, distance;
  std::optional<float> density;
  std::optional<unsigned> jobs;
  std::string csv, plot;
  bool scales = false;      // --scales
  std::string plot_scales;  // --plot-scales FILE
};

struct OptionsParse {
  Options options;
  std::string error;  // one line; empty when the command line is valid
};

OptionsParse parse_options(const std::vector<std::string>& args);

// The --help text for a program.
std::string usage_text(const std::string& program);

}  // namespace spredix
