// SPDX-License-Identifier: MIT
#include "app/run.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "app/file_messages.h"
#include "app/png.h"
#include "platform/files/input_file.h"
#include "platform/files/output_file.h"
#include "platform/files/stop_request.h"
#include "steps/start_up.h"

namespace spredix {

namespace {

// The start of an error line: the program's name, as in every error of
// the command line.
std::ostream& error_line(std::ostream& err, std::string_view program) {
  return err << program << ": ";
}

// The view points into the vector's own memory, so the vector must outlive it and stay unchanged.
// commit_picture keeps its bytes in a local until commit has returned.
std::string_view bytes_of(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// An empty result means that there is no picture. commit_picture turns that into a kept error, so
// the browser build ends with a reported failure when a picture is asked for, not with an empty
// file.
std::vector<std::uint8_t> screen_png(const Screen& screen) {
#ifdef __EMSCRIPTEN__
  static_cast<void>(screen);
  return {};
#else
  return indexed_png(Screen::kWidth, Screen::kHeight, screen.pixels(), Screen::palette().data(),
                     16);
#endif
}

// The files of a scripted run: the dumps and the log, opened before the
// run (so that a path that cannot be written is found before the run, not
// after it) and written whole at its end, and the snapshots. A write that
// fails is kept and reported when the run has ended.
class RunFiles {
 public:
  // Keeps references to options and err and a view of the program's name, so all three must
  // outlive this object.
  RunFiles(const Options& options, std::ostream& err, std::string_view program)
      : options_(options), err_(err), program_(program) {}

  // False, reported, when a file cannot be made.
  bool open() {
    // Stops at the first file that cannot be opened, so one line is reported. Empty paths are
    // options not given; their files stay closed, and commit() later passes over them.
    for (const auto& [file, path, option] : outputs()) {
      if (!path.empty() && !file.open(path)) {
        report_file_error(err_, program_, option, *file.error());
        return false;
      }
    }
    if (!options_.snap_dir.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(options_.snap_dir, ec);
      // create_directories also returns false for a directory that was there already, so its
      // result is not used. The error code and a look at the path decide, and ENOTDIR stands in
      // when no error code was set.
      if (ec || !std::filesystem::is_directory(options_.snap_dir)) {
        const FileError error{.kind = FileError::Kind::Create,
                              .path = options_.snap_dir,
                              .code = ec ? ec.value() : ENOTDIR};
        report_file_error(err_, program_, "--snap-dir", error);
        return false;
      }
    }
    return true;
  }

  // Call it after open(), since before that the log file is closed and the result is null. The
  // stream belongs to this object, which must outlive whoever writes to it.
  std::ostream* log() { return log_file_.is_open() ? &log_stream_ : nullptr; }

  // With the directory "out" and the name "a", writes out/a.txt, out/a.colours and out/a.png. A
  // file that cannot be opened ends this snapshot, while a failed write is kept and the next
  // extension is still tried.
  void snapshot(const Screen& screen, const std::string& name) {
    const std::string base = (std::filesystem::path(options_.snap_dir) / name).string();
    for (const char* extension : {".txt", ".colours", ".png"}) {
      OutputFile file;
      if (!file.open(base + extension)) {
        keep("--snap-dir", *file.error());
        return;
      }
      const std::string_view kind = extension;
      if (kind == ".png") {
        commit_picture(file, "--snap-dir", screen);
      } else {
        commit(file, "--snap-dir", kind == ".txt" ? screen.text_dump() : screen.colour_dump());
      }
    }
  }

  void dump(const Screen& screen) {
    commit(text_, "--dump-text", screen.text_dump());
    commit(colours_, "--dump-colours", screen.colour_dump());
    commit_picture(dump_screen_, "--dump-screen", screen);
  }

  void close_log() {
    // Pushes what the stream still holds into the file before the commit; the empty content then
    // adds nothing of its own.
    log_stream_.flush();
    commit(log_file_, "--log", "");
  }

  // Errors caused by a stop signal do not count, so they leave the exit code of the stopped run as
  // it is. report() still passes them on.
  bool failed() const {
    return std::any_of(errors_.begin(), errors_.end(),
                       [](const auto& e) { return !cut_by_stop(e.second); });
  }

  // One line for each option whose file failed, the first failure.
  void report() const {
    for (const auto& [option, error] : errors_) report_file_error(err_, program_, option, error);
  }

 private:
  struct Output {
    OutputFile& file;
    const std::string& path;
    const char* option;
  };
  // The order here is the order of opening, and so decides which bad path open() reports when
  // there are several.
  std::array<Output, 4> outputs() {
    return {{{text_, options_.dump_text, "--dump-text"},
             {colours_, options_.dump_colours, "--dump-colours"},
             {dump_screen_, options_.dump_screen, "--dump-screen"},
             {log_file_, options_.log, "--log"}}};
  }

  void commit(OutputFile& file, const char* option, std::string_view content) {
    if (!file.is_open()) return;
    file.write(content);
    // The outcome of write() is not looked at here: the result of commit() decides whether an
    // error is kept.
    if (!file.commit()) keep(option, *file.error());
  }

  // The browser build has no PNG encoder.
  void commit_picture(OutputFile& file, const char* option, const Screen& screen) {
    if (!file.is_open()) return;
    const std::vector<std::uint8_t> png = screen_png(screen);
    if (png.empty()) {
      file.discard();
      keep(option, FileError{.kind = FileError::Kind::Write, .path = file.path(), .code = ENOTSUP});
      return;
    }
    commit(file, option, bytes_of(png));
  }

  // Keeps one error an option. All snapshots share "--snap-dir", so a full disk gives one line and
  // not one for each picture.
  void keep(const char* option, const FileError& error) {
    const bool known = std::any_of(errors_.begin(), errors_.end(),
                                   [&](const auto& e) { return e.first == option; });
    if (!known) errors_.emplace_back(option, error);
  }

  const Options& options_;
  std::ostream& err_;
  std::string_view program_;
  OutputFile text_, colours_, dump_screen_, log_file_;
  // The buffer is built on log_file_ and the stream on the buffer, so these three members must
  // stay in this order, for construction and for destruction.
  OutputFileBuffer log_buffer_{log_file_};
  std::ostream log_stream_{&log_buffer_};
  std::vector<std::pair<std::string, FileError>> errors_;
};

// --keys goes before --keys-file when both are given. With neither, items stays as it was and the
// result is true; on an error it is false, with the line already written to err.
bool load_script(const Options& options, std::vector<ScriptItem>& items, std::ostream& err,
                 std::string_view program) {
  std::string text;
  if (options.keys) {
    text = *options.keys;
  } else if (options.keys_file) {
    if (const std::optional<FileError> error =
            read_whole_file(*options.keys_file, kMostKeyFileBytes, text)) {
      report_file_error(err, program, "--keys-file", *error);
      return false;
    }
  } else {
    return true;
  }
  KeyScriptParse parsed = parse_key_script(text);
  if (!parsed.error.empty()) {
    error_line(err, program) << (options.keys ? "--keys: " : "--keys-file: ") << parsed.error
                             << '\n';
    return false;
  }
  items = std::move(parsed.items);
  return true;
}

// Turns the exceptions that end the program into exit codes. Other exceptions pass through to the
// caller.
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
  if (!load_script(options, so.script, err, program))
    return stop_signalled() ? exit_code::kBreak : exit_code::kUsage;
  RunFiles files(options, err, program);
  if (!files.open()) return stop_signalled() ? exit_code::kBreak : exit_code::kUsage;
  so.log = files.log();

  std::unique_ptr<Services> io;
  // The callback holds io by reference and looks at it when called, so it can be made before the
  // Services exist. No snapshot may be taken until the assignment below is done.
  so.snapshot = [&](const std::string& name) { files.snapshot(io->screen(), name); };
  io = std::make_unique<Services>(platform, std::move(so));

  int code = run_steps(*io);
  // A stop signal ends a window run as closing the window does; a scripted
  // run, which has no window, as Ctrl+Break does.
  if (options.headless && stop_signalled()) code = exit_code::kBreak;
  files.dump(io->screen());
  // Settled before log_exit, so that the log records the code changed by a failed dump or
  // snapshot. A failure of the log itself shows only after close_log, hence the second check.
  if (files.failed()) code = exit_code::kUsage;
  io->log_exit(code);
  files.close_log();
  if (files.failed()) code = exit_code::kUsage;
  files.report();
  return code;
}

}  // namespace spredix
