// SPDX-License-Identifier: MIT
// The bare bound of a batch: the same runs as `--runs N --jobs 1` of the
// fast program (the same random values, tosses, counts, blocking map and
// filling-in scan), written as plain loops over plain arrays with nothing
// shown, checked or called between them, and the same summary (the wall
// time aside). bench/compare.py sets the program's time against it.
//
//   spredix_bare --choice 1|2 --runs N [--nx NX] [--ny NY] [--density D] [--distance d] [--seed S]
//
// Written apart from the program on purpose: it shares no code with it, so
// a slow abstraction there cannot hide in the bound.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The sums need more than 64 bits: a share of 100 on a grid of 2^-32 is about 2^39, and its square
// about 2^77.
__extension__ using Int128 = __int128;
__extension__ using UInt128 = unsigned __int128;

struct Options {
  int choice = 1, nx = 65, ny = 40, distance = 3;
  float density = 0.25f;
  long runs = 1;
  std::uint32_t seed = 0;
};

// splitmix64: 24 bits a draw, as a whole number k for the value k 2^-24.
struct Random {
  static constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ULL;
  // Each step can be undone, so different states give different 64-bit results.
  static std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Run k has the seed S + k. Mixing the seed puts neighbouring runs at states far apart, where
  // the plain seeds would differ by one.
  explicit Random(std::uint32_t seed) : state(mix(std::uint64_t{seed} + kGamma)) {}
  // The shift by 40 leaves the top 24 of the 64 bits, so a draw is 0 to 2^24 - 1.
  std::uint32_t next() { return static_cast<std::uint32_t>(mix(state += kGamma) >> 40); }
  // The next `count` draws at once, in vector lanes where the processor
  // has a 64-bit multiply in them.
  void fill(std::uint32_t* out, std::size_t count);
  std::uint64_t state;
};

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// GCC builds the function twice and picks one when the program is loaded: the first for processors
// with AVX-512, the other for the rest. Both give the same draws.
__attribute__((target_clones("arch=x86-64-v4", "default")))
#endif
void Random::fill(std::uint32_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // Draw i is computed from the starting state alone and not from draw i - 1, which lets the
    // loop run in lanes. The values are those that `count` calls of next() would give.
    out[i] = static_cast<std::uint32_t>(mix(state + (i + 1) * kGamma) >> 40);
  }
  state += count * kGamma;
}

// Draws taken one by one from blocks.
struct Draws {
  static constexpr std::size_t kBlock = 128;
  explicit Draws(std::uint32_t seed) : random(seed) {}
  std::uint32_t next() {
    if (at == kBlock) {
      random.fill(block.data(), kBlock);
      at = 0;
    }
    return block[at++];
  }
  Random random;
  std::array<std::uint32_t, kBlock> block;
  // Starts as used up, so the first next() fills the block, which has no values before that.
  std::size_t at = kBlock;
};

// Nearest whole number, halves to the even one, of m / 2^24 + 1.
int round_24_plus_1(std::uint64_t m) {
  // n is the value plus 1, in units of 2^-24. Adding just under a half rounds halves down, and the
  // lowest whole bit adds the missing unit when the whole part is odd: 1.5 becomes 2, and 2.5
  // stays 2.
  const std::uint64_t n = m + (1u << 24);
  return static_cast<int>((n + (1u << 23) - 1 + ((n >> 24) & 1)) >> 24);
}

// Exact sums on a grid of 2^-bits.
struct Figure {
  explicit Figure(int fraction_bits = 0)
      : bits(fraction_bits), grid(std::ldexp(1.0, fraction_bits)) {}
  int bits;
  double grid;
  long long count = 0;
  // Whole numbers of grid steps, so adding loses nothing and the order of the values does not
  // change the result.
  Int128 sum = 0;
  UInt128 squares = 0;
  std::int64_t low = 0, high = 0;

  void add(double value) {
    const double scaled = value * grid;
    // The cast cuts towards zero, and the rest then moves q by one step, halves away from zero:
    // 2.5 gives 3 and -2.5 gives -3.
    auto q = static_cast<std::int64_t>(scaled);
    const double rest = scaled - static_cast<double>(q);
    q += (rest >= 0.5) - (rest <= -0.5);
    low = count == 0 ? q : std::min(low, q);
    high = count == 0 ? q : std::max(high, q);
    ++count;
    sum += q;
    squares += static_cast<UInt128>(static_cast<Int128>(q) * q);
  }
  // `times` values equal to `value` (a multiple of the grid).
  void add_times(double value, long long times) {
    // Without this return, a value that occurred in no run would still move low and high.
    if (times == 0) return;
    // No rounding here, unlike add(): a value between two grid steps would be cut towards zero.
    const auto q = static_cast<std::int64_t>(value * grid);
    low = count == 0 ? q : std::min(low, q);
    high = count == 0 ? q : std::max(high, q);
    count += times;
    sum += static_cast<Int128>(q) * times;
    squares += static_cast<UInt128>(static_cast<Int128>(q) * q) * static_cast<UInt128>(times);
  }
  double scale() const { return grid; }
  double mean() const {
    return count == 0 ? 0.0 : static_cast<double>(sum) / scale() / static_cast<double>(count);
  }
  double sd() const {
    if (count < 2) return 0.0;
    const UInt128 magnitude = static_cast<UInt128>(sum < 0 ? -sum : sum);
    // Exact in whole numbers, so no digits cancel before the division. For the values 1 and 3 on a
    // grid of 1: 2 * 10 - 4 * 4 = 4, divided by 2 * 1 is 2, with root 1.414.
    const UInt128 spread = static_cast<UInt128>(count) * squares - magnitude * magnitude;
    return std::sqrt(static_cast<double>(spread) /
                     (static_cast<double>(count) * static_cast<double>(count - 1))) /
           scale();
  }
  double se() const { return count == 0 ? 0.0 : sd() / std::sqrt(static_cast<double>(count)); }
  double min() const { return static_cast<double>(low) / scale(); }
  double max() const { return static_cast<double>(high) / scale(); }
};

// The fewest digits that read back as the same float, so 0.25 is printed as 0.25.
std::string shortest(float v) {
  char b[32];
  return {b, std::to_chars(b, b + sizeof b, v).ptr};
}

std::string num(const char* format, double v) {
  char b[64];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

// Text as wide as its column or wider still gets one space in front, so that two columns cannot
// run together.
std::string right(const std::string& s, std::size_t w) {
  return s.size() >= w ? " " + s : std::string(w - s.size(), ' ') + s;
}
std::string left(const std::string& s, std::size_t w) {
  return s.size() >= w ? s : s + std::string(w - s.size(), ' ');
}

// The line on run-time errors can be a fixed 0: random_distribution returns before printing when
// it had such runs, and the other experiment counts none.
void print_runs(const Options& o) {
  std::printf("Runs: %ld, first seed %u (run k has seed %u + k)\n", o.runs, o.seed, o.seed);
  std::printf("Runs ended by a run-time error (not in the figures): 0\n");
  std::printf("Wall time: - s, 1 threads\n\n");
}

// ---------------------------------------------------------------- choice 1

double binomial(long long t, long long n, long long k) {
  // The chance, in percent, that a position is hit k times in t tosses over n positions. For t =
  // 2, n = 2 and k = 1 it is 50.
  if (k < 0 || k > t) return 0.0;
  // With one position p is 1, and the logarithm of 1 - p below would be minus infinity; times zero
  // that is not a number.
  if (n == 1) return k == t ? 100.0 : 0.0;
  const double tt = static_cast<double>(t), kk = static_cast<double>(k),
               p = 1.0 / static_cast<double>(n);
  // Worked in logarithms, since the factorials of up to 32000 tosses do not fit in a double.
  return 100.0 * std::exp(std::lgamma(tt + 1) - std::lgamma(kk + 1) - std::lgamma(tt - kk + 1) +
                          kk * std::log(p) + (tt - kk) * std::log1p(-p));
}

int random_distribution(const Options& o) {
  const int nx = o.nx, ny = o.ny, n = nx * ny;
  float density = o.density;
  float tosses = static_cast<float>(n) * density;
  const bool capped = tosses > 32000.0f;
  if (capped) {
    tosses = 32000.0f;
    // The density is lowered along with the tosses, so that the heading shows the one really used.
    density = 32000.0f / static_cast<float>(n);
  }
  const int t = static_cast<int>(std::nearbyint(static_cast<double>(tosses)));
  // Positions in one percent of the field: 26 for 65 x 40, so a single position is a share of
  // about 0.0385. It is kept in float, like the shares divided by it.
  const float per_share = static_cast<float>(nx) * 0.01f * static_cast<float>(ny);
  // Counts 0 to 50 have a bin each; the arrays have one more, index 51, for every count above 50.
  constexpr int kBins = 51, kTallies = 4;

  // Indices 0 to 20 are the shares for that count; 21 is for all counts above 20.
  std::array<Figure, 22> share;
  share.fill(Figure(32));
  // Each share is one of n + 1 values, share(c) = c / per_share: the runs
  // with each c are counted, and summed once at the end.
  std::vector<float> share_of(static_cast<std::size_t>(n) + 1);
  for (int c = 0; c <= n; ++c)
    share_of[static_cast<std::size_t>(c)] = static_cast<float>(c) / per_share;
  // runs_with[c][k] is the number of runs in which exactly c positions were selected k times.
  std::vector<std::array<std::uint32_t, 22>> runs_with(static_cast<std::size_t>(n) + 1);
  // 16 bits are enough, as one position can get at most the 32000 tosses of the cap.
  std::vector<std::uint16_t> count(static_cast<std::size_t>(n));
  constexpr int kBlock = 512;
  std::array<std::uint32_t, 2 * kBlock> draws;
  // Few tosses: the histogram from the tosses, each taking its position
  // from count c to c + 1 (reached[c + 1]), rather than from every count.
  const bool few = 4 * t <= n;
  const auto unx = static_cast<std::uint32_t>(nx), uny = static_cast<std::uint32_t>(ny);
  long errors = 0;
  for (long run = 0; run < o.runs; ++run) {
    Random random(o.seed + static_cast<std::uint32_t>(run));
    std::fill(count.begin(), count.end(), std::uint16_t{0});
    int reached[kBins + 1] = {};
    for (int done = 0; done < t; done += kBlock) {
      const int block = std::min(kBlock, t - done);
      random.fill(draws.data(), 2 * static_cast<std::size_t>(block));
      for (int i = 0; i < block; ++i) {
        // Scales a draw to 0 to nx - 1. The product fits in 32 bits for nx and ny up to 256.
        const std::uint32_t x = (draws[2 * static_cast<std::size_t>(i)] * unx) >> 24;
        const std::uint32_t y = (draws[2 * static_cast<std::size_t>(i) + 1] * uny) >> 24;
        std::uint16_t& c = count[y * static_cast<std::uint32_t>(nx) + x];
        if (few) ++reached[std::min(c + 1, kBins)];
        ++c;
      }
    }
    int histogram[kBins + 1] = {};
    bool over = false;
    if (few) {
      over = reached[kBins] != 0;
      // Each position has a count of at least 0. Those with exactly k are those that reached k
      // less those that reached k + 1: with 2600, 575 and 70 reached, 2025 have none and 505 have
      // one.
      reached[0] = n;
      for (int k = 0; k <= 20; ++k) histogram[k] = reached[k] - reached[k + 1];
    } else {
      // Four partial histograms: neighbouring counts do not wait on one
      // another's increment.
      int tallies[kTallies][kBins + 1] = {};
      for (int p = 0; p < n; ++p) {
        const int c = count[static_cast<std::size_t>(p)];
        over |= c >= kBins;
        ++tallies[p % kTallies][std::min(c, kBins)];
      }
      for (int k = 0; k <= 20; ++k)
        histogram[k] = tallies[0][k] + tallies[1][k] + tallies[2][k] + tallies[3][k];
    }
    // A run with a count above 50 stays out of the tallies. One such run is enough for the
    // function to return 1 without a table.
    if (over) {
      ++errors;
      continue;
    }
    int shown = 0;
    for (int k = 0; k <= 20; ++k) {
      ++runs_with[static_cast<std::size_t>(histogram[k])][static_cast<std::size_t>(k)];
      shown += histogram[k];
    }
    // The positions not among counts 0 to 20 are those above 20.
    ++runs_with[static_cast<std::size_t>(n - shown)][21];
  }
  for (int c = 0; c <= n; ++c) {
    for (std::size_t k = 0; k < share.size(); ++k) {
      share[k].add_times(share_of[static_cast<std::size_t>(c)],
                         runs_with[static_cast<std::size_t>(c)][k]);
    }
  }
  if (errors != 0) {
    std::fprintf(stderr,
                 "spredix_bare: %ld runs with a count above 50 (the program reports them)\n",
                 errors);
    return 1;
  }

  std::printf("SPREDIX, many runs: random distribution\n");
  std::printf("Field: %d x %d = %d positions, density %s, %d tosses\n", nx, ny, n,
              shortest(density).c_str(), t);
  if (capped)
    std::printf("(density asked: %s; lowered to stay within 32000 tosses)\n",
                shortest(o.density).c_str());
  print_runs(o);
  std::string out = right("k", 4);
  for (const char* c : {"mean %", "st.dev.", "st.err.", "expected %", "deviation"})
    out += right(c, 12);
  out += "\n";
  for (int k = 0; k <= 21; ++k) {
    const Figure& f = share[static_cast<std::size_t>(k)];
    double expected = 0;
    if (k <= 20) {
      expected = binomial(t, n, k);
    } else {
      // Goes from the far end of the tail, so that when the mean is below 20 the tiny terms are
      // added up before the larger ones and are not lost.
      for (long long j = t; j > 20; --j) expected += binomial(t, n, j);
    }
    const double se = f.se();
    // Without spread, as after a single run, the standard error is 0 and the deviation is shown as
    // a dash.
    out += right(k <= 20 ? std::to_string(k) : ">20", 4) + right(num("%.4f", f.mean()), 12) +
           right(num("%.4f", f.sd()), 12) + right(num("%.4f", se), 12) +
           right(num("%.4f", expected), 12) +
           right(se > 0 ? num("%+.2f", (f.mean() - expected) / se) : "-", 12) + "\n";
  }
  out +=
      "share(k): % of the positions selected k times; expected: binomial; deviation in st.err.\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}

// ---------------------------------------------------------------- choice 2

int max_along(int extent, int distance) {
  // The quotient plus the remainder, rounded: 65 and 3 give 21.67 + 2, so 24; 40 and 3 give 13.33
  // + 1, so 14. The limit for the default field is then 24 * 14 = 336.
  const float quotient = static_cast<float>(extent) / static_cast<float>(distance);
  return static_cast<int>(
      std::nearbyint(static_cast<double>(quotient + static_cast<float>(extent % distance))));
}

int homogeneous_distribution(const Options& o) {
  const int nx = o.nx, ny = o.ny, n = nx * ny, d = o.distance, reach = d - 1;
  const int most = max_along(nx, d) * max_along(ny, d);
  Figure by_tossing, by_filling, total, tosses, distance(32);
  // A byte a position, row by row, and two words to spare at the end for
  // the word-wide reads and writes.
  constexpr int kWord = 8;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  std::vector<std::uint8_t> storage(static_cast<std::size_t>(n + 2 * kWord));
  std::uint8_t* const blocked = storage.data();
  // memcpy allows a word to start at any byte. Zero bytes in bits leave their positions as they
  // were, so a word may run on into the next row or the spare end.
  const auto or_word = [](std::uint8_t* at, std::uint64_t bits) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    word |= bits;
    std::memcpy(at, &word, sizeof word);
  };
  // Marks the square of positions less than d away in x and in y, cut off at the field's edges. x
  // and y count from 1.
  const auto occupy = [&](int x, int y) {
    const int x0 = std::max(1, x - reach), x1 = std::min(nx, x + reach);
    const int width = x1 - x0 + 1;
    const int row_end = std::min(ny, y + reach);
    if (width <= 2 * kWord) {
      // One byte of 1 for each position, the lowest byte first in memory, which needs a
      // little-endian processor. A width of 5 shifts by 24 bits and leaves five; a width of 10
      // fills this word and puts two bytes in the next.
      const std::uint64_t low = width >= kWord ? kOnes : kOnes >> (8 * (kWord - width));
      const std::uint64_t high = width > kWord ? kOnes >> (8 * (2 * kWord - width)) : 0;
      for (int row = std::max(1, y - reach); row <= row_end; ++row) {
        std::uint8_t* at = blocked + (row - 1) * nx + x0 - 1;
        or_word(at, low);
        or_word(at + kWord, high);
      }
      return;
    }
    for (int row = std::max(1, y - reach); row <= row_end; ++row) {
      std::memset(blocked + (row - 1) * nx + x0 - 1, 1, static_cast<std::size_t>(width));
    }
  };
  // The first free x from x on in row y, or nx + 1.
  const auto next_free = [&](int x, int y) {
    // Set one byte back, so that row + x is position x counted from 1.
    const std::uint8_t* row = blocked + (y - 1) * nx - 1;
    for (; x <= nx; x += kWord) {
      std::uint64_t word;
      std::memcpy(&word, row + x, sizeof word);
      // Leaves one bit for each free byte. For bytes 1, 1, 0 the lowest such bit is bit 16, and 16
      // / 8 puts the free position at x + 2. The word can reach past the row's end, hence the
      // limit of nx + 1.
      const std::uint64_t free = ~word & kOnes;
      if (free != 0) return std::min(nx + 1, x + __builtin_ctzll(free) / 8);
    }
    return nx + 1;
  };
  const auto sx = static_cast<std::uint32_t>(nx - 1), sy = static_cast<std::uint32_t>(ny - 1);
  for (long run = 0; run < o.runs; ++run) {
    Draws random(o.seed + static_cast<std::uint32_t>(run));
    std::memset(blocked, 0, storage.size());
    long draws = 0;
    // k is the number of the occupation now sought, and vain the count of failed tosses in a row.
    int k = 1, vain = 0;
    if (reach == 0) {
      // Distance 1: a vain toss lands on an occupied position, so marking
      // it again changes nothing, and the toss needs no branch.
      while (k <= most) {
        const int x = round_24_plus_1(std::uint64_t{random.next()} * sx);
        const int y = round_24_plus_1(std::uint64_t{random.next()} * sy);
        draws += 2;
        std::uint8_t& cell = blocked[(y - 1) * nx + x - 1];
        const int was = cell;
        cell = 1;
        // On a free position, was is 0: k goes up and vain returns to 0. On an occupied one, k
        // stays and vain goes up by one.
        k += 1 - was;
        vain = was * (vain + 1);
        if (vain > 100) break;
      }
    } else {
      for (; k <= most; ++k) {
        for (;;) {
          const int x = round_24_plus_1(std::uint64_t{random.next()} * sx);
          const int y = round_24_plus_1(std::uint64_t{random.next()} * sy);
          draws += 2;
          if (blocked[(y - 1) * nx + x - 1] == 0) {
            occupy(x, y);
            vain = 0;
            break;
          }
          if (++vain > 100) break;
        }
        // Leaves before ++k, so k is still the occupation that was not found. Both ways out of the
        // tossing therefore give k - 1 as the number placed.
        if (vain > 100) break;
      }
    }
    const int tossed = k - 1;
    int occupations = tossed;
    // Fills in from the top row down and from left to right, until the limit is reached or no
    // position is free. With the limit already reached by tossing, the scan is skipped.
    for (int y = 1; y <= ny && occupations < most; ++y) {
      // Looks anew from x + 1 after each occupation, so the positions just blocked to the right
      // are passed over.
      for (int x = next_free(1, y); x <= nx; x = next_free(x + 1, y)) {
        if (occupations == most) break;
        ++occupations;
        if (reach == 0) {
          blocked[(y - 1) * nx + x - 1] = 1;
        } else {
          occupy(x, y);
        }
      }
    }
    by_tossing.add(tossed);
    by_filling.add(occupations - tossed);
    total.add(occupations);
    tosses.add(static_cast<double>(draws / 2));
    // The first toss falls on an empty field and so succeeds, which keeps tossed above 0. With 200
    // tossed on 2600 positions the result is the root of 13, about 3.606.
    distance.add(std::sqrt(static_cast<float>(n) / static_cast<float>(tossed)));
  }

  std::printf("SPREDIX, many runs: homogeneous distribution\n");
  std::printf("Field: %d x %d = %d positions, min. distance %d, max. occupancy %d\n", nx, ny, n, d,
              most);
  print_runs(o);
  std::string out(22, ' ');
  for (const char* c : {"mean", "st.dev.", "min.", "max."}) out += right(c, 12);
  out += "\n";
  // The share of the maximum needs no figure of its own: the same totals are printed again,
  // multiplied by this.
  const double to_share = 100.0 / most;
  const struct {
    const char* label;
    const Figure* f;
    double scale;
  } rows[] = {{"occupancy by tossing", &by_tossing, 1},
              {"by filling in", &by_filling, 1},
              {"total occupancy", &total, 1},
              {"% of max. occupancy", &total, to_share},
              {"tosses made", &tosses, 1},
              {"equivalent distance", &distance, 1}};
  for (const auto& r : rows) {
    out += left(r.label, 22) + right(num("%.3f", r.f->mean() * r.scale), 12) +
           right(num("%.3f", r.f->sd() * r.scale), 12) +
           right(num("%.6g", r.f->min() * r.scale), 12) +
           right(num("%.6g", r.f->max() * r.scale), 12) + "\n";
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // Takes the arguments in pairs of name and value. A last name without a value is not looked at,
  // and --jobs is accepted with its value ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--choice")
      o.choice = std::atoi(value);
    else if (name == "--runs")
      o.runs = std::atol(value);
    else if (name == "--nx")
      o.nx = std::atoi(value);
    else if (name == "--ny")
      o.ny = std::atoi(value);
    else if (name == "--density")
      o.density = std::strtof(value, nullptr);
    else if (name == "--distance")
      o.distance = std::atoi(value);
    else if (name == "--seed")
      o.seed = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
    else if (name != "--jobs") {
      std::fprintf(stderr, "spredix_bare: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  // Any choice other than 1 runs the homogeneous distribution.
  return o.choice == 1 ? random_distribution(o) : homogeneous_distribution(o);
}
