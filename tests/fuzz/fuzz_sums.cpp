// SPDX-License-Identifier: MIT
// The blocks' sums reader (--from-sums) on arbitrary input, as given and
// with its end lines made to match (so that the checks behind the
// checksum are reached): a refusal names a line of the text; an accepted
// text has a field's worth of memory, gives its summary, and its sums
// written out again are read back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/batch/batch_report.h"
#include "app/batch/scales_report.h"
#include "app/batch/sums_format.h"
#include "support/fuzz_support.h"
#include "support/sums_seal.h"
#include "texts/texts.h"

namespace spredix::fuzz {
namespace {

std::size_t line_count(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

void check(std::string_view text) {
  const SumsReading reading = read_sums(text, std::nullopt);
  if (!reading.tally) {
    SPREDIX_FUZZ_CHECK(reading.fault != SumsFault::None && reading.line >= 1 &&
                           reading.line <= line_count(text) + 1,
                       "line " + std::to_string(reading.line) + " of " + shown(text));
    return;
  }
  const BatchTally& tally = *reading.tally;
  const ExperimentParameters& p = tally.parameters;
  const long long positions = static_cast<long long>(p.nx) * p.ny;
  SPREDIX_FUZZ_CHECK(tally.totals.highest() - tally.totals.lowest() < positions + 1 &&
                         tally.runs <= kMostRunsSummed,
                     shown(text));
  const BatchFacts facts{.runs_asked = static_cast<std::uint32_t>(tally.runs),
                         .first_seed = reading.first_seed};
  const std::string summary =
      batch_summary(tally, facts, kEnglishTexts.batch) + scales_tables(tally, kEnglishTexts.batch);
  SPREDIX_FUZZ_CHECK(!summary.empty(), shown(text));
  const std::string again = serialise(tally, reading.first_seed);
  const SumsReading back = read_sums(again, std::nullopt);
  SPREDIX_FUZZ_CHECK(back.tally.has_value(),
                     "line " + std::to_string(back.line) + " of " + shown(again));
  SPREDIX_FUZZ_CHECK(serialise(*back.tally, back.first_seed) == again, shown(again));
  SPREDIX_FUZZ_CHECK(batch_summary(*back.tally, facts, kEnglishTexts.batch) +
                             scales_tables(*back.tally, kEnglishTexts.batch) ==
                         summary,
                     shown(again));
}

}  // namespace
}  // namespace spredix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  spredix::fuzz::check(text);
  spredix::fuzz::check(spredix::test::sealed(text));
  return 0;
}
