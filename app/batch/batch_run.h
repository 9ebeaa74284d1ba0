// SPDX-License-Identifier: MIT
// The batch mode: many runs of one experiment spread over threads, summed
// in run order, so that the output is the same for any number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "steps/experiment_run.h"
#include "texts/texts.h"

namespace spredix {

struct BatchTally;

using ExperimentFunction =
    std::function<ExperimentOutcome(const ExperimentParameters&, std::uint32_t)>;

struct BatchSettings {
  ExperimentParameters parameters;
  std::uint32_t runs = 1;
  std::uint32_t first_seed = 0;  // run k: first_seed + k (mod 2^32)
  unsigned jobs = 1;
  std::string csv_path, plot_path;  // empty: none
  // The tables across scales in the summary and their columns in the CSV,
  // and their chart (either has the runs count them: parameters.scales).
  bool scales_tables = false;
  std::string scales_plot_path;
  bool show_progress = false;  // on err, rewritten in place
  // A block of a batch split over processes: its running sums go to this
  // file in place of the summary, and its CSV has no header.
  std::string sums_path;
  // The blocks read from sums are runs at seeds of their own (a class's),
  // not consecutive seeds from first_seed, which is then the lowest.
  bool own_seeds = false;
};

struct BatchStreams {
  std::ostream& out;    // the summary
  std::ostream& err;    // progress and errors
  std::string program;  // in front of an error line
  // The descriptors behind out and err (-1: none): a CSV or chart written
  // to one of them takes it for itself.
  int out_descriptor = -1, err_descriptor = -1;
};

// The parameters the runs take: they count the occupations across scales
// for the tables or for their chart.
ExperimentParameters run_parameters(const BatchSettings& settings);

// Whether a chart file name asks for a BMP file (".bmp", any case) rather
// than PNG.
bool is_bmp_name(std::string_view path);

// Runs the batch; `stop` (set by a signal, or here when the CSV cannot be
// written) ends it after the runs under way, the summary covering the runs
// done. Returns the exit code: 0; 2 when the CSV file or the chart cannot
// be written (before the first run when the file cannot be made; after the
// summary and the other file otherwise); else the Break code 4 when the
// stop left runs undone.
int run_batch(const BatchSettings& settings, const ExperimentFunction& experiment,
              const Texts& texts, const BatchStreams& streams, std::atomic<bool>& stop);

// The end of a batch whose blocks were run apart (with sums_path): from
// their sums merged in run order, the summary, the charts and the CSV's
// header, as run_batch gives them for all the runs; `seconds` is the
// batch's wall time. The exit code as run_batch's.
int summarise_batch(const BatchSettings& settings, const BatchTally& tally, double seconds,
                    const Texts& texts, const BatchStreams& streams);

}  // namespace spredix
