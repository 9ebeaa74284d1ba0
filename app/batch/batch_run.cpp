// SPDX-License-Identifier: MIT
#include "app/batch/batch_run.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>
#include <vector>

#include "app/batch/batch_chart.h"
#include "app/batch/batch_csv.h"
#include "app/batch/batch_report.h"
#include "app/batch/batch_statistics.h"
#include "app/batch/sums_format.h"
#include "app/batch/scales_chart.h"
#include "app/batch/scales_report.h"
#include "app/file_messages.h"
#include "formats/errors.h"
#if SPREDIX_HAVE_PNG
#include "app/png.h"
#endif
#include "formats/bmp.h"
#include "formats/cp437.h"
#include "formats/errors.h"
#include "platform/files/output_file.h"
#include "platform/files/stop_request.h"

namespace spredix {

namespace {

using Clock = std::chrono::steady_clock;

// Runs are handed out in chunks of consecutive runs, big enough that
// handing them out costs little beside the runs, small enough that every
// thread gets many; the workers run at most kChunksAhead chunks per thread
// ahead of the one being merged, so memory stays flat. Each thread's first
// chunk is one run, and each round of chunks doubles, so that the first
// runs are summed (and shown) as soon as they end, however long a run
// takes. Each worker sums its chunk's runs (and writes their CSV rows);
// the chunks' sums are merged in run order, and being exact they give the
// same figures however the runs fall into chunks, so for any number of
// threads.
constexpr std::uint32_t kMostChunkRuns = 4096;
constexpr std::uint32_t kChunksPerThread = 16;
constexpr std::size_t kChunksAhead = 3;
constexpr unsigned kMostThreads = 1024;
constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// The rate of the first runs says little of the time left.
constexpr double kEstimateAfterSeconds = 1.0;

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
      : starts_(chunk_starts(runs, jobs)),
        chunks_(static_cast<std::uint32_t>(starts_.size() - 1)),
        window_(kChunksAhead * jobs),
        slots_(window_) {}

  std::uint32_t chunk_count() const { return chunks_; }
  std::uint32_t first_run(std::uint32_t chunk) const { return starts_[chunk]; }
  std::uint32_t run_count(std::uint32_t chunk) const { return starts_[chunk + 1] - starts_[chunk]; }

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
  // The first run of each chunk, and the number of runs last.
  static std::vector<std::uint32_t> chunk_starts(std::uint32_t runs, unsigned jobs) {
    const std::uint32_t most = std::clamp(runs / (jobs * kChunksPerThread), 1u, kMostChunkRuns);
    std::vector<std::uint32_t> starts = {0};
    std::uint32_t size = 1;
    for (std::uint32_t start = 0, chunk = 1; start < runs; ++chunk) {
      start += std::min(size, runs - start);
      starts.push_back(start);
      if (chunk % jobs == 0) size = std::min(2 * size, most);
    }
    return starts;
  }

  std::vector<std::uint32_t> starts_;
  std::uint32_t chunks_;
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
    if (with_csv) result.csv += csv_row(settings.parameters, settings.scales_tables, outcome);
  }
  return result;
}

void worker(ChunkQueue& queue, const BatchSettings& settings, const ExperimentFunction& experiment,
            bool with_csv, const std::atomic<bool>& stop) {
  while (const std::optional<std::uint32_t> chunk = queue.take(stop)) {
    queue.put(*chunk, run_chunk(queue, *chunk, settings, experiment, with_csv, stop));
  }
}

// As many workers as the system lets start, up to jobs. A thread it
// refuses (a limit on processes or on memory) leaves the batch on those
// started, with a note; with none, the caller runs the runs itself.
std::vector<std::thread> start_workers(unsigned jobs, ChunkQueue& queue,
                                       const BatchSettings& settings,
                                       const ExperimentFunction& experiment, bool with_csv,
                                       const std::atomic<bool>& stop, const BatchTexts& texts,
                                       const BatchStreams& streams) {
  std::vector<std::thread> threads;
  std::string refused;
  try {
    // Room for all first: a thread started is never lost to a failed move.
    threads.reserve(jobs);
    while (threads.size() < jobs) {
      threads.emplace_back(worker, std::ref(queue), std::cref(settings), std::cref(experiment),
                           with_csv, std::cref(stop));
    }
  } catch (const std::system_error& error) {
    refused = error.code().message();
  } catch (const std::bad_alloc&) {
    refused = std::generic_category().message(ENOMEM);
  }
  if (!refused.empty()) {
    streams.err << streams.program << ": "
                << fill_in(texts.threads_refused,
                           {std::to_string(threads.size()), std::to_string(jobs), refused,
                            std::to_string(std::max<std::size_t>(threads.size(), 1))})
                << "\n";
  }
  return threads;
}

class Progress {
 public:
  Progress(const BatchSettings& settings, bool enabled, const BatchTexts& texts, std::ostream& err)
      : enabled_(enabled), runs_(settings.runs), texts_(texts), err_(err), start_(Clock::now()) {}

  // Nothing until the first runs are done; the time left once they have
  // run long enough to estimate it.
  void update(long long done, bool last) {
    if (!enabled_ || (done == 0 && !last)) return;
    const Clock::time_point now = Clock::now();
    if (!last && now - shown_ < kProgressInterval) return;
    shown_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::string line = fill_in(
        texts_.progress, {std::to_string(done), std::to_string(runs_), number_text("%.0f", rate)});
    if (!last && done > 0 && seconds >= kEstimateAfterSeconds) {
      line += fill_in(texts_.time_left,
                      {number_text("%.0f", static_cast<double>(runs_ - done) / rate)});
    }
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
std::vector<std::uint8_t> chart_bytes(const std::string& path, const Screen& screen) {
  const std::array<Rgb, 16>& palette = Screen::palette();
  if (is_bmp_name(path)) {
    return indexed_bmp(
        Screen::kWidth, Screen::kHeight,
        {screen.pixels(), static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight}, palette);
  }
#if SPREDIX_HAVE_PNG
  return indexed_png(Screen::kWidth, Screen::kHeight, screen.pixels(), palette.data(),
                     static_cast<int>(palette.size()));
#else
  return {};
#endif
}

// The chart on the screen written whole, or why not.
std::optional<FileError> write_chart(OutputFile& file, const std::string& path,
                                     const Screen& screen) {
  const std::vector<std::uint8_t> bytes = chart_bytes(path, screen);
  if (bytes.empty()) {
    // Encoding a screen fails only when no memory is left for it.
    file.discard();
    return FileError{.kind = FileError::Kind::Write, .path = path, .code = ENOMEM};
  }
  file.write({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (file.commit()) return std::nullopt;
  return file.error();
}

#if SPREDIX_HAVE_THREADS
constexpr bool kHaveThreads = true;
#else
constexpr bool kHaveThreads = false;
#endif

// The files a batch writes, opened before its first run so that a name
// that cannot be written shows before any work is done, and where its
// summary and progress line go.
class BatchFiles {
 public:
  BatchFiles(const BatchSettings& settings, const BatchStreams& streams)
      : settings_(settings), streams_(streams) {}

  // Every file asked for; false, each failure reported, when one cannot be
  // made. A CSV or chart sent to standard output keeps it for itself: the
  // summary goes to standard error then, and no progress line goes where a
  // file is written.
  bool open() {
    const auto opened = [&](OutputFile& file, const std::string& path, const char* option) {
      if (path.empty() || file.open(path)) return true;
      report_file_error(streams_.err, streams_.program, option, *file.error());
      return false;
    };
    if (!opened(csv, settings_.csv_path, "--csv") ||
        !opened(plot_, settings_.plot_path, "--plot") ||
        !opened(scales_plot_, settings_.scales_plot_path, "--plot-scales") ||
        !opened(sums_, settings_.sums_path, "--sums")) {
      return false;
    }
    summary_to_err_ = shared(streams_.out_descriptor);
    progress_shown_ = settings_.show_progress && !shared(streams_.err_descriptor);
    return true;
  }

  bool progress_shown() const { return progress_shown_; }

  // The header, but in a block's CSV: the batch's comes with its summary.
  void write_csv_header() {
    if (csv.is_open() && !sums_.is_open())
      csv.write(csv_header(settings_.parameters, settings_.scales_tables));
  }

  // The files and the summary (or a block's sums) of what was run, then
  // what failed; the exit code.
  int finish(const BatchTally& tally, const BatchFacts& facts, const Texts& texts) {
    const std::optional<FileError> csv_error =
        !csv.is_open() || csv.commit() ? std::nullopt : csv.error();
    std::optional<FileError> plot_error, scales_plot_error, sums_error;
    if (plot_.is_open()) {
      Screen screen;
      draw_batch_chart(screen, tally, texts.batch);
      plot_error = write_chart(plot_, settings_.plot_path, screen);
    }
    if (scales_plot_.is_open()) {
      Screen screen;
      draw_scales_chart(screen, tally, texts.batch);
      scales_plot_error = write_chart(scales_plot_, settings_.scales_plot_path, screen);
    }
    if (sums_.is_open()) {
      sums_.write(serialise(tally, settings_.first_seed));
      if (!sums_.commit()) sums_error = sums_.error();
    } else {
      std::string text = batch_summary(tally, facts, texts.batch);
      if (settings_.scales_tables) text += scales_tables(tally, texts.batch);
      (summary_to_err_ ? streams_.err : streams_.out) << utf8_lines(text) << std::flush;
    }
    const std::pair<const char*, const std::optional<FileError>&> errors[] = {
        {"--csv", csv_error},
        {"--plot", plot_error},
        {"--plot-scales", scales_plot_error},
        {"--sums", sums_error}};
    bool failed = false;
    for (const auto& [option, error] : errors) {
      if (error) report_file_error(streams_.err, streams_.program, option, *error);
      failed = failed || (error && !cut_by_stop(*error));
    }
    if (failed) return exit_code::kUsage;
    return facts.interrupted ? exit_code::kBreak : exit_code::kNormal;
  }

  OutputFile csv;

 private:
  bool shared(int descriptor) const {
    return descriptor >= 0 &&
           (csv.same_file_as(descriptor) || plot_.same_file_as(descriptor) ||
            scales_plot_.same_file_as(descriptor) || sums_.same_file_as(descriptor));
  }

  const BatchSettings& settings_;
  const BatchStreams& streams_;
  OutputFile plot_, scales_plot_, sums_;
  bool summary_to_err_ = false, progress_shown_ = false;
};

BatchSettings with_scales_counted(const BatchSettings& asked) {
  BatchSettings settings = asked;
  settings.parameters = run_parameters(asked);
  return settings;
}

}  // namespace

ExperimentParameters run_parameters(const BatchSettings& settings) {
  ExperimentParameters parameters = settings.parameters;
  parameters.scales = settings.scales_tables || !settings.scales_plot_path.empty();
  return parameters;
}

bool is_bmp_name(std::string_view path) {
  constexpr std::string_view kSuffix = ".bmp";
  if (path.size() < kSuffix.size()) return false;
  const std::string_view end = path.substr(path.size() - kSuffix.size());
  return std::equal(end.begin(), end.end(), kSuffix.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

int run_batch(const BatchSettings& asked, const ExperimentFunction& experiment, const Texts& texts,
              const BatchStreams& streams, std::atomic<bool>& stop) {
  const BatchSettings settings = with_scales_counted(asked);
  BatchFiles files(settings, streams);
  if (!files.open()) return stop_signalled() ? exit_code::kBreak : exit_code::kUsage;
  OutputFile& csv = files.csv;
  files.write_csv_header();

  const Clock::time_point start = Clock::now();
  // One job runs in this thread, between the sums; so does every batch
  // in a build without threads (the browser's), and one whose workers the
  // system would not start.
  const unsigned jobs =
      kHaveThreads ? std::clamp(std::min(settings.jobs, settings.runs), 1u, kMostThreads) : 1u;
  const bool inline_runs = jobs == 1;
  ChunkQueue queue(settings.runs, jobs);
  const bool with_csv = csv.is_open();
  std::vector<std::thread> threads =
      inline_runs
          ? std::vector<std::thread>{}
          : start_workers(jobs, queue, settings, experiment, with_csv, stop, texts.batch, streams);
  const bool runs_here = threads.empty();

  BatchTally tally(settings.parameters);
  Progress progress(settings, files.progress_shown(), texts.batch, streams.err);
  std::optional<ChunkResult> result;
  bool cut_short = false;
  for (std::uint32_t chunk = 0; chunk < queue.chunk_count() && !cut_short;) {
    if (runs_here) {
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
    // A CSV that cannot be written stops the batch: running on would
    // only cost time. A chunk cut short by a stop ends the runs in order.
    csv.flush();  // rows as they come, to a pipe say
    if (csv.failed()) stop = true;
    cut_short = result->tally.runs < queue.run_count(chunk) || csv.failed();
    ++chunk;
    progress.update(tally.runs, false);
  }
  for (std::thread& thread : threads) thread.join();
  progress.update(tally.runs, true);

  const BatchFacts facts{.runs_asked = settings.runs,
                         .first_seed = settings.first_seed,
                         .interrupted = tally.runs < settings.runs,
                         .seconds = std::chrono::duration<double>(Clock::now() - start).count(),
                         .threads = runs_here ? 1u : static_cast<unsigned>(threads.size())};
  return files.finish(tally, facts, texts);
}

int summarise_batch(const BatchSettings& asked, const BatchTally& tally, double seconds,
                    const Texts& texts, const BatchStreams& streams) {
  const BatchSettings settings = with_scales_counted(asked);
  BatchFiles files(settings, streams);
  if (!files.open()) return exit_code::kUsage;
  files.write_csv_header();
  const BatchFacts facts{.runs_asked = settings.runs,
                         .first_seed = settings.first_seed,
                         .own_seeds = settings.own_seeds,
                         .interrupted = tally.runs < settings.runs,
                         .seconds = seconds,
                         .threads = std::clamp(settings.jobs, 1u, kMostThreads)};
  return files.finish(tally, facts, texts);
}

}  // namespace spredix
