// SPDX-License-Identifier: MIT
// The running sums of a block of runs as text (--sums), and the blocks of
// a batch read back and merged (--from-sums): how a batch split over
// processes, as the page's workers run it, comes together.
//
// A block is these lines, each ended by a line feed, its words split by
// one blank, its numbers in decimal with no sign and no leading zero, its
// reals as the shortest text that reads back as the same float:
//
//   spredix-sums 2
//   parameters CHOICE NX NY DENSITY DISTANCE SCALES(0 or 1)
//   block FIRST_SEED RUNS ERRORS           run k has seed FIRST_SEED + k
//   error SEED KIND                        the first ERRORS (at most 5)
//   first DENSITY CAPPED TOSSES MAX_OCCUPANCY   when a run ended without error
//   figure COUNT SUM SQUARES MIN MAX       22 (choice 1) or 5 (choice 2)
//   totals LOWEST RUNS TOSSED RUNS TOSSED ...   choice 2: per total occupancy
//   scales RUNS                            with SCALES 1: then one line per
//   cells SIDE T U TT UU TU                cell side, and one per number of
//   pairs OCCUPATIONS RUNS SUM SQUARES ... occupations, in ascending order
//   end LINES CHECKSUM
//
// The end line closes the block: LINES counts the lines before it, from
// the heading on, and CHECKSUM is the FNV-1a 64-bit hash of their bytes,
// line feeds included, in 16 lowercase hexadecimal digits. Blocks follow
// each other seed by seed: the next one's first seed is this one's first
// seed + its runs (mod 2^32). The reader takes every number in the range
// the runs and the field can make and refuses anything else, the line of
// the fault named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/batch/batch_statistics.h"

namespace spredix {

inline constexpr std::string_view kSumsHeading = "spredix-sums 2";

// A tally's block, its runs from first_seed on.
std::string serialise(const BatchTally& tally, std::uint32_t first_seed);

// FNV-1a 64 of the bytes, as the end line gives it.
std::uint64_t sums_checksum(std::string_view bytes);

// Why a text is not the sums of a batch.
enum class SumsFault {
  None,
  Expected,     // another line was due here: `word` (an end line past the block's end)
  Fields,       // a `word` line with too few or too many words, or blanks out of place
  Number,       // a number of the `word` line malformed or out of its range
  Count,        // a count of the `word` line disagrees with the block's runs
  Sums,         // sums of the `word` line beyond what its runs can make
  Unclosed,     // the text ends (or a block starts) before the block's end line
  Closing,      // the end line's count or checksum does not match the block
  Seeds,        // a block or an error not at the seed where it belongs
  Parameters,   // a block of other parameters than the batch's or the first block's
  FirstSeed,    // the first block does not start at the batch's first seed
  TooManyRuns,  // more runs than the batch's, or than are summed exactly
  Overflow,     // a sum too large once merged
};

// What the blocks must belong to when read for a batch.
struct SumsBatch {
  ExperimentParameters parameters;
  std::uint32_t first_seed = 0;
  long long runs = 0;  // at most
  // The blocks are runs at seeds of their own (a class's), in any order,
  // not the blocks of consecutive seeds from first_seed.
  bool own_seeds = false;
};

struct SumsReading {
  std::optional<BatchTally> tally;  // the blocks merged in order, when accepted
  std::uint32_t first_seed = 0;     // the first block's
  SumsFault fault = SumsFault::None;
  std::string_view word;  // the kind of line the fault is about
  std::size_t line = 0;   // the line of the fault, from 1
};

// The blocks one after another in seed order, merged: the tally of all
// their runs (no text: no run). With `batch`, they must be its blocks, from
// its first seed on; without, any parameters of the first block.
SumsReading read_sums(std::string_view text, const std::optional<SumsBatch>& batch);

}  // namespace spredix
