// SPDX-License-Identifier: MIT
#include "app/batch/batch_statistics.h"

#include <cstdlib>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <type_traits>

#include "app/batch/batch_csv.h"
#include "formats/ascii.h"

namespace spredix {

RunningFigure::RunningFigure(int fraction_bits)
    : bits_(fraction_bits), grid_(std::ldexp(1.0, fraction_bits)) {}

void RunningFigure::merge(const RunningFigure& later) {
  const RunningFigure other = later.settled();
  if (other.count_ == 0) return;
  settle();
  if (count_ == 0) {
    min_ = other.min_;
    max_ = other.max_;
  } else {
    min_ = std::min(min_, other.min_);
    max_ = std::max(max_, other.max_);
  }
  count_ += other.count_;
  sum_ += other.sum_;
  squares_ += other.squares_;
}

void RunningFigure::set_sums(const Sums& s) {
  count_ = s.count;
  sum_ = s.sum;
  squares_ = s.squares;
  min_ = s.min;
  max_ = s.max;
  repeats_ = 0;
}

double RunningFigure::mean() const {
  const RunningFigure s = settled();
  if (s.count_ == 0) return 0.0;
  return static_cast<double>(s.sum_) / grid_ / static_cast<double>(s.count_);
}

double RunningFigure::standard_deviation() const {
  const RunningFigure s = settled();
  if (s.count_ < 2) return 0.0;
  // count x the sum of squared deviations from the mean, exact: the true
  // value lies in [0, 2^128), so the arithmetic modulo 2^128 gives it.
  const auto n = static_cast<UInt128>(s.count_);
  const UInt128 magnitude = static_cast<UInt128>(s.sum_ < 0 ? -s.sum_ : s.sum_);
  const UInt128 spread = n * s.squares_ - magnitude * magnitude;
  const double scale = grid_;
  const double variance = static_cast<double>(spread) /
                          (static_cast<double>(s.count_) * static_cast<double>(s.count_ - 1));
  return std::sqrt(variance) / scale;
}

double RunningFigure::standard_error() const {
  const long long n = count();
  return n == 0 ? 0.0 : standard_deviation() / std::sqrt(static_cast<double>(n));
}

double RunningFigure::min() const { return static_cast<double>(settled().min_) / grid_; }
double RunningFigure::max() const { return static_cast<double>(settled().max_) / grid_; }

namespace {

// log of C(T,k) p^k (1-p)^(T-k), p = 1/N.
double log_binomial_term(long long tosses, long long positions, long long k) {
  const double t = static_cast<double>(tosses), kk = static_cast<double>(k);
  const double p = 1.0 / static_cast<double>(positions);
  return std::lgamma(t + 1) - std::lgamma(kk + 1) - std::lgamma(t - kk + 1) + kk * std::log(p) +
         (t - kk) * std::log1p(-p);
}

}  // namespace

double binomial_share(long long tosses, long long positions, long long k) {
  if (k < 0 || k > tosses) return 0.0;
  if (positions == 1) return k == tosses ? 100.0 : 0.0;
  return 100.0 * std::exp(log_binomial_term(tosses, positions, k));
}

double binomial_share_above(long long tosses, long long positions, long long above) {
  // Summed from the top, smallest terms first.
  double sum = 0;
  for (long long k = tosses; k > above; --k) sum += binomial_share(tosses, positions, k);
  return sum;
}

void TotalsHistogram::cover(int total) {
  if (runs_.empty()) {
    lowest_ = total;
    runs_.assign(1, 0);
    tossed_.assign(1, 0);
    return;
  }
  if (total < lowest_) {
    const auto more = static_cast<std::ptrdiff_t>(lowest_ - total);
    runs_.insert(runs_.begin(), static_cast<std::size_t>(more), 0);
    tossed_.insert(tossed_.begin(), static_cast<std::size_t>(more), 0);
    lowest_ = total;
  } else if (total > highest()) {
    runs_.resize(static_cast<std::size_t>(total - lowest_ + 1), 0);
    tossed_.resize(runs_.size(), 0);
  }
}

void TotalsHistogram::add(int total, long long runs, long long by_tossing) {
  cover(total);
  const auto at = static_cast<std::size_t>(total - lowest_);
  runs_[at] += runs;
  tossed_[at] += by_tossing;
}

void TotalsHistogram::merge(const TotalsHistogram& other) {
  for (int total = other.lowest(); total <= other.highest(); ++total) {
    if (other.runs(total) != 0) add(total, other.runs(total), other.tossed(total));
  }
}

long long TotalsHistogram::runs(int total) const {
  return total < lowest_ || total > highest() ? 0
                                              : runs_[static_cast<std::size_t>(total - lowest_)];
}

long long TotalsHistogram::tossed(int total) const {
  return total < lowest_ || total > highest() ? 0
                                              : tossed_[static_cast<std::size_t>(total - lowest_)];
}

BatchTally::BatchTally(const ExperimentParameters& p) : parameters(p) {
  share.fill(RunningFigure(kSingleBits));
  if (p.scales) scales.emplace(p);
}

void BatchTally::add(const ExperimentOutcome& outcome) {
  ++runs;
  if (outcome.error) {
    ++error_count;
    if (first_errors.size() < kErrorsKept) first_errors.push_back({outcome.seed, *outcome.error});
    return;
  }
  if (!first) {
    first = RunConstants{outcome.occupancy.density, outcome.occupancy.capped,
                         outcome.occupancy.tosses_made, outcome.fill.max_occupancy};
  }
  if (scales && outcome.scales) scales->add(*outcome.scales);
  if (parameters.choice == 1) {
    const OccupancyOutcome& o = outcome.occupancy;
    for (std::size_t k = 0; k < o.share.size(); ++k) share[k].add(o.share[k]);
    share[kLastShownCount + 1].add(o.share_above_shown);
    return;
  }
  const FillOutcome& f = outcome.fill;
  by_tossing.add(f.by_tossing);
  by_filling_in.add(f.by_filling_in);
  total.add(f.total);
  tosses_made.add(static_cast<double>(f.tosses_made));
  equivalent_distance.add(f.equivalent_distance);
  totals.add(f.total, 1, f.by_tossing);
}

namespace {

// Every figure of a tally, in the order of its serialised form.
template <class Tally, class Visit>
void each_figure(Tally& tally, Visit visit) {
  if (tally.parameters.choice == 1) {
    for (auto& f : tally.share) visit(f);
    return;
  }
  for (auto* f : {&tally.by_tossing, &tally.by_filling_in, &tally.total, &tally.tosses_made,
                  &tally.equivalent_distance}) {
    visit(*f);
  }
}

}  // namespace

void BatchTally::merge(const BatchTally& later) {
  runs += later.runs;
  error_count += later.error_count;
  for (const ErrorRun& e : later.first_errors) {
    if (first_errors.size() < kErrorsKept) first_errors.push_back(e);
  }
  if (!first) first = later.first;
  std::vector<const RunningFigure*> theirs;
  each_figure(later, [&](const RunningFigure& f) { theirs.push_back(&f); });
  std::size_t i = 0;
  each_figure(*this, [&](RunningFigure& f) { f.merge(*theirs[i++]); });
  totals.merge(later.totals);
  if (scales && later.scales) scales->merge(*later.scales);
}

namespace {

constexpr std::string_view kSumsHeading = "spredix-sums 1";

std::string decimal(Int128 value) {
  const bool negative = value < 0;
  auto magnitude = static_cast<UInt128>(negative ? -value : value);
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

// The words of the serialised form, read one line at a time.
class SumsReader {
 public:
  explicit SumsReader(std::string_view text) : text_(text) {}

  // The next line's words; false at the end.
  bool line(std::vector<std::string_view>& words) {
    words.clear();
    if (at_ >= text_.size()) return false;
    const std::size_t end = std::min(text_.find('\n', at_), text_.size());
    std::string_view rest = text_.substr(at_, end - at_);
    at_ = end + 1;
    while (!rest.empty()) {
      const std::size_t blank = std::min(rest.find(' '), rest.size());
      if (blank > 0) words.push_back(rest.substr(0, blank));
      rest.remove_prefix(std::min(blank + 1, rest.size()));
    }
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

template <class T>
bool read_number(std::string_view word, T& out) {
  if constexpr (std::is_same_v<T, Int128> || std::is_same_v<T, UInt128>) {
    const bool negative = !word.empty() && word[0] == '-';
    if (negative) {
      if constexpr (std::is_same_v<T, UInt128>) return false;
      word.remove_prefix(1);
    }
    if (word.empty() || word.size() > 39) return false;
    UInt128 magnitude = 0;
    for (const char c : word) {
      if (!ascii::is_digit(c)) return false;
      magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    }
    out = negative ? -static_cast<T>(magnitude) : static_cast<T>(magnitude);
    return true;
  } else if constexpr (std::is_same_v<T, float>) {
    const std::string copy(word);
    char* end = nullptr;
    out = std::strtof(copy.c_str(), &end);
    return !copy.empty() && end == copy.c_str() + copy.size();
  } else {
    const auto result = std::from_chars(word.data(), word.data() + word.size(), out);
    return result.ec == std::errc{} && result.ptr == word.data() + word.size();
  }
}

}  // namespace

// The sums of a tally across scales: "scales RUNS", one "cells" line per
// cell side (t, u, tt, uu, tu) and one "pairs" line per number of
// occupations (its runs, then sum and squares at each distance).
class ScalesSums {
 public:
  static std::string write(const ScalesTally& s) {
    std::string out = "scales " + std::to_string(s.runs_) + "\n";
    for (std::size_t side = 0; side < kCellSideCount; ++side) {
      const ScalesTally::CellTally& c = s.cells_[side];
      out += "cells " + std::to_string(side);
      for (const Int128 v : {c.t, c.u, c.tt, c.uu, c.tu}) out += " " + decimal(v);
      out += "\n";
    }
    for (const auto& [occupations, p] : s.by_occupations_) {
      out += "pairs " + std::to_string(occupations) + " " + std::to_string(p.runs);
      for (std::size_t r = 0; r < p.sum.size(); ++r) {
        out += " " + decimal(p.sum[r]) + " " + decimal(p.squares[r]);
      }
      out += "\n";
    }
    return out;
  }

  // One line of the form above into s; false when it is none of them.
  static bool read(ScalesTally& s, const std::vector<std::string_view>& w) {
    if (w[0] == "scales" && w.size() == 2) return read_number(w[1], s.runs_) && s.runs_ >= 0;
    if (w[0] == "cells" && w.size() == 7) {
      std::size_t side = 0;
      if (!read_number(w[1], side) || side >= kCellSideCount) return false;
      ScalesTally::CellTally& c = s.cells_[side];
      return read_number(w[2], c.t) && read_number(w[3], c.u) && read_number(w[4], c.tt) &&
             read_number(w[5], c.uu) && read_number(w[6], c.tu);
    }
    constexpr std::size_t kPairWords = 3 + 2 * (kFarthestPairs + 1);
    if (w[0] == "pairs" && w.size() == kPairWords) {
      long long occupations = 0;
      if (!read_number(w[1], occupations) || s.by_occupations_.contains(occupations)) return false;
      ScalesTally::PairTally& p = s.by_occupations_[occupations];
      if (!read_number(w[2], p.runs)) return false;
      for (std::size_t r = 0; r < p.sum.size(); ++r) {
        if (!read_number(w[3 + 2 * r], p.sum[r]) || !read_number(w[4 + 2 * r], p.squares[r])) {
          return false;
        }
      }
      return true;
    }
    return false;
  }

  // Whether the lines read hold every run of the tally's: each adds one
  // to the runs of one number of occupations.
  static bool whole(const ScalesTally& s, long long runs) {
    long long by_occupations = 0;
    for (const auto& [occupations, p] : s.by_occupations_) by_occupations += p.runs;
    return s.runs_ == runs && by_occupations == runs;
  }
};

std::string serialise(const BatchTally& t) {
  const ExperimentParameters& p = t.parameters;
  std::string out = std::string(kSumsHeading) + "\n";
  out += "parameters " + std::to_string(p.choice) + " " + std::to_string(p.nx) + " " +
         std::to_string(p.ny) + " " + shortest(p.density) + " " + std::to_string(p.min_distance) +
         (p.scales ? " 1" : " 0") + "\n";
  out += "runs " + std::to_string(t.runs) + " " + std::to_string(t.error_count) + "\n";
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
    out += "figure " + std::to_string(s.count) + " " + decimal(s.sum) + " " + decimal(s.squares) +
           " " + std::to_string(s.min) + " " + std::to_string(s.max) + "\n";
  });
  if (p.choice == 2) {
    out += "totals " + std::to_string(t.totals.lowest());
    for (int total = t.totals.lowest(); total <= t.totals.highest(); ++total) {
      out +=
          " " + std::to_string(t.totals.runs(total)) + " " + std::to_string(t.totals.tossed(total));
    }
    out += "\n";
  }
  if (t.scales) out += ScalesSums::write(*t.scales);
  return out;
}

std::optional<BatchTally> parse_tally(std::string_view text) {
  SumsReader reader(text);
  std::vector<std::string_view> w;
  if (!reader.line(w) || w.size() != 2 ||
      std::string(w[0]) + " " + std::string(w[1]) != kSumsHeading) {
    return std::nullopt;
  }
  ExperimentParameters p;
  int scales = 0;
  if (!reader.line(w) || w.size() != 7 || w[0] != "parameters" || !read_number(w[1], p.choice) ||
      !read_number(w[2], p.nx) || !read_number(w[3], p.ny) || !read_number(w[4], p.density) ||
      !read_number(w[5], p.min_distance) || !read_number(w[6], scales) ||
      (p.choice != 1 && p.choice != 2) || (scales != 0 && scales != 1)) {
    return std::nullopt;
  }
  p.scales = scales == 1;
  BatchTally t(p);
  if (!reader.line(w) || w.size() != 3 || w[0] != "runs" || !read_number(w[1], t.runs) ||
      !read_number(w[2], t.error_count) || t.runs < 0 || t.error_count < 0 ||
      t.error_count > t.runs) {
    return std::nullopt;
  }
  std::vector<RunningFigure*> figures;
  each_figure(t, [&](RunningFigure& f) { figures.push_back(&f); });
  std::size_t figures_read = 0;
  bool totals_read = false;
  while (reader.line(w)) {
    if (w.empty()) continue;
    if (w[0] == "error" && w.size() == 3 && figures_read == 0 &&
        t.first_errors.size() < BatchTally::kErrorsKept) {
      ErrorRun e{};
      int kind = 0;
      if (!read_number(w[1], e.seed) || !read_number(w[2], kind) || kind < 0 ||
          kind > static_cast<int>(ErrorKind::OutOfMemory)) {
        return std::nullopt;
      }
      e.error = static_cast<ErrorKind>(kind);
      t.first_errors.push_back(e);
    } else if (w[0] == "first" && w.size() == 5 && !t.first && figures_read == 0) {
      RunConstants c;
      int capped = 0;
      if (!read_number(w[1], c.density) || !read_number(w[2], capped) ||
          !read_number(w[3], c.tosses_made) || !read_number(w[4], c.max_occupancy)) {
        return std::nullopt;
      }
      c.capped = capped != 0;
      t.first = c;
    } else if (w[0] == "figure" && w.size() == 6 && figures_read < figures.size()) {
      RunningFigure::Sums s;
      if (!read_number(w[1], s.count) || !read_number(w[2], s.sum) ||
          !read_number(w[3], s.squares) || !read_number(w[4], s.min) || !read_number(w[5], s.max) ||
          s.count < 0 || s.min > s.max) {
        return std::nullopt;
      }
      figures[figures_read++]->set_sums(s);
    } else if (t.scales && ScalesSums::read(*t.scales, w)) {
      continue;
    } else if (w[0] == "totals" && p.choice == 2 && !totals_read && w.size() % 2 == 0) {
      int lowest = 0;
      if (!read_number(w[1], lowest)) return std::nullopt;
      for (std::size_t i = 2; i + 1 < w.size(); i += 2) {
        long long runs = 0, tossed = 0;
        if (!read_number(w[i], runs) || !read_number(w[i + 1], tossed)) return std::nullopt;
        if (runs != 0) t.totals.add(lowest + static_cast<int>(i / 2 - 1), runs, tossed);
      }
      totals_read = true;
    } else {
      return std::nullopt;
    }
  }
  if (figures_read != figures.size() || (p.choice == 2 && !totals_read)) return std::nullopt;
  // The histogram counts every run the figures count: a cut line does not.
  long long histogram_runs = 0;
  for (int total = t.totals.lowest(); total <= t.totals.highest(); ++total)
    histogram_runs += t.totals.runs(total);
  if (p.choice == 2 && histogram_runs != t.total.count()) return std::nullopt;
  if (t.scales && !ScalesSums::whole(*t.scales, t.runs - t.error_count)) return std::nullopt;
  return t;
}

namespace {

bool same_parameters(const ExperimentParameters& a, const ExperimentParameters& b) {
  return a.choice == b.choice && a.nx == b.nx && a.ny == b.ny && a.density == b.density &&
         a.min_distance == b.min_distance && a.scales == b.scales;
}

// Where the next tally starts: the first heading line at or after `from`,
// a line's start; the text's end when there is none.
std::size_t next_heading(std::string_view text, std::size_t from) {
  for (std::size_t at = from; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (text.substr(at, end - at) == kSumsHeading) return at;
    at = end + 1;
  }
  return text.size();
}

}  // namespace

std::optional<BatchTally> parse_merged_tallies(std::string_view text,
                                               const ExperimentParameters& parameters) {
  BatchTally merged(parameters);
  if (next_heading(text, 0) != 0) return std::nullopt;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = next_heading(text, std::min(text.find('\n', at), text.size()) + 1);
    const std::optional<BatchTally> block = parse_tally(text.substr(at, end - at));
    if (!block || !same_parameters(block->parameters, parameters) ||
        block->runs > kMostRunsSummed - merged.runs) {
      return std::nullopt;
    }
    merged.merge(*block);
    at = end;
  }
  return merged;
}

}  // namespace spredix
