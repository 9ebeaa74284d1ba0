// SPDX-License-Identifier: MIT
#include "app/run.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string_view>

#include "steps/start_up.h"
#include "app/png.h"

namespace spredix {

namespace {

// The start of an error line: the program's name, as in every error of
// the command line.
std::ostream& error_line(std::ostream& err, std::string_view program) {
  return err << program << ": ";
}

bool write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out.flush());
}

bool write_screen_png(const std::string& path, const Screen& screen) {
#ifdef __EMSCRIPTEN__
  static_cast<void>(path);
  static_cast<void>(screen);
  return false;
#else
  return write_png(path, Screen::kWidth, Screen::kHeight, screen.pixels(),
                   Screen::palette().data(), 16);
#endif
}

// Creates (empties) each file named by an option, so that a path that
// cannot be written is found before the run, not after it.
bool check_writable(const std::string& path, const char* option, std::ostream& err,
                    std::string_view program) {
  if (path.empty()) return true;
  std::ofstream probe(path, std::ios::binary | std::ios::trunc);
  if (probe) return true;
  error_line(err, program) << option << ": cannot write \"" << path << "\"\n";
  return false;
}

struct Dumps {
  const Options& options;
  std::ostream& err;
  std::string_view program;
  bool failed = false;

  void snapshot(const Screen& screen, const std::string& name) {
    const std::filesystem::path base = std::filesystem::path(options.snap_dir) / name;
    const bool ok = write_file(base.string() + ".txt", screen.text_dump()) &&
                    write_file(base.string() + ".colours", screen.colour_dump()) &&
                    write_screen_png(base.string() + ".png", screen);
    if (!ok) fail("--snap-dir", base.string());
  }

  void final(const Screen& screen) {
    if (!options.dump_text.empty() && !write_file(options.dump_text, screen.text_dump()))
      fail("--dump-text", options.dump_text);
    if (!options.dump_colours.empty() && !write_file(options.dump_colours, screen.colour_dump()))
      fail("--dump-colours", options.dump_colours);
    if (!options.dump_screen.empty() && !write_screen_png(options.dump_screen, screen))
      fail("--dump-screen", options.dump_screen);
  }

  void fail(const char* option, const std::string& path) {
    if (!failed) error_line(err, program) << option << ": cannot write \"" << path << "\"\n";
    failed = true;
  }
};

bool load_script(const Options& options, std::vector<ScriptItem>& items, std::ostream& err,
                 std::string_view program) {
  std::string text;
  if (options.keys) {
    text = *options.keys;
  } else if (options.keys_file) {
    std::ifstream in(*options.keys_file, std::ios::binary);
    if (!in) {
      error_line(err, program) << "--keys-file: cannot read \"" << *options.keys_file << "\"\n";
      return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    return true;
  }
  KeyScriptParse parsed = parse_key_script(text);
  if (!parsed.error.empty()) {
    error_line(err, program) << (options.keys ? "--keys: " : "--keys-file: ") << parsed.error << '\n';
    return false;
  }
  items = std::move(parsed.items);
  return true;
}

int run_steps(Services& io) {
  Program program{io, {}};
  try {
    start_up(program);
  } catch (const ProgramEnd& end) {
    return end.code;
  } catch (const RuntimeError& error) {
    return io.report_error(error);
  } catch (const BreakRequest&) {
    return io.report_break();
  }
  return exit_code::kNormal;
}

}  // namespace

int run_program(const Options& options, Platform& platform, std::ostream& err,
                std::string_view program) {
  ServicesOptions so;
  so.headless = options.headless;
  so.seed = options.seed;
  if (!load_script(options, so.script, err, program)) return exit_code::kUsage;

  if (!check_writable(options.dump_text, "--dump-text", err, program) ||
      !check_writable(options.dump_colours, "--dump-colours", err, program) ||
      !check_writable(options.dump_screen, "--dump-screen", err, program)) {
    return exit_code::kUsage;
  }
  std::ofstream log;
  if (!options.log.empty()) {
    log.open(options.log, std::ios::binary | std::ios::trunc);
    if (!log) {
      error_line(err, program) << "--log: cannot write \"" << options.log << "\"\n";
      return exit_code::kUsage;
    }
    so.log = &log;
  }
  if (!options.snap_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.snap_dir, ec);
    if (!std::filesystem::is_directory(options.snap_dir)) {
      error_line(err, program) << "--snap-dir: cannot create \"" << options.snap_dir << "\"\n";
      return exit_code::kUsage;
    }
  }

  Dumps dumps{options, err, program};
  std::unique_ptr<Services> io;
  so.snapshot = [&](const std::string& name) { dumps.snapshot(io->screen(), name); };
  io = std::make_unique<Services>(platform, std::move(so));

  int code = run_steps(*io);
  dumps.final(io->screen());
  if (dumps.failed && code == exit_code::kNormal) code = exit_code::kUsage;
  io->log_exit(code);
  return code;
}

}  // namespace spredix
