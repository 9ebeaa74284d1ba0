// SPDX-License-Identifier: MIT
// The texts of one language: menu, prompts, messages, templates and help
// pages, in code page 437. Each deliverable is built with one table.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace spredix {

struct HelpPage {
  std::string_view header;
  std::vector<std::string_view> body;  // from row 5; "" is an empty line
  std::string_view tune;
};

// The batch mode (--runs): the summary on stdout, the progress line and
// the charts. "{}" stands for a value, filled in order.
struct BatchTexts {
  std::string_view random_heading;  // the experiment's name
  std::string_view homogeneous_heading;
  std::string_view random_field;                  // Nx, Ny, N, D, tosses
  std::string_view capped;                        // the density asked for
  std::string_view homogeneous_field;             // Nx, Ny, N, min. distance, max. occupancy
  std::string_view runs;                          // runs, first seed, first seed
  std::string_view runs_own_seeds;                // runs, the lowest seed
  std::string_view interrupted;                   // runs done, runs asked for
  std::string_view errors;                        // count
  std::string_view error_seed;                    // seed, error text
  std::string_view wall_time;                     // seconds, threads
  std::array<std::string_view, 6> share_columns;  // k, mean, st.dev., st.err., expected, deviation
  std::string_view share_note;                    // what the columns are
  std::string_view more_than;                     // the row of share above 20
  std::array<std::string_view, 4> fill_columns;   // mean, st.dev., min, max
  std::array<std::string_view, 6> fill_rows;
  std::string_view progress;           // done, runs, runs per second
  std::string_view time_left;          // seconds, after the progress
  std::string_view share_chart_title;  // runs
  std::string_view share_chart_x;
  std::string_view share_chart_y;
  std::array<std::string_view, 3> share_chart_legend;  // bars, error bars, expectation marks
  std::string_view fill_chart_title;                   // runs, Nx, Ny, min. distance
  std::string_view fill_chart_x;
  std::string_view fill_chart_y;
  std::array<std::string_view, 2> fill_chart_legend;  // by tossing, by filling in
  // The wall time line of a batch on one thread: seconds.
  std::string_view wall_time_one_thread;
  // The note when the system starts fewer threads than asked for: threads
  // started, asked for, the reason, threads used.
  std::string_view threads_refused;

  // Across scales (--scales, --plot-scales).
  std::array<std::string_view, 2> cells_heading;  // two lines
  // s, cells, mean count, mean variance, var./mean, st.err., random, deviation
  std::array<std::string_view, 8> cells_columns;
  std::string_view cells_tiling;  // cells along x, along y
  // var./mean; random for choice 1; random for choice 2
  std::array<std::string_view, 3> cells_notes;
  std::array<std::string_view, 2> pairs_heading;  // two lines
  std::array<std::string_view, 6> pairs_columns;  // r, pairs, random, g(r), st.err., deviation
  std::string_view pairs_note;
  std::string_view random_scales_chart_title;       // runs, Nx, Ny, D
  std::string_view homogeneous_scales_chart_title;  // runs, Nx, Ny, min. distance
  std::string_view cells_chart_x;
  std::string_view cells_chart_y;
  std::string_view pairs_chart_x;
  std::string_view pairs_chart_y;
  std::array<std::string_view, 3> scales_chart_legend;  // mean, error bars, random
};

// One entry of a list in --help and the manual page: what is typed or
// pressed, and what it does.
struct HelpItem {
  std::string_view term;
  std::string_view text;
};

// What each option does, as --help and the manual page say it.
struct OptionHelp {
  std::string_view text_value, file_value, directory_value;  // as in "--keys TEXT"
  std::string_view help, version, headless;
  std::string_view seed;   // lowest, highest
  std::string_view scale;  // the window's picture: "whole" or "fit"
  std::string_view keys, keys_file, dump_text, dump_colours, dump_screen, snap_dir, log;
  std::string_view runs;            // fewest, most
  std::string_view choice, nx, ny;  // nx, ny: lowest, highest, default
  std::string_view density;         // highest, default
  std::string_view distance;        // lowest, default
  std::string_view jobs, csv;
  std::string_view plot, plot_bmp_only;  // with and without PNG charts
  std::string_view scales, plot_scales;
};

// What each exit code means.
struct ExitCodeHelp {
  std::string_view normal, usage, script_exhausted, break_report;
};

// The option errors: one line after the program's name.
struct OptionErrors {
  std::string_view expected;       // option, what it takes, the value given
  std::string_view whole_number;   // lowest, highest
  std::string_view positive_real;  // highest
  std::string_view scale_mode;     // the names of --scale's values
  std::string_view text, file_name, directory;
  std::string_view missing_value;        // option
  std::string_view given_twice;          // option
  std::string_view not_together;         // option, option
  std::string_view takes_no_value;       // option
  std::string_view unknown_option;       // what was given
  std::string_view unexpected_argument;  // what was given
  std::string_view only_with;            // option, the option (and value) it needs
  std::string_view runs_needs_choice;
  std::string_view distance_beyond;  // option, lowest, highest, the value given
  std::string_view bmp_only;         // option, the name given
  std::string_view same_file;        // option, option (or standard_output), the file given
  std::string_view standard_output;  // where the summary goes, as same_file names it
  std::string_view no_window;
  std::string_view window_failed;  // the reason
};

// The texts a terminal shows: --help, --version and the option errors.
// Unlike the screen's texts they are UTF-8. "{}" stands for a value,
// filled in order; option names and key names stay as they are typed.
struct CommandLineTexts {
  std::string_view usage;    // program
  std::string_view summary;  // one line: what the program is
  std::string_view kind;     // the texts' language, the build
  std::string_view dutch_texts, english_texts;
  std::string_view checked_build, fast_build;
  std::string_view no_options;  // what a start without options does
  std::string_view options_heading;
  OptionHelp options;
  std::string_view options_note;  // "-" as a FILE
  std::string_view batch_heading;
  std::string_view batch_note;  // Ctrl+C and SIGTERM in a batch
  std::string_view key_script_heading;
  std::array<HelpItem, 6> key_script;
  HelpItem key_script_wait;          // the longest wait
  HelpItem key_script_snap;          // the longest name
  HelpItem key_script_hold;          // the repeats a second, the longest hold
  std::string_view key_script_note;  // line ends and tabs in a keys file
  std::string_view window_keys_heading;
  std::array<HelpItem, 6> window_keys;
  std::string_view environment_heading;
  std::array<HelpItem, 5> environment;
  std::string_view bugs;  // where to report bugs: the address
  std::string_view exit_codes_heading;
  ExitCodeHelp exit_codes;  // the run-time errors are named as on the screen
  // --version, after the name, the version and the copyright line.
  std::string_view licence;  // the program's licence
  std::string_view font;     // the font's copyright line
  std::string_view free_software;
  std::string_view no_warranty;
  OptionErrors errors;
};

// A file of blocks' sums refused: one line "OPTION: FILE:LINE: REASON"; in
// a reason, {} is the kind of line at fault (its first word).
struct SumsFaultTexts {
  std::string_view line;  // option, file, line number, reason
  std::string_view expected, fields, number, count, sums, unclosed, closing, seeds, parameters,
      first_seed, too_many_runs, overflow;
};

struct Texts {
  // Main menu.
  std::string_view menu_title;
  std::array<std::string_view, 4> menu_options;  // rows 5 to 8
  std::string_view menu_prompt;

  // Parameter prompts.
  std::string_view ask_nx;
  std::string_view ask_ny;
  std::string_view ask_fill_density;
  std::string_view ask_min_distance;

  // Random distribution.
  std::string_view overflow_message;    // template, the lowered density
  std::string_view random_title;        // template: D, N, Nx, Ny
  std::string_view picture_key_prompt;  // over the finished picture
  std::string_view occupancy_title;     // template: N, N x D
  std::string_view occupancy_line;      // template: share(k), k
  std::string_view page_key_prompt;     // closing prompt of a statistics page

  // Homogeneous distribution.
  std::string_view status_template;    // N, min. distance, max. occupancy, occupations
  std::string_view vain_toss_counter;  // template
  std::string_view filling_announcement;
  std::string_view filling_counter;  // template
  std::string_view field_key_prompt;
  std::string_view fill_title;                  // template: occupations
  std::array<std::string_view, 7> fill_labels;  // rows 4 to 10
  bool equivalent_distance_plain;               // printed free format, not by template
  std::string_view equivalent_distance_template;
  std::string_view stop;

  std::array<HelpPage, 3> help_pages;

  BatchTexts batch;

  CommandLineTexts command_line;

  SumsFaultTexts sums_faults;
};

extern const Texts kDutchTexts;
extern const Texts kEnglishTexts;

// The table this program was built with.
const Texts& texts();

// A pattern of the tables with each "{}" replaced by the next value.
std::string fill_in(std::string_view pattern, std::initializer_list<std::string> values);

}  // namespace spredix
