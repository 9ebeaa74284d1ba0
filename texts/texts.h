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
};

extern const Texts kDutchTexts;
extern const Texts kEnglishTexts;

// The table this program was built with.
const Texts& texts();

}  // namespace spredix
