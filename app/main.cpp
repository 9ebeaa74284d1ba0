// SPDX-License-Identifier: MIT
// Program entry: the options, the platform, one run.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/file_messages.h"
#include "app/run.h"
#include "app/same_file.h"
#include "app/batch/batch_main.h"
#include "formats/errors.h"
#include "platform/files/output_file.h"
#include "platform/files/stop_request.h"
#include "platform/common/time_of_day.h"
#include "platform/headless/headless_platform.h"
#include "texts/texts.h"

#ifdef SPREDIX_HAVE_WINDOW
#include "platform/window/window_platform.h"
#endif
#ifdef SPREDIX_WINDOW_STATS_HOOK
#include "platform/window/window_stats.h"
#endif
#ifdef __EMSCRIPTEN__
#include "platform/web/batch_worker_link.h"
#include "platform/web/web_platform.h"
#endif

namespace {

// A null platform means failure, and `error` then holds the line run_main prints. --headless is
// decided first, in every build, so it needs no window support.
spredix::PlatformOpening make_platform(const spredix::Options& options) {
  if (options.headless) {
    return {std::make_unique<spredix::HeadlessPlatform>(spredix::local_time_of_day()), {}};
  }
  const spredix::OptionErrors& errors = spredix::texts().command_line.errors;
#if defined(__EMSCRIPTEN__)
  // The web build uses no error text here; the cast keeps the compiler from warning of an unused
  // variable.
  static_cast<void>(errors);
  return spredix::make_web_platform(SPREDIX_PROGRAM_NAME);
#elif defined(SPREDIX_HAVE_WINDOW)
  spredix::PlatformOpening window =
      spredix::make_window_platform(SPREDIX_PROGRAM_NAME, SPREDIX_WINDOW_TITLE, options.scale);
  // The window's own reason is set into the sentence of the chosen language.
  if (!window.platform) window.error = spredix::fill_in(errors.window_failed, {window.error});
  return window;
#else
  return {nullptr, std::string(errors.no_window)};
#endif
}

spredix::ProgramIdentity identity() {
  // The language is told by address, not by content: texts() has to return a reference to
  // kDutchTexts itself, as a copy would count as not Dutch.
  return {.name = SPREDIX_PROGRAM_NAME,
          .dutch = &spredix::texts() == &spredix::kDutchTexts,
          .checked = SPREDIX_CHECKED != 0,
          .version = SPREDIX_VERSION,
          .copyright = SPREDIX_COPYRIGHT,
          .font_copyright = SPREDIX_FONT_COPYRIGHT,
          .bug_address = SPREDIX_BUG_ADDRESS};
}

// The checks run from cheapest to most committing: options, help and version, file names, then a
// batch or a platform. Each early return leaves the later stages unstarted. Output goes to
// std::cout and std::cerr without closing them, since main does that with the code returned here.
int run_main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const spredix::OptionsParse parsed = spredix::parse_options(args, spredix::texts());
  // An error wins over --help: "--help --bogus" prints the error and returns kUsage.
  if (!parsed.error.empty()) {
    std::cerr << SPREDIX_PROGRAM_NAME << ": " << parsed.error << '\n';
    return spredix::exit_code::kUsage;
  }
  if (parsed.options.help) {
    std::cout << spredix::usage_text(identity(), spredix::texts());
    return spredix::exit_code::kNormal;
  }
  // With both --help and --version given, only the help is printed.
  if (parsed.options.version) {
    std::cout << spredix::version_text(identity(), spredix::texts());
    return spredix::exit_code::kNormal;
  }
  if (const std::string same = spredix::same_file_error(parsed.options, spredix::texts());
      !same.empty()) {
    std::cerr << SPREDIX_PROGRAM_NAME << ": " << same << '\n';
    return spredix::exit_code::kUsage;
  }
  // A batch returns before make_platform is called. parse_options has already refused screen
  // options such as --keys beside --runs.
  if (parsed.options.runs) {
#ifdef __EMSCRIPTEN__
    return spredix::run_batch_mode(parsed.options, SPREDIX_PROGRAM_NAME, std::cout, std::cerr,
                                   spredix::web_batch_between_runs);
#else
    return spredix::run_batch_mode(parsed.options, SPREDIX_PROGRAM_NAME, std::cout, std::cerr);
#endif
  }
  spredix::PlatformOpening opening = make_platform(parsed.options);
  if (!opening.platform) {
    std::cerr << SPREDIX_PROGRAM_NAME << ": " << opening.error << '\n';
    return spredix::exit_code::kUsage;
  }
  // Held until the function returns, because the window's figures are read from it after the run.
  const std::unique_ptr<spredix::Platform> platform = std::move(opening.platform);
  int code = spredix::run_program(parsed.options, *platform, std::cerr, SPREDIX_PROGRAM_NAME);
#ifdef SPREDIX_WINDOW_STATS_HOOK
  // The window tests' build only: the window's figures, to the file the
  // environment names.
  if (const char* path = std::getenv("SPREDIX_WINDOW_STATS")) {
    if (const auto stats_error = spredix::write_window_stats(*platform, path)) {
      spredix::report_file_error(std::cerr, SPREDIX_PROGRAM_NAME, "SPREDIX_WINDOW_STATS",
                                 *stats_error);
      // Failing to write the figures replaces the code of the run, even a normal one.
      code = spredix::exit_code::kUsage;
    }
  }
#endif
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Both signal calls come before standard output is taken over, so they hold for the whole run.
  spredix::ignore_write_signals();
  spredix::catch_stop_signals();
  spredix::StandardOutput standard_output;
  // run_main is an argument, so it has finished before exit_code flushes and closes the streams;
  // nothing may be printed after this. With --version on a full disk, run_main returns kNormal but
  // the process ends with kUsage.
  return standard_output.exit_code(run_main(argc, argv), SPREDIX_PROGRAM_NAME);
}
