// SPDX-License-Identifier: MIT
// The three programs, started as the batch starts: a run checked again
// from its seed, and a class's summary, charts and CSV header from the
// sums of its runs. Each program links its own language and build variant
// of the same functions, so they run as processes of their own.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "class_server/experiment.h"

namespace spredix::class_server {

struct ProgramRun {
  std::string csv_header;  // with the columns across scales
  std::string csv_row;     // the run's row (CRLF cut off)
  std::string sums;        // the run's exact sums, as --sums writes them
  std::string error;       // empty when the program ran
};

struct Summary {
  std::string text;     // the summary (UTF-8)
  std::string picture;  // the chart asked for, PNG
  std::string error;
};

enum class Picture { None, Chart, ScalesChart };

class Programs {
 public:
  // `folder` holds the programs, `checkers` their checkers of runs
  // (spredix_*_check; a program without one is started for each run);
  // `scratch` is a folder of this process's.
  Programs(std::filesystem::path folder, std::filesystem::path checkers,
           std::filesystem::path scratch);

  // Whether the program is there to be started.
  std::string missing() const;

  // Run 0 of a batch with this first seed, counting the figures across
  // scales. Safe from any thread.
  ProgramRun run(const Experiment& experiment, std::uint32_t seed);

  // The batch's CSV header for the experiment, with the columns across
  // scales; empty when the program fails. Safe from any thread.
  std::string header_of(const Experiment& experiment);

  // The batch's summary over the sums (one run's after another, in the
  // class's order): with the tables across scales or not, and a chart.
  Summary summarise(const Experiment& experiment, long long runs, std::uint32_t first_seed,
                    const std::string& sums, bool scales_tables, Picture picture);

 private:
  std::filesystem::path folder_, checkers_, scratch_;
  std::atomic<unsigned long long> next_job_{0};
  std::mutex headers_mutex_;
  std::map<std::string, std::string> headers_;  // per program and choice
  std::filesystem::path job_folder();
};

}  // namespace spredix::class_server
