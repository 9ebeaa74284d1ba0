// SPDX-License-Identifier: MIT
// The class server's checker of runs for one program: built once per
// program (its language and build variant), started once per worker
// thread, it computes run after run as --runs 1 --seed S --scales does.
// A request per line on stdin:
//   CHOICE NX NY DENSITY DISTANCE SEED
// an answer on stdout: the batch's CSV header and the run's row (both
// ended by CRLF), then the length of the run's sums and the sums, as
// --sums writes them.
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "app/batch/batch_csv.h"
#include "app/batch/batch_statistics.h"
#include "formats/line_input.h"
#include "steps/experiment_run.h"

int main() {
  using namespace spredix;
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream request(line);
    ExperimentParameters p;
    std::string density;
    int distance = 0;
    std::uint32_t seed = 0;
    request >> p.choice >> p.nx >> p.ny >> density >> distance >> seed;
    if (!request) return 2;
    // Each choice takes its own answer; the other keeps its default, as
    // the batch's options leave it.
    if (p.choice == 1) p.density = parse_real_answer(density).value;
    if (p.choice == 2) p.min_distance = distance;
    p.scales = true;
    const ExperimentOutcome outcome = run_experiment(p, seed);
    BatchTally tally(p);
    tally.add(outcome);
    const std::string sums = serialise(tally);
    std::cout << csv_header(p, true) << csv_row(p, true, outcome) << sums.size() << "\n"
              << sums << std::flush;
  }
  return 0;
}
