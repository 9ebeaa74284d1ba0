// SPDX-License-Identifier: MIT
// The texts of one language: menu, prompts, messages, templates and help
// pages, in code page 437. Each deliverable is built with one table.
#pragma once

#include <array>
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
  std::string_view random_heading;        // the experiment's name
  std::string_view homogeneous_heading;
  std::string_view random_field;          // Nx, Ny, N, D, tosses
  std::string_view capped;                // the density asked for
  std::string_view homogeneous_field;     // Nx, Ny, N, min. distance, max. occupancy
  std::string_view runs;                  // runs, first seed, first seed
  std::string_view interrupted;           // runs done, runs asked for
  std::string_view errors;                // count
  std::string_view error_seed;            // seed, error text
  std::string_view wall_time;             // seconds, threads
  std::array<std::string_view, 6> share_columns;  // k, mean, st.dev., st.err., expected, deviation
  std::string_view share_note;            // what the columns are
  std::string_view more_than;             // the row of share above 20
  std::array<std::string_view, 4> fill_columns;   // mean, st.dev., min, max
  std::array<std::string_view, 6> fill_rows;
  std::string_view progress;              // done, runs, runs per second, seconds left
  std::string_view share_chart_title;     // runs
  std::string_view share_chart_x;
  std::string_view share_chart_y;
  std::array<std::string_view, 3> share_chart_legend;  // bars, error bars, expectation marks
  std::string_view fill_chart_title;      // runs, Nx, Ny, min. distance
  std::string_view fill_chart_x;
  std::string_view fill_chart_y;
  std::array<std::string_view, 2> fill_chart_legend;   // by tossing, by filling in

  // Across scales (--scales, --plot-scales).
  std::array<std::string_view, 2> cells_heading;  // two lines
  // s, cells, mean count, mean variance, var./mean, st.err., random, deviation
  std::array<std::string_view, 8> cells_columns;
  std::string_view cells_tiling;                  // cells along x, along y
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
  std::string_view overflow_message;       // template, the lowered density
  std::string_view random_title;           // template: D, N, Nx, Ny
  std::string_view picture_key_prompt;     // over the finished picture
  std::string_view occupancy_title;        // template: N, N x D
  std::string_view occupancy_line;         // template: share(k), k
  std::string_view page_key_prompt;        // closing prompt of a statistics page

  // Homogeneous distribution.
  std::string_view status_template;        // N, min. distance, max. occupancy, occupations
  std::string_view vain_toss_counter;      // template
  std::string_view filling_announcement;
  std::string_view filling_counter;        // template
  std::string_view field_key_prompt;
  std::string_view fill_title;             // template: occupations
  std::array<std::string_view, 7> fill_labels;  // rows 4 to 10
  bool equivalent_distance_plain;          // printed free format, not by template
  std::string_view equivalent_distance_template;
  std::string_view stop;

  std::array<HelpPage, 3> help_pages;

  BatchTexts batch;
};

extern const Texts kDutchTexts;
extern const Texts kEnglishTexts;

// The table this program was built with.
const Texts& texts();

}  // namespace spredix
