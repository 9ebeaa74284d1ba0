// SPDX-License-Identifier: MIT
#include "class_server/programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

// Runs the spredix programs as child processes, to check single runs and to turn summed runs into
// a summary. Programs::run first asks a checker process that stays up between requests; if that is
// absent or gives no full answer, it starts the program itself and takes the CSV header from
// header_of. Each started program gets a numbered folder under scratch_ that lasts for that one
// job. Calls may come from several threads: checkers are held per thread, the header cache has a
// mutex, and job numbers come from an atomic step.
extern char** environ;

namespace spredix::class_server {

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The flush comes before the result is read, so a full disk shows up here; left to the destructor,
// the failure would go unnoticed.
bool write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out.flush());
}

// Starts the program with its output and errors in files; its exit code,
// or -1 when it could not start or ended on a signal.
int run_to_files(const fs::path& program, const std::vector<std::string>& arguments,
                 const fs::path& out, const fs::path& err) {
  std::vector<std::string> all = {program.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers go into the strings of all, which must not change or go away before posix_spawn
  // returns.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // With files in place of pipes the child can't stall on output that nobody reads, so the caller
  // can simply wait for it to end.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The server's sockets and pipes stay the server's.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, and 0 for success.
  if (started != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal can interrupt the wait while the child still runs, so EINTR means wait again.
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A job's files go in a folder of their own, removed when it ends.
struct JobFolder {
  // The destructor removes this folder, so a JobFolder must not be copied: the first copy to go
  // would delete the files under the other.
  fs::path path;
  ~JobFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// A checker of one program (spredix_*_check) started once per worker
// thread, kept while it answers.
struct Checker {
  // -1 means no checker is running, which is what checked_run tests before it starts one.
  pid_t pid = -1;
  // The server writes requests to the checker's standard input through to, and reads its answers
  // through from.
  int to = -1, from = -1;
  std::string buffer;  // read but not yet taken

  // The pipes are closed before the wait, because a checker that reads until end of input can't
  // finish while to is open. The wait also keeps the ended process from staying behind as a
  // zombie, and the reset lets the next request start a new one.
  void stop() {
    if (to >= 0) ::close(to);
    if (from >= 0) ::close(from);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    *this = Checker{};
  }
  bool start(const fs::path& program) {
    int request[2], answer[2];
    // O_CLOEXEC keeps these ends out of other programs started meanwhile; a stray copy of the
    // write end would hide the end of input from the checker. dup2 clears the flag on the child's
    // own 0 and 1.
    if (::pipe2(request, O_CLOEXEC) != 0) return false;
    if (::pipe2(answer, O_CLOEXEC) != 0) {
      ::close(request[0]);
      ::close(request[1]);
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, request[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answer[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    const int started = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(request[0]);
    ::close(answer[1]);
    // The child's ends are closed here by now. If the server kept answer[1] open, a read would
    // never see end of file after the checker exits.
    to = request[1];
    from = answer[0];
    if (started != 0) {
      // After a failed spawn the value of pid is unspecified, so it is reset before stop() could
      // wait on it.
      pid = -1;
      stop();
      return false;
    }
    return true;
  }
  // One write may take just part of the text, so it goes on from where the last one ended.
  bool send(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(to, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool fill() {
    char chunk[65536];
    ssize_t n = 0;
    do {
      n = ::read(from, chunk, sizeof chunk);
    } while (n < 0 && errno == EINTR);
    // 0 is end of file, meaning the checker has closed its output; it counts as a failure like a
    // read error.
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  // What follows the line stays in buffer for the next call. If one read brings "a,b\n1,2\n12\n",
  // this returns "a,b" and leaves "1,2\n12\n".
  std::optional<std::string> line() {
    std::size_t end = 0;
    while ((end = buffer.find('\n')) == std::string::npos) {
      if (!fill()) return std::nullopt;
    }
    std::string out = buffer.substr(0, end);
    buffer.erase(0, end + 1);
    return out;
  }
  // The sums are taken by length and not by line, so they may hold line feeds themselves.
  std::optional<std::string> bytes(std::size_t count) {
    while (buffer.size() < count) {
      if (!fill()) return std::nullopt;
    }
    std::string out = buffer.substr(0, count);
    buffer.erase(0, count);
    return out;
  }
};

// One set per thread means a checker serves one request at a time, and its pipes and buffer need
// no lock.
thread_local std::map<std::string, Checker> started_checkers;

// The request is one line: choice 1, a 20 by 30 grid, density 0.5, distance 0 and seed 7 give "1
// 20 30 0.5 0 7". The answer is a header line, a row line, a line with a byte count, and then that
// many bytes of sums.
std::optional<ProgramRun> checked_run(const fs::path& checker_path, const Experiment& e,
                                      std::uint32_t seed) {
  Checker& checker = started_checkers[checker_path.string()];
  if (checker.pid < 0 && !checker.start(checker_path)) return std::nullopt;
  std::ostringstream request;
  request << e.choice << " " << e.nx << " " << e.ny << " " << density_text(e) << " " << e.distance
          << " " << seed << "\n";
  const bool sent = checker.send(request.str());
  std::optional<std::string> header, row, length, sums;
  // Each part is read only if the one before it arrived, so an empty sums at the end stands for a
  // failure at any step.
  if (sent) header = checker.line();
  if (header) row = checker.line();
  if (row) length = checker.line();
  if (length) sums = checker.bytes(std::stoul(*length));
  if (!sums) {
    // The checker is dropped after a failure, so that leftovers of a half-read answer can't be
    // taken for the answer to the next request.
    checker.stop();
    return std::nullopt;
  }
  return ProgramRun{without_line_end(*header), without_line_end(*row), *sums, {}};
}

}  // namespace

Programs::Programs(fs::path folder, fs::path checkers, fs::path scratch)
    : folder_(std::move(folder)), checkers_(std::move(checkers)), scratch_(std::move(scratch)) {}

// Only the programs themselves are required; run can do without the checkers.
std::string Programs::missing() const {
  for (const char* name : {"spredix_en", "spredix_nl", "spredix_en_fast"}) {
    if (::access((folder_ / name).c_str(), X_OK) != 0)
      return (folder_ / name).string() + " is not there to check runs with";
  }
  return {};
}

fs::path Programs::job_folder() {
  fs::path path = scratch_ / std::to_string(next_job_.fetch_add(1));
  fs::create_directory(path);
  return path;
}

std::string Programs::header_of(const Experiment& experiment) {
  // The key leaves out nx, ny, density and distance, so this relies on the header being the same
  // for all runs of one program and choice.
  const std::string key = experiment.program + " " + std::to_string(experiment.choice);
  {
    const std::lock_guard lock(headers_mutex_);
    // The lock is not held while the program runs. Two threads may therefore both miss and both
    // run it; the later one just stores its header over the earlier.
    if (const auto found = headers_.find(key); found != headers_.end()) return found->second;
  }
  const JobFolder job{job_folder()};
  std::vector<std::string> arguments = {"--runs", "1", "--seed", "0"};
  const std::vector<std::string> options = batch_options(experiment);
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(), {"--scales", "--csv", (job.path / "run.csv").string()});
  // A failure returns before anything is stored, so the next call tries again.
  if (run_to_files(folder_ / experiment.program, arguments, job.path / "out", job.path / "err") !=
      0)
    return {};
  const std::string whole = read_file(job.path / "run.csv");
  const std::string header = without_line_end(whole.substr(0, whole.find('\n')));
  const std::lock_guard lock(headers_mutex_);
  headers_[key] = header;
  return header;
}

ProgramRun Programs::run(const Experiment& experiment, std::uint32_t seed) {
  // The program's checker when it is there; else the program itself.
  const fs::path checker = checkers_ / (experiment.program + "_check");
  if (::access(checker.c_str(), X_OK) == 0) {
    // An empty result falls through to the slower way below, so a checker that breaks down does
    // not fail the run.
    if (std::optional<ProgramRun> run = checked_run(checker, experiment, seed)) return *run;
  }
  const std::string header = header_of(experiment);
  if (header.empty()) return {{}, {}, {}, "the run could not be checked: the program failed"};
  const JobFolder job{job_folder()};
  std::vector<std::string> arguments = {"--runs", "1", "--seed", std::to_string(seed)};
  const std::vector<std::string> options = batch_options(experiment);
  arguments.insert(arguments.end(), options.begin(), options.end());
  // A block's CSV has no header.
  arguments.insert(arguments.end(),
                   {"--scales", "--jobs", "1", "--csv", (job.path / "run.csv").string(), "--sums",
                    (job.path / "run.sums").string()});
  const fs::path err = job.path / "err";
  // On failure the first line of the program's error output becomes the reason in the result.
  if (run_to_files(folder_ / experiment.program, arguments, job.path / "out", err) != 0)
    return {{}, {}, {}, "the run could not be checked: " + first_line(read_file(err))};
  return {header,
          without_line_end(read_file(job.path / "run.csv")),
          read_file(job.path / "run.sums"),
          {}};
}

// Hands the sums to the program as a file and collects its text and at most one picture.
Summary Programs::summarise(const Experiment& experiment, long long runs, std::uint32_t first_seed,
                            bool own_seeds, const std::string& sums, bool scales_tables,
                            Picture picture) {
  const JobFolder job{job_folder()};
  if (!write_file(job.path / "class.sums", sums)) return {{}, {}, "the sums could not be written"};
  // The summary names the first run's seed, and one thread: the sums
  // were made one run at a time.
  std::vector<std::string> arguments = {
      "--runs", std::to_string(runs), "--seed", std::to_string(first_seed), "--jobs", "1"};
  const std::vector<std::string> options = batch_options(experiment);
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(),
                   {"--from-sums", (job.path / "class.sums").string(), "--wall-ms", "0"});
  if (own_seeds) arguments.push_back("--own-seeds");
  if (scales_tables) arguments.push_back("--scales");
  // The sums count the figures across scales: the summary must be told so
  // even when it leaves their tables out, by the chart across scales.
  const fs::path chart = job.path / "chart.png", scales_chart = job.path / "scales.png";
  arguments.insert(arguments.end(), {"--plot-scales", scales_chart.string()});
  if (picture == Picture::Chart) arguments.insert(arguments.end(), {"--plot", chart.string()});
  const fs::path out = job.path / "out", err = job.path / "err";
  if (run_to_files(folder_ / experiment.program, arguments, out, err) != 0)
    return {{}, {}, "the summary could not be made: " + first_line(read_file(err))};
  // The files are read into strings here because the job folder, and all in it, is removed on
  // return. When neither picture is asked for, summary.picture stays empty.
  Summary summary{read_file(out), {}, {}};
  if (picture == Picture::Chart) summary.picture = read_file(chart);
  if (picture == Picture::ScalesChart) summary.picture = read_file(scales_chart);
  return summary;
}

}  // namespace spredix::class_server
