// SPDX-License-Identifier: MIT
#include "app/batch/sums_format.h"

#include <cmath>
#include <cstdlib>

#include <algorithm>
#include <vector>

#include "app/batch/batch_csv.h"
#include "formats/ascii.h"
#include "steps/parameters.h"

namespace spredix {

namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;
constexpr int kChecksumDigits = 16;
constexpr std::string_view kEndWord = "end";

std::string decimal(Int128 value) {
  const bool negative = value < 0;
  auto magnitude =
      negative ? UInt128{0} - static_cast<UInt128>(value) : static_cast<UInt128>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  return negative ? "-" + digits : digits;
}

std::string decimal(UInt128 value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return digits;
}

std::string hex(std::uint64_t value) {
  std::string digits(kChecksumDigits, '0');
  for (int i = kChecksumDigits - 1; i >= 0; --i, value >>= 4)
    digits[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 0xf];
  return digits;
}

// A fault found: unwinds the reading of the text to read_sums.
struct Refusal {
  SumsFault fault;
  std::string_view word;
  std::size_t line;
};

// The lines of a text one at a time, each with its number.
class LineCursor {
 public:
  LineCursor(std::string_view text, std::size_t first_number)
      : text_(text), number_(first_number - 1) {}

  bool at_end() const { return at_ >= text_.size(); }
  std::size_t offset() const { return at_; }
  std::size_t number() const { return number_; }  // of the line last taken
  // The next line without its line feed; `ended` tells whether one ends it.
  std::string_view next(bool& ended) {
    const std::size_t end = std::min(text_.find('\n', at_), text_.size());
    const std::string_view line = text_.substr(at_, end - at_);
    ended = end < text_.size();
    at_ = end + 1;
    ++number_;
    return line;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t number_;
};

std::string_view first_word(std::string_view line) { return line.substr(0, line.find(' ')); }

// The lines of one block, checked closed, read in the order serialise
// writes them; every refusal names the line read last.
class BlockLines {
 public:
  BlockLines(std::string_view body, std::size_t first_number) : lines_(body, first_number) {}

  bool at_end() const { return lines_.at_end(); }
  bool next_is(std::string_view word) const {
    LineCursor peek = lines_;
    bool ended = false;
    return !peek.at_end() && first_word(peek.next(ended)) == word;
  }

  // The next line, a `word` line of `fewest` to `most` words.
  void take(std::string_view word, std::size_t fewest, std::size_t most) {
    word_ = word;
    bool ended = false;
    if (lines_.at_end()) refuse_next(SumsFault::Expected, word);
    const std::string_view line = lines_.next(ended);
    if (first_word(line) != word) refuse(SumsFault::Expected);
    words_.clear();
    for (std::string_view rest = line;;) {
      const std::size_t blank = rest.find(' ');
      const std::string_view w = rest.substr(0, blank);
      if (w.empty() || words_.size() == most) refuse(SumsFault::Fields);
      words_.push_back(w);
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
    if (words_.size() < fewest) refuse(SumsFault::Fields);
  }
  void take(std::string_view word, std::size_t count) { take(word, count, count); }
  std::size_t size() const { return words_.size(); }

  // Word i of the line, a whole number from lowest (at least 0) to highest.
  Int128 whole(std::size_t i, Int128 lowest, Int128 highest) const {
    const std::string_view w = words_[i];
    if (w.size() > 1 && w.front() == '0') refuse(SumsFault::Number);
    UInt128 value = 0;
    for (const char c : w) {
      if (!ascii::is_digit(c) || __builtin_mul_overflow(value, UInt128{10}, &value) ||
          __builtin_add_overflow(value, static_cast<unsigned>(c - '0'), &value) ||
          value > static_cast<UInt128>(highest)) {
        refuse(SumsFault::Number);
      }
    }
    if (static_cast<Int128>(value) < lowest) refuse(SumsFault::Number);
    return static_cast<Int128>(value);
  }
  long long count(std::size_t i, long long highest) const {
    return static_cast<long long>(whole(i, 0, highest));
  }

  // Word i, a float from lowest to highest as the shortest text of it.
  float real(std::size_t i, float lowest, float highest) const {
    const std::string copy(words_[i]);
    if (copy.find_first_not_of("0123456789.e-") != std::string::npos) refuse(SumsFault::Number);
    char* end = nullptr;
    const float value = std::strtof(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value) || shortest(value) != copy ||
        !(value >= lowest && value <= highest)) {
      refuse(SumsFault::Number);
    }
    return value;
  }

  [[noreturn]] void refuse(SumsFault fault) const { throw Refusal{fault, word_, lines_.number()}; }
  // At the next line, as a `word` line.
  [[noreturn]] void refuse_next(SumsFault fault, std::string_view word) const {
    throw Refusal{fault, word, lines_.number() + 1};
  }

 private:
  LineCursor lines_;
  std::string_view word_;
  std::vector<std::string_view> words_;
};

// The most occupations of a run: choice 1's tosses, choice 2's positions.
long long most_occupations(const ExperimentParameters& p) {
  return p.choice == 1 ? static_cast<long long>(kMaxTosses) : static_cast<long long>(p.nx) * p.ny;
}

// The most each figure's values can be, as whole multiples of its grid
// (the least is 0).
std::vector<Int128> figure_ranges(const ExperimentParameters& p) {
  const long long positions = static_cast<long long>(p.nx) * p.ny;
  const Int128 single = Int128{1} << kSingleBits;
  // A share is a float percentage: 100 % may come out some ulps above.
  const Int128 whole_share = 100 * single + (single >> 10);
  if (p.choice == 1) return std::vector<Int128>(kLastShownCount + 2, whole_share);
  // Each occupation by tossing follows at most kMostVainTosses vain tosses,
  // and so does the switch to filling in; the equivalent distance is
  // sqrt(N / occupations by tossing).
  const auto root = static_cast<Int128>(std::sqrt(static_cast<double>(positions))) + 1;
  return {positions, positions, positions, Int128{positions + 1} * (kMostVainTosses + 2),
          root * single};
}

// Whether `count` values from lo to hi (0 <= lo <= hi) can have this sum
// and sum of squares: lo count <= sum <= hi count, lo sum <= squares <=
// hi sum (as lo v <= v^2 <= hi v for each), and sum^2 <= count squares (so
// that the spread is never negative).
bool sums_possible(long long count, Int128 sum, Int128 squares, Int128 lo, Int128 hi) {
  const Int128 n = count;
  return sum >= lo * n && sum <= hi * n && squares >= lo * sum && squares <= hi * sum &&
         static_cast<UInt128>(sum) * static_cast<UInt128>(sum) <=
             static_cast<UInt128>(n) * static_cast<UInt128>(squares);
}

}  // namespace

// The sums across scales: "scales RUNS", one "cells" line per cell side
// (t, u, tt, uu, tu) and one "pairs" line per number of occupations (its
// runs, then sum and squares at each distance).
class ScalesSums {
 public:
  // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict, falsely)
  // of " " + std::string once inlined here.
  static std::string write(const ScalesTally& s) {
    std::string out = "scales " + std::to_string(s.runs_) + "\n";
    for (std::size_t side = 0; side < kCellSideCount; ++side) {
      const ScalesTally::CellTally& c = s.cells_[side];
      out += "cells " + std::to_string(side);
      for (const Int128 v : {c.t, c.u, c.tt, c.uu, c.tu}) out.append(" ").append(decimal(v));
      out += "\n";
    }
    for (const auto& [occupations, p] : s.by_occupations_) {
      out += "pairs " + std::to_string(occupations) + " " + std::to_string(p.runs);
      for (std::size_t r = 0; r < p.sum.size(); ++r) {
        out.append(" ").append(decimal(p.sum[r])).append(" ").append(decimal(p.squares[r]));
      }
      out += "\n";
    }
    return out;
  }

  // The lines above for `runs` runs without error, each number within
  // what those runs can make on the field.
  static void read(ScalesTally& s, BlockLines& lines, long long runs) {
    const ExperimentParameters& p = s.parameters_;
    lines.take("scales", 2);
    s.runs_ = lines.count(1, kMostRunsSummed);
    if (s.runs_ != runs) lines.refuse(SumsFault::Count);
    const Int128 most = most_occupations(p);
    for (std::size_t side = 0; side < kCellSideCount; ++side) {
      lines.take("cells", 7);
      if (lines.whole(1, 0, kCellSideCount - 1) != static_cast<Int128>(side))
        lines.refuse(SumsFault::Number);
      // Per run t <= K and 0 <= u = C q - t^2 <= (C - 1) t^2.
      const CellTiling tiling = cell_tiling(p.nx, p.ny, kCellSides[side]);
      const Int128 spread = tiling.used() ? Int128{tiling.cells() - 1} * most * most : 0;
      const Int128 t_most = tiling.used() ? most : 0;
      const Int128 n = runs;
      ScalesTally::CellTally& c = s.cells_[side];
      c.t = lines.whole(2, 0, n * t_most);
      c.u = lines.whole(3, 0, n * spread);
      c.tt = lines.whole(4, 0, n * t_most * t_most);
      c.uu = lines.whole(5, 0, n * spread * spread);
      c.tu = lines.whole(6, 0, n * t_most * spread);
      if (!sums_possible(runs, c.t, c.tt, 0, t_most) || !sums_possible(runs, c.u, c.uu, 0, spread))
        lines.refuse(SumsFault::Sums);
    }
    constexpr std::size_t kPairWords = 3 + 2 * (kFarthestPairs + 1);
    long long counted = 0, last = -1;
    while (lines.next_is("pairs")) {
      lines.take("pairs", kPairWords);
      const long long occupations = lines.count(1, static_cast<long long>(most));
      if (occupations <= last) lines.refuse(SumsFault::Number);
      last = occupations;
      ScalesTally::PairTally& pair = s.by_occupations_[occupations];
      pair.runs = lines.count(2, runs - counted);
      if (pair.runs == 0) lines.refuse(SumsFault::Count);
      counted += pair.runs;
      // Per run at most K (K - 1) / 2 pairs at all distances together.
      const Int128 each = Int128{occupations} * (occupations - 1) / 2;
      for (std::size_t r = 0; r < pair.sum.size(); ++r) {
        pair.sum[r] = lines.whole(3 + 2 * r, 0, pair.runs * each);
        pair.squares[r] = lines.whole(4 + 2 * r, 0, pair.runs * each * each);
        if (!sums_possible(pair.runs, pair.sum[r], pair.squares[r], 0, each))
          lines.refuse(SumsFault::Sums);
      }
    }
    if (counted != runs) lines.refuse(SumsFault::Count);
  }

  // Whether every sum of a and b together stays within its type.
  static bool fit(const ScalesTally& a, const ScalesTally& b) {
    Int128 sum = 0;
    bool over = false;
    for (std::size_t side = 0; side < kCellSideCount; ++side) {
      const ScalesTally::CellTally &x = a.cells_[side], &y = b.cells_[side];
      for (const auto& [u, v] : {std::pair{x.t, y.t}, std::pair{x.u, y.u}, std::pair{x.tt, y.tt},
                                 std::pair{x.uu, y.uu}, std::pair{x.tu, y.tu}}) {
        over = over || __builtin_add_overflow(u, v, &sum);
      }
    }
    for (const auto& [occupations, q] : b.by_occupations_) {
      const auto mine = a.by_occupations_.find(occupations);
      if (mine == a.by_occupations_.end()) continue;
      long long runs = 0;
      over = over || __builtin_add_overflow(mine->second.runs, q.runs, &runs);
      for (std::size_t r = 0; r < q.sum.size(); ++r) {
        over = over || __builtin_add_overflow(mine->second.sum[r], q.sum[r], &sum) ||
               __builtin_add_overflow(mine->second.squares[r], q.squares[r], &sum);
      }
    }
    return !over;
  }
};

namespace {

bool same_parameters(const ExperimentParameters& a, const ExperimentParameters& b) {
  return a.choice == b.choice && a.nx == b.nx && a.ny == b.ny && a.density == b.density &&
         a.min_distance == b.min_distance && a.scales == b.scales;
}

// Whether every sum of a and b together stays within its type.
bool tallies_fit(const BatchTally& a, const BatchTally& b) {
  bool over = false;
  long long whole = 0;
  Int128 sum = 0;
  UInt128 squares = 0;
  std::vector<RunningFigure::Sums> theirs;
  each_figure(b, [&](const RunningFigure& f) { theirs.push_back(f.sums()); });
  std::size_t i = 0;
  each_figure(a, [&](const RunningFigure& f) {
    const RunningFigure::Sums mine = f.sums(), other = theirs[i++];
    over = over || __builtin_add_overflow(mine.count, other.count, &whole) ||
           __builtin_add_overflow(mine.sum, other.sum, &sum) ||
           __builtin_add_overflow(mine.squares, other.squares, &squares);
  });
  for (int total = b.totals.lowest(); total <= b.totals.highest(); ++total) {
    over = over || __builtin_add_overflow(a.totals.runs(total), b.totals.runs(total), &whole) ||
           __builtin_add_overflow(a.totals.tossed(total), b.totals.tossed(total), &whole);
  }
  return !over && (!a.scales || !b.scales || ScalesSums::fit(*a.scales, *b.scales));
}

ExperimentParameters read_parameters(BlockLines& lines) {
  lines.take("parameters", 7);
  ExperimentParameters p;
  p.choice = static_cast<int>(lines.whole(1, 1, 2));
  p.nx = static_cast<int>(lines.whole(2, kNxPrompt.min, kNxPrompt.max));
  p.ny = static_cast<int>(lines.whole(3, kNyPrompt.min, kNyPrompt.max));
  p.density = lines.real(4, 0, kDensityPrompt.max);
  if (p.density == 0) lines.refuse(SumsFault::Number);
  p.min_distance = static_cast<int>(lines.whole(5, kDistancePrompt.min, std::min(p.nx, p.ny)));
  p.scales = lines.whole(6, 0, 1) == 1;
  return p;
}

// The errors kept of the block's runs, in seed order.
void read_errors(BatchTally& t, BlockLines& lines, std::uint32_t first_seed) {
  const auto kept = std::min(t.error_count, static_cast<long long>(BatchTally::kErrorsKept));
  long long last = -1;
  for (long long i = 0; i < kept; ++i) {
    lines.take("error", 3);
    const auto seed = static_cast<std::uint32_t>(lines.whole(1, 0, UINT32_MAX));
    const long long offset = static_cast<std::uint32_t>(seed - first_seed);
    if (offset <= last || offset >= t.runs) lines.refuse(SumsFault::Seeds);
    last = offset;
    const auto kind = lines.whole(2, 0, static_cast<int>(ErrorKind::OutOfMemory));
    t.first_errors.push_back({seed, static_cast<ErrorKind>(kind)});
  }
}

// What every run without error shares: choice 1's density (lowered by the
// cap) and tosses, choice 2's maximum occupancy.
void read_first(BatchTally& t, BlockLines& lines) {
  if (t.runs == t.error_count) return;
  const ExperimentParameters& p = t.parameters;
  const bool random = p.choice == 1;
  lines.take("first", 5);
  RunConstants c;
  c.density = lines.real(1, 0, random ? p.density : 0);
  c.capped = lines.whole(2, 0, random ? 1 : 0) == 1;
  c.tosses_made = static_cast<int>(lines.whole(3, 0, random ? static_cast<int>(kMaxTosses) : 0));
  c.max_occupancy = static_cast<int>(lines.whole(4, 0, random ? 0 : p.nx * p.ny));
  t.first = c;
}

void read_figures(BatchTally& t, BlockLines& lines) {
  const long long count = t.runs - t.error_count;
  const std::vector<Int128> ranges = figure_ranges(t.parameters);
  std::size_t i = 0;
  each_figure(t, [&](RunningFigure& f) {
    const Int128 most = ranges[i++];
    lines.take("figure", 6);
    RunningFigure::Sums s;
    s.count = lines.count(1, kMostRunsSummed);
    if (s.count != count) lines.refuse(SumsFault::Count);
    s.sum = lines.whole(2, 0, most * count);
    const Int128 squares = lines.whole(3, 0, most * most * count);
    s.min = static_cast<std::int64_t>(lines.whole(4, 0, most));
    s.max = static_cast<std::int64_t>(lines.whole(5, 0, most));
    if (s.min > s.max || (count == 0 && s.max != 0) ||
        !sums_possible(count, s.sum, squares, s.min, s.max)) {
      lines.refuse(SumsFault::Sums);
    }
    s.squares = static_cast<UInt128>(squares);
    f.set_sums(s);
  });
}

// Choice 2's runs and occupations by tossing per total occupancy, from
// the lowest total to the highest, each within the field.
void read_totals(BatchTally& t, BlockLines& lines) {
  const long long positions = static_cast<long long>(t.parameters.nx) * t.parameters.ny;
  lines.take("totals", 2, static_cast<std::size_t>(2 + 2 * (positions + 1)));
  if (lines.size() % 2 != 0) lines.refuse(SumsFault::Fields);
  const long long runs = t.total.count();
  const auto lowest = static_cast<int>(lines.whole(1, 0, positions));
  const auto entries = static_cast<long long>(lines.size() / 2 - 1);
  if (lowest + entries - 1 > positions) lines.refuse(SumsFault::Fields);
  if (runs == 0 ? entries != 0 || lowest != 0 : entries == 0) lines.refuse(SumsFault::Count);
  long long counted = 0;
  Int128 occupied = 0, tossed_all = 0;
  for (long long e = 0; e < entries; ++e) {
    const auto at = static_cast<std::size_t>(2 + 2 * e);
    const auto total = static_cast<int>(lowest + e);
    const long long r = lines.count(at, runs - counted);
    const long long tossed = lines.count(at + 1, r * total);
    if ((e == 0 || e == entries - 1) && r == 0) lines.refuse(SumsFault::Count);
    counted += r;
    occupied += Int128{r} * total;
    tossed_all += tossed;
    if (r != 0) t.totals.add(total, r, tossed);
  }
  if (counted != runs) lines.refuse(SumsFault::Count);
  const RunningFigure::Sums total = t.total.sums();
  if (occupied != total.sum || tossed_all != t.by_tossing.sums().sum ||
      (runs > 0 && (lowest != total.min || lowest + entries - 1 != total.max))) {
    lines.refuse(SumsFault::Sums);
  }
}

// What a block must be to join the ones before it.
struct BlockPlace {
  bool known = false;                             // whether the next two are given
  ExperimentParameters parameters;                // the batch's or the first block's
  std::uint32_t first_seed = 0;                   // where it starts
  SumsFault out_of_place = SumsFault::FirstSeed;  // when it starts elsewhere
  bool own_seeds = false;                         // any seed: the seed is not checked
  long long most_runs = kMostRunsSummed;          // left of the batch's
};

struct Block {
  BatchTally tally;
  std::uint32_t first_seed;
};

// A block's lines after its heading, up to its end line.
Block read_block(std::string_view body, std::size_t first_line, const BlockPlace& place) {
  BlockLines lines(body, first_line);
  const ExperimentParameters p = read_parameters(lines);
  if (place.known && !same_parameters(place.parameters, p)) lines.refuse(SumsFault::Parameters);
  Block block{BatchTally(p), 0};
  BatchTally& t = block.tally;
  lines.take("block", 4);
  block.first_seed = static_cast<std::uint32_t>(lines.whole(1, 0, UINT32_MAX));
  t.runs = lines.count(2, kMostRunsSummed);
  t.error_count = lines.count(3, kMostRunsSummed);
  if (t.error_count > t.runs) lines.refuse(SumsFault::Count);
  if (place.known && !place.own_seeds && block.first_seed != place.first_seed)
    lines.refuse(place.out_of_place);
  if (t.runs > place.most_runs) lines.refuse(SumsFault::TooManyRuns);
  read_errors(t, lines, block.first_seed);
  read_first(t, lines);
  read_figures(t, lines);
  if (p.choice == 2) read_totals(t, lines);
  if (t.scales) ScalesSums::read(*t.scales, lines, t.runs - t.error_count);
  if (!lines.at_end()) lines.refuse_next(SumsFault::Expected, kEndWord);
  return block;
}

}  // namespace

std::uint64_t sums_checksum(std::string_view bytes) {
  std::uint64_t hash = kFnvOffset;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
  return hash;
}

// Appended piece by piece where GCC 12 at -O3 warns as in ScalesSums::write.
std::string serialise(const BatchTally& t, std::uint32_t first_seed) {
  const ExperimentParameters& p = t.parameters;
  std::string out = std::string(kSumsHeading) + "\n";
  out += "parameters " + std::to_string(p.choice) + " " + std::to_string(p.nx) + " " +
         std::to_string(p.ny) + " " + shortest(p.density) + " " + std::to_string(p.min_distance) +
         (p.scales ? " 1" : " 0") + "\n";
  out += "block " + std::to_string(first_seed) + " " + std::to_string(t.runs) + " " +
         std::to_string(t.error_count) + "\n";
  for (const ErrorRun& e : t.first_errors) {
    out +=
        "error " + std::to_string(e.seed) + " " + std::to_string(static_cast<int>(e.error)) + "\n";
  }
  if (t.first) {
    out += "first " + shortest(t.first->density) + " " + (t.first->capped ? "1 " : "0 ") +
           std::to_string(t.first->tosses_made) + " " + std::to_string(t.first->max_occupancy) +
           "\n";
  }
  each_figure(t, [&](const RunningFigure& f) {
    const RunningFigure::Sums s = f.sums();
    out.append("figure ").append(std::to_string(s.count)).append(" ").append(decimal(s.sum));
    out.append(" ").append(decimal(s.squares)).append(" ").append(std::to_string(s.min));
    out.append(" ").append(std::to_string(s.max)).append("\n");
  });
  if (p.choice == 2) {
    out += "totals " + std::to_string(t.totals.lowest());
    for (int total = t.totals.lowest(); total <= t.totals.highest(); ++total) {
      out.append(" ").append(std::to_string(t.totals.runs(total)));
      out.append(" ").append(std::to_string(t.totals.tossed(total)));
    }
    out += "\n";
  }
  if (t.scales) out += ScalesSums::write(*t.scales);
  const auto lines = std::count(out.begin(), out.end(), '\n');
  return out + std::string(kEndWord) + " " + std::to_string(lines) + " " + hex(sums_checksum(out)) +
         "\n";
}

SumsReading read_sums(std::string_view text, const std::optional<SumsBatch>& batch) {
  SumsReading reading;
  BlockPlace place;
  if (batch) {
    place = {true,
             batch->parameters,
             batch->first_seed,
             SumsFault::FirstSeed,
             batch->own_seeds,
             std::min(kMostRunsSummed, batch->runs)};
  }
  std::optional<BatchTally> merged;
  LineCursor cursor(text, 1);
  try {
    while (!cursor.at_end()) {
      const std::size_t start = cursor.offset();
      bool ended = false;
      if (cursor.next(ended) != kSumsHeading || !ended)
        throw Refusal{SumsFault::Expected, kSumsHeading, cursor.number()};
      const std::size_t heading_line = cursor.number();
      // The block's lines up to its end line, which must close them.
      std::string_view end_line;
      std::size_t end_at = 0;
      while (end_line.empty()) {
        if (cursor.at_end()) throw Refusal{SumsFault::Unclosed, kEndWord, cursor.number()};
        end_at = cursor.offset();
        const std::string_view line = cursor.next(ended);
        if (line == kSumsHeading) throw Refusal{SumsFault::Unclosed, kEndWord, cursor.number()};
        if (first_word(line) == kEndWord) end_line = line;
      }
      if (!ended) throw Refusal{SumsFault::Unclosed, kEndWord, cursor.number()};
      const std::string_view closed = text.substr(start, end_at - start);
      const std::string expected_end = std::string(kEndWord) + " " +
                                       std::to_string(cursor.number() - heading_line) + " " +
                                       hex(sums_checksum(closed));
      if (end_line != expected_end) throw Refusal{SumsFault::Closing, kEndWord, cursor.number()};
      const std::size_t after_heading = kSumsHeading.size() + 1;
      Block block = read_block(closed.substr(after_heading), heading_line + 1, place);
      if (!merged) {
        merged = std::move(block.tally);
        reading.first_seed = block.first_seed;
        place.parameters = merged->parameters;
        place.known = true;
      } else if (tallies_fit(*merged, block.tally)) {
        merged->merge(block.tally);
      } else {
        throw Refusal{SumsFault::Overflow, kEndWord, cursor.number()};
      }
      place.first_seed = static_cast<std::uint32_t>(block.first_seed +
                                                    static_cast<std::uint32_t>(block.tally.runs));
      place.out_of_place = SumsFault::Seeds;
      place.most_runs -= block.tally.runs;
    }
  } catch (const Refusal& refusal) {
    reading.fault = refusal.fault;
    reading.word = refusal.word;
    reading.line = refusal.line;
    return reading;
  }
  if (!merged) {
    merged.emplace(batch ? batch->parameters : ExperimentParameters{});
    reading.first_seed = batch ? batch->first_seed : 0;
  }
  reading.tally = std::move(merged);
  return reading;
}

}  // namespace spredix
