// SPDX-License-Identifier: MIT
#include "app/batch/batch_main.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <new>
#include <ostream>
#include <thread>
#include <utility>

#include "app/batch/batch_run.h"
#include "app/batch/batch_statistics.h"
#include "app/batch/cores.h"
#include "app/batch/sums_format.h"
#include "app/file_messages.h"
#include "formats/errors.h"
#include "platform/common/entropy_seed.h"
#include "platform/files/input_file.h"
#include "platform/files/stop_request.h"
#include "platform/common/time_of_day.h"
#include "services/random_source.h"
#include "texts/texts.h"

namespace spredix {

namespace {

// A block's sums take a few kilobytes, those across scales of choice 2 up
// to some tens; a batch has some hundreds of blocks.
constexpr std::size_t kMostSumsBytes = std::size_t{64} << 20;

// Set by a stop signal; reset between the page's blocks.
std::atomic<bool> stop_requested{false};

BatchSettings settings_of(const Options& o) {
  BatchSettings s;
  s.parameters.choice = o.choice.value_or(1);
  s.parameters.nx = o.nx.value_or(s.parameters.nx);
  s.parameters.ny = o.ny.value_or(s.parameters.ny);
  s.parameters.density = o.density.value_or(s.parameters.density);
  s.parameters.min_distance = o.distance.value_or(s.parameters.min_distance);
  s.runs = o.runs.value_or(1);
  // Batches started together each take runs of their own; the clock's
  // seed, in hundredths of a second, is only the fallback.
  s.first_seed = o.seed ? *o.seed : entropy_seed().value_or(clock_seed(local_time_of_day()));
  s.jobs = o.jobs.value_or(usable_core_count());
  s.csv_path = o.csv;
  s.own_seeds = o.own_seeds;
  s.plot_path = o.plot;
  s.scales_tables = o.scales;
  s.scales_plot_path = o.plot_scales;
  s.show_progress = ::isatty(STDERR_FILENO) == 1;
  s.sums_path = o.sums;
  return s;
}

std::string_view fault_reason(const SumsFaultTexts& t, SumsFault fault) {
  switch (fault) {
    case SumsFault::None:
    case SumsFault::Expected: return t.expected;
    case SumsFault::Fields: return t.fields;
    case SumsFault::Number: return t.number;
    case SumsFault::Count: return t.count;
    case SumsFault::Sums: return t.sums;
    case SumsFault::Unclosed: return t.unclosed;
    case SumsFault::Closing: return t.closing;
    case SumsFault::Seeds: return t.seeds;
    case SumsFault::Parameters: return t.parameters;
    case SumsFault::FirstSeed: return t.first_seed;
    case SumsFault::TooManyRuns: return t.too_many_runs;
    case SumsFault::Overflow: return t.overflow;
  }
  return t.expected;
}

// The whole batch from the sums of its blocks (--from-sums): they must be
// its blocks, in seed order from its first seed, and cover no more runs
// than asked.
int summarise_from_sums(const Options& options, const BatchSettings& settings, const char* program,
                        const BatchStreams& streams) {
  std::string text;
  if (const std::optional<FileError> error =
          read_whole_file(options.from_sums, kMostSumsBytes, text)) {
    report_file_error(streams.err, program, "--from-sums", *error);
    return exit_code::kUsage;
  }
  const SumsReading reading = read_sums(
      text,
      SumsBatch{run_parameters(settings), settings.first_seed, settings.runs, settings.own_seeds});
  if (!reading.tally) {
    const SumsFaultTexts& t = texts().sums_faults;
    const std::string reason = fill_in(fault_reason(t, reading.fault), {std::string(reading.word)});
    streams.err << program << ": "
                << fill_in(t.line, {"--from-sums", escaped_name(options.from_sums),
                                    std::to_string(reading.line), reason})
                << "\n";
    return exit_code::kUsage;
  }
  constexpr double kMillisecond = 1e-3;
  return summarise_batch(settings, *reading.tally, options.wall_ms.value_or(0) * kMillisecond,
                         texts(), streams);
}

int run_batch_unguarded(const Options& options, const char* program, std::ostream& out,
                        std::ostream& err, const BetweenRuns& between_runs) {
#if !SPREDIX_HAVE_PNG
  for (const auto& [option, path] :
       {std::pair{"--plot", options.plot}, std::pair{"--plot-scales", options.plot_scales}}) {
    if (!path.empty() && !is_bmp_name(path)) {
      err << program << ": "
          << fill_in(texts().command_line.errors.bmp_only, {option, quoted_name(path)}) << "\n";
      return exit_code::kUsage;
    }
  }
#endif
  catch_stop_signals(&stop_requested);
  const BatchSettings settings = settings_of(options);
  const BatchStreams streams{out, err, program, STDOUT_FILENO, STDERR_FILENO};
  if (!options.from_sums.empty()) return summarise_from_sums(options, settings, program, streams);
  if (!between_runs) return run_batch(settings, run_experiment, texts(), streams, stop_requested);
  // The batch's one thread in the browser build: the runs start in order.
  // The page's worker runs one block of runs after another in this
  // process, and a stop ends only the block it came in.
  stop_requested.store(false);
  std::uint32_t done = 0;
  const ExperimentFunction observed = [&](const ExperimentParameters& parameters,
                                          std::uint32_t seed) {
    ExperimentOutcome outcome = run_experiment(parameters, seed);
    if (between_runs(++done, settings.runs)) stop_requested.store(true);
    return outcome;
  };
  return run_batch(settings, observed, texts(), streams, stop_requested);
}

}  // namespace

int run_batch_mode(const Options& options, const char* program, std::ostream& out,
                   std::ostream& err, const BetweenRuns& between_runs) {
  try {
    return run_batch_unguarded(options, program, out, err, between_runs);
  } catch (const std::bad_alloc&) {
    // The files not yet whole were removed on the way here.
    err << program << ": " << error_text(ErrorKind::OutOfMemory) << "\n";
    return exit_code::kOutOfMemory;
  }
}

}  // namespace spredix
