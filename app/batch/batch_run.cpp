// SPDX-License-Identifier: MIT
#include "app/batch/batch_run.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "app/batch/batch_chart.h"
#include "app/batch/batch_csv.h"
#include "app/batch/batch_report.h"
#include "app/batch/batch_statistics.h"
#include "app/batch/output_file.h"
#include "formats/errors.h"
#if SPREDIX_HAVE_PNG
#include "app/png.h"
#endif
#include "formats/bmp.h"
#include "formats/cp437.h"

namespace spredix {

namespace {

using Clock = std::chrono::steady_clock;

// Runs are handed out in chunks of consecutive runs, big enough that
// handing them out costs little beside the runs, small enough that many
// threads each get many; the sizes depend on the runs alone. Each worker
// sums its chunk's runs (and writes their CSV rows); the chunks' sums are
// merged in run order, and being exact they give the same figures for any
// number of threads. The workers run at most kChunksAhead chunks per
// thread ahead of the one being merged, so memory stays flat.
constexpr std::uint32_t kMostChunkRuns = 1024;
constexpr std::uint32_t kChunksPerBatch = 256;
constexpr std::size_t kChunksAhead = 3;
constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// The runs of one chunk: their sums and CSV rows, fewer runs than the
// chunk's when the batch stopped.
struct ChunkResult {
  BatchTally tally;
  std::string csv;
};

struct Chunk {
  std::optional<ChunkResult> result;
};

// The chunks between the one being merged and the last one handed out.
class ChunkQueue {
 public:
  ChunkQueue(std::uint32_t runs, unsigned jobs)
      : runs_(runs),
        chunk_runs_(std::clamp(runs / kChunksPerBatch, 1u, kMostChunkRuns)),
        chunks_((runs + chunk_runs_ - 1) / chunk_runs_),
        window_(kChunksAhead * jobs),
        slots_(window_) {}

  std::uint32_t chunk_count() const { return chunks_; }
  std::uint32_t first_run(std::uint32_t chunk) const { return chunk * chunk_runs_; }
  std::uint32_t run_count(std::uint32_t chunk) const { return std::min(chunk_runs_, runs_ - first_run(chunk)); }

  // The next chunk to run, or nothing when all are handed out or the
  // batch stops.
  std::optional<std::uint32_t> take(const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stop || next_ >= chunks_) return std::nullopt;
      if (next_ < merged_ + window_) {
        // The last chunk handed out: the workers still waiting may end.
        if (next_ + 1 == chunks_) space_.notify_all();
        return next_++;
      }
      space_.wait_for(lock, kPollInterval);
    }
  }

  void put(std::uint32_t chunk, ChunkResult result) {
    {
      std::lock_guard lock(mutex_);
      slots_[chunk % window_].result = std::move(result);
    }
    ready_.notify_all();
  }

  // The result of the next chunk in order; nothing when the batch
  // stopped before that chunk was handed out. Waits at most one poll.
  enum class Wait { Ready, Pending, Never };
  Wait next_in_order(const std::atomic<bool>& stop, std::optional<ChunkResult>& out) {
    std::unique_lock lock(mutex_);
    Chunk& slot = slots_[merged_ % window_];
    if (!slot.result) ready_.wait_for(lock, kPollInterval);
    if (slot.result) {
      out = std::move(slot.result);
      slot.result.reset();
      ++merged_;
      lock.unlock();
      space_.notify_one();  // one slot more for one worker
      return Wait::Ready;
    }
    return stop && merged_ >= next_ ? Wait::Never : Wait::Pending;
  }

 private:
  std::uint32_t runs_, chunk_runs_, chunks_;
  std::size_t window_;
  std::vector<Chunk> slots_;
  std::mutex mutex_;
  std::condition_variable space_, ready_;
  std::uint32_t next_ = 0;    // the next chunk to hand out
  std::uint32_t merged_ = 0;  // the next chunk to merge
};

// The runs of one chunk, fewer when the batch stops.
ChunkResult run_chunk(const ChunkQueue& queue, std::uint32_t chunk, const BatchSettings& settings,
                      const ExperimentFunction& experiment, bool with_csv,
                      const std::atomic<bool>& stop) {
  ChunkResult result{BatchTally(settings.parameters), {}};
  const std::uint32_t first = queue.first_run(chunk), count = queue.run_count(chunk);
  for (std::uint32_t i = 0; i < count && !stop; ++i) {
    const ExperimentOutcome outcome =
        experiment(settings.parameters, settings.first_seed + first + i);
    result.tally.add(outcome);
    if (with_csv) result.csv += csv_row(settings.parameters.choice, outcome);
  }
  return result;
}

void worker(ChunkQueue& queue, const BatchSettings& settings, const ExperimentFunction& experiment,
            bool with_csv, const std::atomic<bool>& stop) {
  while (const std::optional<std::uint32_t> chunk = queue.take(stop)) {
    queue.put(*chunk, run_chunk(queue, *chunk, settings, experiment, with_csv, stop));
  }
}

class Progress {
 public:
  Progress(const BatchSettings& settings, const BatchTexts& texts, std::ostream& err)
      : enabled_(settings.show_progress), runs_(settings.runs), texts_(texts), err_(err), start_(Clock::now()) {}

  void update(long long done, bool last) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (!last && now - shown_ < kProgressInterval) return;
    shown_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const double left = rate > 0 ? static_cast<double>(runs_ - done) / rate : 0;
    const std::string line = fill_in(texts_.progress, {std::to_string(done), std::to_string(runs_),
                                                       number_text("%.0f", rate), number_text("%.0f", left)});
    // Blanks over the end of a longer line before.
    err_ << '\r' << cp437_string_to_utf8(line) << "   " << (last ? "\n" : "") << std::flush;
  }

 private:
  bool enabled_;
  long long runs_;
  const BatchTexts& texts_;
  std::ostream& err_;
  Clock::time_point start_, shown_{};
};

// Code page 437 lines as UTF-8, the line ends kept.
std::string utf8_lines(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    out += cp437_string_to_utf8(text.substr(at, end - at));
    if (end < text.size()) out += '\n';
    at = end + 1;
  }
  return out;
}

// A chart as a BMP file when its name ends in ".bmp", else as PNG (the
// browser build has no PNG encoder: its batch mode refuses other names).
bool write_chart(OutputFile& file, const std::string& path, const BatchTally& tally, const BatchTexts& texts) {
  Screen screen;
  draw_batch_chart(screen, tally, texts);
  const std::array<Rgb, 16>& palette = Screen::palette();
  if (is_bmp_name(path)) {
    const std::vector<std::uint8_t> bmp =
        indexed_bmp(Screen::kWidth, Screen::kHeight,
                    {screen.pixels(), static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight}, palette);
    file.write({reinterpret_cast<const char*>(bmp.data()), bmp.size()});
    return !bmp.empty() && file.commit();
  }
#if SPREDIX_HAVE_PNG
  if (!file.close_temporary()) return false;
  return write_png(file.temporary_path(), Screen::kWidth, Screen::kHeight, screen.pixels(), palette.data(),
                   static_cast<int>(palette.size())) &&
         file.commit();
#else
  return false;
#endif
}

#if SPREDIX_HAVE_THREADS
constexpr bool kHaveThreads = true;
#else
constexpr bool kHaveThreads = false;
#endif

}  // namespace

bool is_bmp_name(std::string_view path) {
  constexpr std::string_view kSuffix = ".bmp";
  if (path.size() < kSuffix.size()) return false;
  const std::string_view end = path.substr(path.size() - kSuffix.size());
  return std::equal(end.begin(), end.end(), kSuffix.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

int run_batch(const BatchSettings& settings, const ExperimentFunction& experiment, const Texts& texts,
              const BatchStreams& streams, const std::atomic<bool>& stop) {
  const auto fail = [&](const std::string& option, const std::string& path) {
    streams.err << streams.program << ": " << option << ": cannot write \"" << path << "\"\n";
    return exit_code::kUsage;
  };
  OutputFile csv, plot;
  if (!settings.csv_path.empty() && !csv.open(settings.csv_path)) return fail("--csv", settings.csv_path);
  if (!settings.plot_path.empty() && !plot.open(settings.plot_path)) return fail("--plot", settings.plot_path);
  const int choice = settings.parameters.choice;
  if (csv.is_open()) csv.write(csv_header(choice));

  const Clock::time_point start = Clock::now();
  // One job runs in this thread, between the sums; so does every batch
  // in a build without threads (the browser's).
  const unsigned jobs = kHaveThreads ? std::clamp(std::min(settings.jobs, settings.runs), 1u, 1024u) : 1u;
  const bool inline_runs = jobs == 1;
  ChunkQueue queue(settings.runs, jobs);
  const bool with_csv = csv.is_open();
  std::vector<std::thread> threads;
  if (!inline_runs) {
    for (unsigned j = 0; j < jobs; ++j) {
      threads.emplace_back(worker, std::ref(queue), std::cref(settings), std::cref(experiment),
                           with_csv, std::cref(stop));
    }
  }

  BatchTally tally(settings.parameters);
  Progress progress(settings, texts.batch, streams.err);
  std::optional<ChunkResult> result;
  bool cut_short = false;
  for (std::uint32_t chunk = 0; chunk < queue.chunk_count() && !cut_short;) {
    if (inline_runs) {
      if (const std::optional<std::uint32_t> next = queue.take(stop)) {
        queue.put(*next, run_chunk(queue, *next, settings, experiment, with_csv, stop));
      }
    }
    const ChunkQueue::Wait wait = queue.next_in_order(stop, result);
    if (wait == ChunkQueue::Wait::Never) break;
    if (wait == ChunkQueue::Wait::Pending) {
      progress.update(tally.runs, false);
      continue;
    }
    tally.merge(result->tally);
    if (with_csv) csv.write(result->csv);
    // A chunk cut short by the stop ends the runs in order.
    cut_short = result->tally.runs < queue.run_count(chunk);
    ++chunk;
    progress.update(tally.runs, false);
  }
  for (std::thread& thread : threads) thread.join();
  progress.update(tally.runs, true);

  const bool interrupted = tally.runs < settings.runs;
  const BatchFacts facts{.runs_asked = settings.runs,
                         .first_seed = settings.first_seed,
                         .interrupted = interrupted,
                         .seconds = std::chrono::duration<double>(Clock::now() - start).count(),
                         .threads = jobs};
  if (csv.is_open() && !csv.commit()) return fail("--csv", settings.csv_path);
  if (plot.is_open() && !write_chart(plot, settings.plot_path, tally, texts.batch)) return fail("--plot", settings.plot_path);
  streams.out << utf8_lines(batch_summary(tally, facts, texts.batch)) << std::flush;
  return 0;
}

}  // namespace spredix
