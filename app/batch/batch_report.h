// SPDX-License-Identifier: MIT
// The summary of a batch on stdout, in the program's language (code page
// 437; the caller turns it into UTF-8).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "app/batch/batch_statistics.h"
#include "texts/texts.h"

namespace spredix {

// printf-style formatting of one number.
std::string number_text(const char* format, double value);

// A table's cell: the text padded to the width on the left (right-aligned)
// or on the right; a text as wide or wider gets one blank in front instead.
std::string right_aligned(std::string_view text, int width);
// A text as wide or wider is left as it is.
std::string left_aligned(std::string_view text, int width);

struct BatchFacts {
  std::uint32_t runs_asked = 0;
  std::uint32_t first_seed = 0;
  bool own_seeds = false;  // the runs' seeds are their own, first_seed the lowest
  bool interrupted = false;
  double seconds = 0;
  unsigned threads = 1;
};

// Lines ended by "\n": the heading and the parameters, the runs, the
// interruption if any, the runs with errors, the wall time, an empty line
// and the table.
std::string batch_summary(const BatchTally& tally, const BatchFacts& facts,
                          const BatchTexts& texts);

}  // namespace spredix
