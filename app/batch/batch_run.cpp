// SPDX-License-Identifier: MIT
#include "app/batch/batch_run.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <system_error>
#include <vector>

#include "app/batch/batch_chart.h"
#include "app/batch/batch_csv.h"
#include "app/batch/batch_report.h"
#include "app/batch/batch_statistics.h"
#include "app/batch/cores.h"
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
// ahead of the one being merged, so memory stays flat (kSmallChunksAhead
// when a chunk's result is its sums alone, a few kilobytes: a thread that
// other work holds back then stops the others only much later). Each
// thread's first chunk is one run, and each round of chunks doubles, so
// that the first runs are summed (and shown) as soon as they end, however
// long a run takes; the last chunks shrink with the runs left, so that the
// threads end together. Each worker sums its chunk's runs (and writes
// their CSV rows); the chunks' sums are merged in run order, and being
// exact they give the same figures however the runs fall into chunks, so
// for any number of threads.
constexpr std::uint32_t kMostChunkRuns = 4096;
constexpr std::uint32_t kChunksPerThread = 16;
// Near the end a chunk takes at most this share of the runs left per
// thread, and at least this share of the largest chunk.
constexpr std::uint32_t kTailChunksPerThread = 4;
constexpr std::uint32_t kSmallestTailShare = 64;
constexpr std::size_t kChunksAhead = 3;
constexpr std::size_t kSmallChunksAhead = 32;
constexpr unsigned kMostThreads = 1024;
constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// The rate of the first runs says little of the time left.
constexpr double kEstimateAfterSeconds = 1.0;
// Apart from its neighbours' in the cache, so that a thread filling one
// chunk's slot does not slow the threads filling the next ones.
constexpr std::size_t kCacheLine = 64;

// The runs of one chunk: their sums and CSV rows, fewer runs than the
// chunk's when the batch stopped.
struct ChunkResult {
  BatchTally tally;
  std::string csv;
};

// The chunks between the one being merged and the last one handed out.
// The workers take chunks and put their results without a lock; the
// calling thread runs chunks too and merges the results in order between
// them, and a thread waits (on the lock) only when it has nothing to do.
class ChunkQueue {
 public:
  ChunkQueue(std::uint32_t runs, unsigned jobs, bool small_results)
      : starts_(chunk_starts(runs, jobs)),
        chunks_(static_cast<std::uint32_t>(starts_.size() - 1)),
        window_(
            static_cast<std::uint32_t>((small_results ? kSmallChunksAhead : kChunksAhead) * jobs)),
        slots_(window_) {}

  std::uint32_t chunk_count() const { return chunks_; }
  std::uint32_t first_run(std::uint32_t chunk) const { return starts_[chunk]; }
  std::uint32_t run_count(std::uint32_t chunk) const { return starts_[chunk + 1] - starts_[chunk]; }

  // A worker's next chunk, waiting while the merge is too far behind;
  // nothing when all are handed out or the batch stops.
  std::optional<std::uint32_t> take(const std::atomic<bool>& stop) {
    for (;;) {
      if (stop) return std::nullopt;
      std::uint32_t chunk = next_.load();
      if (chunk >= chunks_) return std::nullopt;
      if (!within_window(chunk)) {
        wait_for_space(chunk, stop);
      } else if (next_.compare_exchange_weak(chunk, chunk + 1)) {
        return chunk;
      }
    }
  }

  // The merging thread's next chunk, without waiting: nothing when all are
  // handed out, the batch stops or the merge must catch up first.
  std::optional<std::uint32_t> try_take(const std::atomic<bool>& stop) {
    std::uint32_t chunk = next_.load();
    while (!stop && chunk < chunks_ && within_window(chunk)) {
      if (next_.compare_exchange_weak(chunk, chunk + 1)) return chunk;
    }
    return std::nullopt;
  }

  void put(std::uint32_t chunk, ChunkResult result) {
    Slot& slot = slots_[chunk % window_];
    slot.result = std::move(result);
    slot.full.store(true);
    if (merger_waiting_.load()) {
      const std::lock_guard lock(mutex_);
      ready_.notify_one();
    }
  }

  // The result of chunk `merged_`, the next in order, when it is there;
  // with `wait`, waiting at most one poll for it.
  ChunkResult* next_result(bool wait) {
    Slot& slot = slots_[merged_ % window_];
    if (!slot.full.load() && wait) {
      std::unique_lock lock(mutex_);
      merger_waiting_.store(true);
      if (!slot.full.load()) ready_.wait_for(lock, kPollInterval);
      merger_waiting_.store(false);
    }
    return slot.full.load() ? &slot.result : nullptr;
  }

  // The next result merged: its slot is free for a later chunk (whose
  // result replaces this one).
  void release() {
    slots_[merged_ % window_].full.store(false);
    merged_.store(merged_.load() + 1);
    if (workers_waiting_.load() > 0) {
      const std::lock_guard lock(mutex_);
      space_.notify_all();
    }
  }

  // Whether the next chunk in order was handed out, so that its result
  // will come.
  bool next_handed_out() const { return next_.load() > merged_.load(); }

 private:
  struct alignas(kCacheLine) Slot {
    std::atomic<bool> full{false};
    ChunkResult result{BatchTally(ExperimentParameters{}), {}};
  };

  bool within_window(std::uint32_t chunk) const { return chunk < merged_.load() + window_; }

  void wait_for_space(std::uint32_t chunk, const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex_);
    workers_waiting_.fetch_add(1);
    if (!stop && !within_window(chunk) && next_.load() == chunk)
      space_.wait_for(lock, kPollInterval);
    workers_waiting_.fetch_sub(1);
  }

  // The first run of each chunk, and the number of runs last.
  static std::vector<std::uint32_t> chunk_starts(std::uint32_t runs, unsigned jobs) {
    const std::uint32_t most = std::clamp(runs / (jobs * kChunksPerThread), 1u, kMostChunkRuns);
    const std::uint32_t least_tail = std::max(most / kSmallestTailShare, 1u);
    std::vector<std::uint32_t> starts = {0};
    std::uint32_t size = 1;
    for (std::uint32_t start = 0, chunk = 1; start < runs; ++chunk) {
      const std::uint32_t left = runs - start;
      const std::uint32_t tail = std::max(left / (jobs * kTailChunksPerThread), least_tail);
      start += std::min({size, tail, left});
      starts.push_back(start);
      if (chunk % jobs == 0) size = std::min(2 * size, most);
    }
    return starts;
  }

  std::vector<std::uint32_t> starts_;
  std::uint32_t chunks_;
  std::uint32_t window_;
  std::vector<Slot> slots_;
  alignas(kCacheLine) std::atomic<std::uint32_t> next_{0};    // the next chunk to hand out
  alignas(kCacheLine) std::atomic<std::uint32_t> merged_{0};  // the next chunk to merge
  std::atomic<unsigned> workers_waiting_{0};
  std::atomic<bool> merger_waiting_{false};
  std::mutex mutex_;
  std::condition_variable space_, ready_;
};

// The workers of a batch and what they share. They start one another:
// every thread, the calling one first, starts the next thread not yet
// started until none is left, so that the threads started help to start
// the others (starting n threads takes some log2 n starts one after the
// other, not n, and the first ones, which can start soonest, start the
// most). The calling thread joins them all when the crew ends.
class Crew {
 public:
  Crew(unsigned jobs, ChunkQueue& queue, const BatchSettings& settings,
       const ExperimentFunction& experiment, bool with_csv, const std::atomic<bool>& stop)
      : jobs_(jobs),
        queue_(queue),
        settings_(settings),
        experiment_(experiment),
        with_csv_(with_csv),
        stop_(stop),
        workers_(jobs) {}
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  ~Crew() {
    await_starts();
    for (const Worker& worker : workers_) {
      if (worker.started) ::pthread_join(worker.thread, nullptr);
    }
  }

  // The calling thread's workers, which start the others.
  void start() {
    {
      const std::lock_guard lock(mutex_);
      ++starting_;
    }
    start_others();
  }

  // The threads that run the batch, the calling thread among them, once
  // every start is over.
  unsigned running() {
    await_starts();
    return running_;
  }
  // Why the system refused a thread (a limit on processes or on memory),
  // once every start is over; empty when it refused none. The batch runs
  // on the threads started.
  std::string refused() {
    await_starts();
    const std::lock_guard lock(mutex_);
    return refused_;
  }

  // The runs of one chunk, fewer when the batch stops.
  ChunkResult run_chunk(std::uint32_t chunk) const {
    ChunkResult result{BatchTally(settings_.parameters), {}};
    const std::uint32_t first = queue_.first_run(chunk), count = queue_.run_count(chunk);
    for (std::uint32_t i = 0; i < count && !stop_; ++i) {
      const ExperimentOutcome outcome =
          experiment_(settings_.parameters, settings_.first_seed + first + i);
      result.tally.add(outcome);
      if (with_csv_) result.csv += csv_row(settings_.parameters, settings_.scales_tables, outcome);
    }
    return result;
  }

 private:
  void start_others() {
    for (unsigned child = next_start_++; child < jobs_ && !refusing_; child = next_start_++) {
      {
        const std::lock_guard lock(mutex_);
        ++starting_;  // the child's own starts
      }
      Worker& worker = workers_[child];
      worker = {.crew = this};
      if (const int error = placement_.start(worker.thread, &Crew::run, &worker, child)) {
        refuse(std::generic_category().message(error));
        break;
      }
      worker.started = true;
      ++running_;
    }
    end_start();
  }

  struct Worker {
    Crew* crew = nullptr;
    pthread_t thread{};
    bool started = false;
  };

  static void* run(void* worker) {
    const Worker& w = *static_cast<const Worker*>(worker);
    w.crew->work();
    return nullptr;
  }

  void work() {
    placement_.release();
    start_others();
    while (const std::optional<std::uint32_t> chunk = queue_.take(stop_)) {
      queue_.put(*chunk, run_chunk(*chunk));
    }
  }

  void refuse(std::string reason) {
    refusing_ = true;
    {
      const std::lock_guard lock(mutex_);
      if (refused_.empty()) refused_ = std::move(reason);
    }
    end_start();  // the child that did not start
  }

  void end_start() {
    const std::lock_guard lock(mutex_);
    if (--starting_ == 0) started_.notify_all();
  }

  void await_starts() {
    std::unique_lock lock(mutex_);
    started_.wait(lock, [&] { return starting_ == 0; });
  }

  unsigned jobs_;
  ChunkQueue& queue_;
  const BatchSettings& settings_;
  const ExperimentFunction& experiment_;
  bool with_csv_;
  const std::atomic<bool>& stop_;
  const CorePlacement placement_;
  std::vector<Worker> workers_;          // thread i at i, none at 0
  std::atomic<unsigned> next_start_{1};  // the next thread to start
  std::atomic<bool> refusing_{false};    // the system refused one: no more are tried
  std::atomic<unsigned> running_{1};     // the calling thread too
  std::mutex mutex_;
  std::condition_variable started_;
  unsigned starting_ = 0;  // the threads whose starts are not over
  std::string refused_;
};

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
  // This thread runs chunks too, between the merges: a batch of one job,
  // every batch in a build without threads (the browser's) and one whose
  // workers the system would not start run in it alone.
  const unsigned jobs =
      kHaveThreads ? std::clamp(std::min(settings.jobs, settings.runs), 1u, kMostThreads) : 1u;
  const bool with_csv = csv.is_open();
  ChunkQueue queue(settings.runs, jobs, !with_csv && !settings.parameters.scales);
  Crew crew(jobs, queue, settings, experiment, with_csv, stop);
  crew.start();

  BatchTally tally(settings.parameters);
  Progress progress(settings, files.progress_shown(), texts.batch, streams.err);
  bool cut_short = false;
  for (std::uint32_t chunk = 0; chunk < queue.chunk_count() && !cut_short;) {
    const std::optional<std::uint32_t> mine = queue.try_take(stop);
    if (mine) queue.put(*mine, crew.run_chunk(*mine));
    // Nothing of its own to run: the next result in order is awaited, or
    // never comes when the stop came before it was handed out.
    const bool idle = !mine && queue.next_handed_out();
    if (!mine && !idle && stop) break;
    ChunkResult* result = queue.next_result(idle);
    for (; result && !cut_short; result = queue.next_result(false)) {
      tally.merge(result->tally);
      if (with_csv) csv.write(result->csv);
      // A CSV that cannot be written stops the batch: running on would
      // only cost time. A chunk cut short by a stop ends the runs in order.
      csv.flush();  // rows as they come, to a pipe say
      if (csv.failed()) stop = true;
      cut_short = result->tally.runs < queue.run_count(chunk) || csv.failed();
      queue.release();
      ++chunk;
      if (chunk == queue.chunk_count()) break;
    }
    progress.update(tally.runs, false);
  }
  progress.update(tally.runs, true);
  if (const std::string refused = crew.refused(); !refused.empty()) {
    const std::string running = std::to_string(crew.running());
    streams.err << streams.program << ": "
                << fill_in(texts.batch.threads_refused,
                           {running, std::to_string(jobs), refused, running})
                << "\n";
  }

  const BatchFacts facts{.runs_asked = settings.runs,
                         .first_seed = settings.first_seed,
                         .interrupted = tally.runs < settings.runs,
                         .seconds = std::chrono::duration<double>(Clock::now() - start).count(),
                         .threads = crew.running()};
  // The workers end while the summary is written.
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
