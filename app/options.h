// SPDX-License-Identifier: MIT
// The command-line options of every deliverable (scripted runs, dumps and
// many runs), --help and --version, in the program's language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/picture_scale.h"
#include "texts/texts.h"

namespace spredix {

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  std::optional<std::uint32_t> seed;
  std::optional<std::string> keys;       // --keys TEXT
  std::optional<std::string> keys_file;  // --keys-file FILE
  std::string dump_text, dump_colours, dump_screen, snap_dir, log;
  // How the window places its picture at first; F10 switches.
  ScaleMode scale = ScaleMode::kFit;

  // Batch mode (--runs): many runs of one experiment, no screen.
  std::optional<std::uint32_t> runs;
  std::optional<int> choice, nx, ny, distance;
  std::optional<float> density;
  std::optional<unsigned> jobs;
  std::string csv, plot;
  bool scales = false;      // --scales
  std::string plot_scales;  // --plot-scales FILE
  // A batch split over processes, as the page's workers run it, and not
  // in --help: a block's running sums in place of its summary (and its CSV
  // without the header), and the whole batch's summary, charts and CSV
  // header from its blocks' sums, one after another in run order.
  std::string sums;        // --sums FILE
  std::string from_sums;   // --from-sums FILE
  bool own_seeds = false;  // --own-seeds, with --from-sums: blocks at seeds of their own
  std::optional<std::uint32_t> wall_ms;  // --wall-ms MS, with --from-sums: the batch's wall time
};

struct OptionsParse {
  Options options;
  std::string error;  // one line; empty when the command line is valid
};

OptionsParse parse_options(const std::vector<std::string>& args, const Texts& texts);

// Which program is asked for its help or its version.
struct ProgramIdentity {
  std::string name;     // e.g. "spredix_en"
  bool dutch = false;   // the program's texts: Dutch or English
  bool checked = true;  // the checked build, or the fast one
  std::string version;
  std::string copyright;       // the program's copyright line
  std::string font_copyright;  // the font's
  std::string bug_address;     // where to report bugs: a web or mail address
};

// A list in --help and the manual page: a heading, entries of a term and
// its text, and a paragraph after them.
struct HelpList {
  std::string heading;
  std::size_t text_column = 0;  // where --help starts the texts
  std::vector<std::pair<std::string, std::string>> items;
  std::string note;
};

// What --help says, before it is laid out.
struct HelpDocument {
  std::string usage, summary, kind, no_options;
  HelpList options, many_runs, key_scripts, exit_codes, window_keys, environment;
  std::string bugs;  // where to report bugs
};

HelpDocument help_document(const ProgramIdentity& program, const Texts& texts);

// Lines of --help fit in this many columns.
inline constexpr std::size_t kHelpWidth = 80;

// The --help text: the document laid out within kHelpWidth columns.
std::string usage_text(const ProgramIdentity& program, const Texts& texts);

// The --version text: name and version, the copyright and licence of the
// program and of its font, and the warranty.
std::string version_text(const ProgramIdentity& program, const Texts& texts);

}  // namespace spredix
