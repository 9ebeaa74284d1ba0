// SPDX-License-Identifier: MIT
#include "app/options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "formats/ascii.h"
#include "formats/cp437.h"
#include "formats/errors.h"
#include "formats/key_script.h"
#include "formats/line_input.h"
#include "formats/text_format.h"
#include "steps/parameters.h"

namespace spredix {

namespace {

// The ranges of the option values that are not the prompts'.
constexpr std::uint32_t kHighestSeed = 0xFFFFFFFFu;
constexpr std::uint32_t kMostRuns = 1'000'000;
constexpr unsigned kMostJobs = 1024;
constexpr std::uint32_t kMostWallMs = 0xFFFFFFFFu;

// A value as it can be quoted on one line.
std::string shown(std::string_view value) {
  constexpr std::size_t kMaxShown = 60;
  std::string out = "\"";
  out += printable_excerpt(value, kMaxShown);
  out += '"';
  return out;
}

// A real as the program prints it, without the sign position and the
// trailing blank of the free format.
std::string real_text(float value) {
  const std::string free = format_free(value);
  return free.substr(1, free.size() - 2);
}

// What an option's value must be: how it is read (nullopt when it is not
// one) and what an error says it should have been.
template <class T>
struct ValueKind {
  std::string expected;
  std::function<std::optional<T>(std::string_view)> parse;
};

// Decimal digits only: no sign, no blank, no other base.
template <class T>
ValueKind<T> whole_number(const OptionErrors& errors, T min, T max) {
  return {
      fill_in(errors.whole_number, {std::to_string(min), std::to_string(max)}),
      [min, max](std::string_view text) -> std::optional<T> {
        if (text.empty() || !std::all_of(text.begin(), text.end(), ascii::is_digit)) {
          return std::nullopt;
        }
        T value{};
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc{} || end != text.data() + text.size() || value < min || value > max) {
          return std::nullopt;
        }
        return value;
      }};
}

// A real number as the density prompt reads it, above 0 and at most max.
ValueKind<float> positive_real(const OptionErrors& errors, float max) {
  return {fill_in(errors.positive_real, {real_text(max)}),
          [max](std::string_view text) -> std::optional<float> {
            const RealAnswer answer = parse_real_answer(text);
            if (text.empty() || answer.status != AnswerStatus::Accepted || !(answer.value > 0.0f) ||
                answer.value > max) {
              return std::nullopt;
            }
            return answer.value;
          }};
}

ValueKind<ScaleMode> scale_mode(const OptionErrors& errors) {
  return {std::string(errors.scale_mode), parse_scale_mode};
}

ValueKind<std::string> any_text(const OptionErrors& errors) {
  return {std::string(errors.text),
          [](std::string_view text) { return std::optional<std::string>(text); }};
}

ValueKind<std::string> non_empty(std::string_view expected) {
  return {std::string(expected), [](std::string_view text) {
            return text.empty() ? std::nullopt : std::optional<std::string>(text);
          }};
}

// Where an option may stand.
enum class Mode {
  kAny,          // in every run
  kInteractive,  // not with --runs: a run of the program's screen
  kBatch,        // only with --runs
};

// One option of the command line: its name, how it reads its value into
// the options, where it may stand and how --help lists it.
struct OptionRow {
  const char* name;        // "--seed"
  char short_name = 0;     // 'h' for -h
  std::string value_name;  // "N" in "--seed N"; empty for a flag
  std::string expected;    // what the value must be, as an error says it
  std::string help;        // empty: not in --help (the page's workers use it)
  Mode mode = Mode::kAny;
  // The value (empty for a flag) into the options; false when it is not
  // of the option's kind.
  std::function<bool(Options&, std::string_view)> read;
};

OptionRow flag(const char* name, bool Options::*field, std::string_view help,
               Mode mode = Mode::kAny) {
  return {name, 0, {}, {}, std::string(help), mode, [field](Options& o, std::string_view) {
            o.*field = true;
            return true;
          }};
}

// An option with one value of the given kind, stored in `field` (a T or
// an std::optional<T>).
template <class T, class Field>
OptionRow value(const char* name, std::string_view value_name, ValueKind<T> kind,
                Field Options::*field, std::string help, Mode mode = Mode::kAny) {
  return {name,
          0,
          std::string(value_name),
          kind.expected,
          std::move(help),
          mode,
          [parse = std::move(kind.parse), field](Options& o, std::string_view text) {
            std::optional<T> read = parse(text);
            if (read) o.*field = std::move(*read);
            return read.has_value();
          }};
}

// Many runs without a screen; the checks between them are check_batch's.
void add_batch_options(std::vector<OptionRow>& rows, const CommandLineTexts& t) {
  const OptionHelp& h = t.options;
  const OptionErrors& e = t.errors;
  const auto number = [](auto n) { return std::to_string(n); };
  const auto extent = [&](std::string_view help, const ExtentPrompt& p) {
    return fill_in(help, {number(p.min), number(p.max), number(p.default_value)});
  };
  const auto file = non_empty(e.file_name);
  constexpr Mode kBatch = Mode::kBatch;
  rows.push_back(value("--runs", "N", whole_number<std::uint32_t>(e, 1, kMostRuns), &Options::runs,
                       fill_in(h.runs, {"1", number(kMostRuns)})));
  rows.push_back(value("--choice", "C", whole_number(e, 1, 2), &Options::choice,
                       std::string(h.choice), kBatch));
  rows.push_back(value("--nx", "NX", whole_number(e, kNxPrompt.min, kNxPrompt.max), &Options::nx,
                       extent(h.nx, kNxPrompt), kBatch));
  rows.push_back(value("--ny", "NY", whole_number(e, kNyPrompt.min, kNyPrompt.max), &Options::ny,
                       extent(h.ny, kNyPrompt), kBatch));
  rows.push_back(value(
      "--density", "D", positive_real(e, kDensityPrompt.max), &Options::density,
      fill_in(h.density, {real_text(kDensityPrompt.max), real_text(kDensityPrompt.default_value)}),
      kBatch));
  // No field's smaller extent is above the smaller of the maxima; the
  // smaller extent of this run's field is check_batch's.
  rows.push_back(value(
      "--distance", "d",
      whole_number(e, kDistancePrompt.min, std::min(kNxPrompt.max, kNyPrompt.max)),
      &Options::distance,
      fill_in(h.distance, {number(kDistancePrompt.min), number(kDistancePrompt.default_value)}),
      kBatch));
  rows.push_back(value("--jobs", "J", whole_number(e, 1u, kMostJobs), &Options::jobs,
                       std::string(h.jobs), kBatch));
  rows.push_back(value("--csv", h.file_value, file, &Options::csv, std::string(h.csv), kBatch));
  rows.push_back(value("--plot", h.file_value, file, &Options::plot,
                       std::string(SPREDIX_HAVE_PNG ? h.plot : h.plot_bmp_only), kBatch));
  rows.push_back(flag("--scales", &Options::scales, h.scales, kBatch));
  rows.push_back(value("--plot-scales", h.file_value, file, &Options::plot_scales,
                       std::string(h.plot_scales), kBatch));
  rows.push_back(value("--sums", h.file_value, file, &Options::sums, {}, kBatch));
  rows.push_back(value("--from-sums", h.file_value, file, &Options::from_sums, {}, kBatch));
  rows.push_back(flag("--own-seeds", &Options::own_seeds, {}, kBatch));
  rows.push_back(
      value("--wall-ms", "MS", whole_number(e, 0u, kMostWallMs), &Options::wall_ms, {}, kBatch));
}

// The options of every program, in the order of --help.
std::vector<OptionRow> option_table(const CommandLineTexts& t) {
  const OptionHelp& h = t.options;
  const OptionErrors& e = t.errors;
  const auto file = non_empty(e.file_name);
  constexpr Mode kScreen = Mode::kInteractive;
  std::vector<OptionRow> rows;
  rows.push_back(flag("--help", &Options::help, h.help));
  rows.back().short_name = 'h';
  rows.push_back(flag("--version", &Options::version, h.version));
  rows.push_back(flag("--headless", &Options::headless, h.headless));
  rows.push_back(value("--seed", "N", whole_number<std::uint32_t>(e, 0, kHighestSeed),
                       &Options::seed, fill_in(h.seed, {"0", std::to_string(kHighestSeed)})));
  rows.push_back(
      value("--scale", "whole|fit", scale_mode(e), &Options::scale, std::string(h.scale), kScreen));
  rows.push_back(
      value("--keys", h.text_value, any_text(e), &Options::keys, std::string(h.keys), kScreen));
  rows.push_back(value("--keys-file", h.file_value, file, &Options::keys_file,
                       std::string(h.keys_file), kScreen));
  rows.push_back(value("--dump-text", h.file_value, file, &Options::dump_text,
                       std::string(h.dump_text), kScreen));
  rows.push_back(value("--dump-colours", h.file_value, file, &Options::dump_colours,
                       std::string(h.dump_colours), kScreen));
  rows.push_back(value("--dump-screen", h.file_value, file, &Options::dump_screen,
                       std::string(h.dump_screen), kScreen));
  rows.push_back(value("--snap-dir", h.directory_value, non_empty(e.directory), &Options::snap_dir,
                       std::string(h.snap_dir), kScreen));
  rows.push_back(value("--log", h.file_value, file, &Options::log, std::string(h.log), kScreen));
  add_batch_options(rows, t);
  return rows;
}

// Options that cannot stand together, besides --runs and the options of
// the program's screen.
constexpr std::array<std::pair<const char*, const char*>, 2> kNotTogether = {{
    {"--keys", "--keys-file"},
    {"--sums", "--from-sums"},
}};

// The command line being read: the table, where the options go, which
// rows were given, and the language of the errors.
struct Reading {
  const std::vector<OptionRow>& rows;
  Options& options;
  const OptionErrors& errors;
  std::vector<bool> given = std::vector<bool>(rows.size());

  bool has(std::string_view name) const {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].name == name) return given[i];
    }
    return false;
  }
};

// getopt_long's code of row i, above every character.
constexpr int kFirstRowCode = 0x100;

std::vector<option> long_options(const std::vector<OptionRow>& rows) {
  std::vector<option> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out.push_back({rows[i].name + 2, rows[i].value_name.empty() ? no_argument : required_argument,
                   nullptr, kFirstRowCode + static_cast<int>(i)});
  }
  out.push_back({nullptr, 0, nullptr, 0});
  return out;
}

// "-" first: the arguments in their order, the others returned as code 1;
// ":" then: a missing value is ':', not '?'.
std::string short_options(const std::vector<OptionRow>& rows) {
  std::string out = "-:";
  for (const OptionRow& row : rows) {
    if (row.short_name != 0) out += row.short_name;
  }
  return out;
}

// The row of getopt_long's code (or optopt), or none.
const OptionRow* row_of(const std::vector<OptionRow>& rows, int code) {
  if (code >= kFirstRowCode && code - kFirstRowCode < static_cast<int>(rows.size())) {
    return &rows[static_cast<std::size_t>(code - kFirstRowCode)];
  }
  const auto it = std::find_if(rows.begin(), rows.end(), [code](const OptionRow& row) {
    return row.short_name != 0 && row.short_name == code;
  });
  return it == rows.end() ? nullptr : &*it;
}

// Whether the argument names the option as it is spelt: getopt_long
// also takes an abbreviation ("--see") and short options run together
// ("-hh", "-h=1"), which this program does not.
bool spelt_out(const OptionRow& row, std::string_view arg) {
  if (row.short_name != 0 && arg == std::string{'-', row.short_name}) return true;
  return arg.substr(0, arg.find('=')) == row.name;
}

std::string unknown(std::string_view arg, const OptionErrors& errors) {
  return fill_in(errors.unknown_option,
                 {shown(arg.starts_with("--") ? arg.substr(0, arg.find('=')) : arg)});
}

// The option of `row` given with `text`: its value read, or the error.
std::string take(Reading& r, const OptionRow& row, std::string_view text) {
  const std::size_t i = static_cast<std::size_t>(&row - r.rows.data());
  if (r.given[i]) return fill_in(r.errors.given_twice, {row.name});
  r.given[i] = true;
  if (!row.read(r.options, text))
    return fill_in(r.errors.expected, {row.name, row.expected, shown(text)});
  return {};
}

// The arguments read in order with getopt_long, up to the first error.
// It reads "--name VALUE" and "--name=VALUE" as this program does: the
// argument after an option that takes a value is that value, whatever it
// looks like, and "--name=" gives the empty value. Its messages are off:
// each error comes back as a code, and its line is the program's own
// text. getopt_long keeps its place in globals: one reading at a time.
std::string read_arguments(const std::vector<std::string>& args, Reading& r) {
  std::vector<std::string> copies = args;
  std::string program = "spredix";
  std::vector<char*> argv = {program.data()};
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size() + 1);
  const std::vector<option> longs = long_options(r.rows);
  const std::string shorts = short_options(r.rows);
  opterr = 0;
  optind = 0;  // a new reading, in glibc and in musl
  for (;;) {
    const int at = std::max(optind, 1);  // the argument read next
    const int code = getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), nullptr);
    if (code == -1 && at >= argc) return {};
    const std::string_view arg = argv[static_cast<std::size_t>(at)];
    // "--" ends getopt_long's options; this program has no such argument.
    if (code == -1 && arg == "--") return unknown(arg, r.errors);
    if (code == -1 || code == 1) return fill_in(r.errors.unexpected_argument, {shown(arg)});
    const OptionRow* row = row_of(r.rows, code == '?' || code == ':' ? optopt : code);
    if (row == nullptr || !spelt_out(*row, arg)) return unknown(arg, r.errors);
    if (code == '?') return fill_in(r.errors.takes_no_value, {row->name});
    if (code == ':') return fill_in(r.errors.missing_value, {row->name});
    if (std::string error = take(r, *row, optarg == nullptr ? "" : optarg); !error.empty())
      return error;
  }
}

// The options that cannot stand together or only with --runs, in the
// order of the table.
std::string check_together(const Reading& r) {
  for (const auto& [first, second] : kNotTogether) {
    if (r.has(first) && r.has(second)) return fill_in(r.errors.not_together, {first, second});
  }
  const bool runs = r.has("--runs");
  for (std::size_t i = 0; i < r.rows.size(); ++i) {
    if (!r.given[i]) continue;
    if (runs && r.rows[i].mode == Mode::kInteractive)
      return fill_in(r.errors.not_together, {r.rows[i].name, "--runs"});
    if (!runs && r.rows[i].mode == Mode::kBatch)
      return fill_in(r.errors.only_with, {r.rows[i].name, "--runs"});
  }
  return {};
}

// What the table cannot say about the batch options: the choice they
// belong to, and a distance beyond the field.
std::string check_batch(const Options& o, const OptionErrors& e) {
  if (!o.runs) return {};
  if (!o.choice) return std::string(e.runs_needs_choice);
  if (*o.choice == 2 && o.density) return fill_in(e.only_with, {"--density", "--choice 1"});
  if (*o.choice == 1 && o.distance) return fill_in(e.only_with, {"--distance", "--choice 2"});
  if (o.wall_ms && o.from_sums.empty()) return fill_in(e.only_with, {"--wall-ms", "--from-sums"});
  if (o.own_seeds && o.from_sums.empty())
    return fill_in(e.only_with, {"--own-seeds", "--from-sums"});
  const int smaller =
      std::min(o.nx.value_or(kNxPrompt.default_value), o.ny.value_or(kNyPrompt.default_value));
  if (o.distance && *o.distance > smaller) {
    return fill_in(e.distance_beyond,
                   {"--distance", std::to_string(kDistancePrompt.min), std::to_string(smaller),
                    shown(std::to_string(*o.distance))});
  }
  return {};
}

// "-h, --help" or "--seed N", as --help lists an option.
std::string option_term(const OptionRow& row) {
  std::string term;
  if (row.short_name != 0) term += std::string{'-', row.short_name} + ", ";
  term += row.name;
  if (!row.value_name.empty()) term += " " + row.value_name;
  return term;
}

// Words of text from column `indent` on, broken before a word that would
// pass kHelpWidth. The first line goes on from `at`, the column a term
// reached, when that leaves two blanks or more before the text, and
// starts a line of its own otherwise.
void wrap(std::string& out, std::string_view text, std::size_t indent, std::size_t at) {
  constexpr std::size_t kLeastGap = 2;
  if (at > 0 && at + kLeastGap > indent) {
    out += '\n';
    at = 0;
  }
  out.append(indent - at, ' ');
  std::size_t column = indent;
  bool first = true;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    if (!first && column + 1 + word.size() > kHelpWidth) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
    start = end + 1;
  }
  out += '\n';
}

void lay_out(std::string& out, const HelpList& list) {
  constexpr std::size_t kIndent = 2;
  out += "\n" + list.heading + "\n";
  for (const auto& [term, text] : list.items) {
    out.append(kIndent, ' ');
    out += term;
    wrap(out, text, list.text_column, kIndent + term.size());
  }
  if (!list.note.empty()) wrap(out, list.note, kIndent, 0);
}

template <std::size_t N>
std::vector<std::pair<std::string, std::string>> items_of(const std::array<HelpItem, N>& items) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const HelpItem& item : items) out.emplace_back(item.term, item.text);
  return out;
}

std::vector<std::pair<std::string, std::string>> exit_code_items(const ExitCodeHelp& help) {
  const auto code = [](int c) { return std::to_string(c); };
  std::vector<std::pair<std::string, std::string>> out = {
      {code(exit_code::kNormal), std::string(help.normal)},
      {code(exit_code::kUsage), std::string(help.usage)},
      {code(exit_code::kScriptExhausted), std::string(help.script_exhausted)},
      {code(exit_code::kBreak), std::string(help.break_report)},
  };
  for (const ErrorKind kind : {ErrorKind::IllegalFunctionCall, ErrorKind::Overflow,
                               ErrorKind::OutOfMemory, ErrorKind::SubscriptOutOfRange}) {
    out.emplace_back(code(exit_code_for(kind)), error_text(kind));
  }
  return out;
}

constexpr std::size_t kTextColumn = 25;
constexpr std::size_t kCodeColumn = 5;

}  // namespace

OptionsParse parse_options(const std::vector<std::string>& args, const Texts& texts) {
  OptionsParse result;
  const std::vector<OptionRow> rows = option_table(texts.command_line);
  Reading reading{rows, result.options, texts.command_line.errors};
  result.error = read_arguments(args, reading);
  if (result.error.empty()) result.error = check_together(reading);
  if (result.error.empty()) result.error = check_batch(result.options, reading.errors);
  return result;
}

HelpDocument help_document(const ProgramIdentity& program, const Texts& texts) {
  const CommandLineTexts& t = texts.command_line;
  HelpDocument doc;
  doc.usage = fill_in(t.usage, {program.name});
  doc.summary = t.summary;
  doc.kind = fill_in(t.kind, {std::string(program.dutch ? t.dutch_texts : t.english_texts),
                              std::string(program.checked ? t.checked_build : t.fast_build)});
  doc.no_options = t.no_options;
  doc.options = {std::string(t.options_heading), kTextColumn, {}, std::string(t.options_note)};
  for (const OptionRow& row : option_table(t)) {
    if (!row.help.empty()) doc.options.items.emplace_back(option_term(row), row.help);
  }
  doc.many_runs = {std::string(t.batch_heading),
                   kTextColumn,
                   {},
                   fill_in(t.batch_note, {std::to_string(exit_code::kBreak)})};
  doc.key_scripts = {std::string(t.key_script_heading), kTextColumn, items_of(t.key_script),
                     std::string(t.key_script_note)};
  doc.key_scripts.items.emplace_back(
      t.key_script_wait.term,
      fill_in(t.key_script_wait.text, {std::to_string(static_cast<long>(kMaxWaitSeconds))}));
  doc.key_scripts.items.emplace_back(
      t.key_script_snap.term, fill_in(t.key_script_snap.text, {std::to_string(kMaxSnapName)}));
  doc.key_scripts.items.emplace_back(
      t.key_script_hold.term,
      fill_in(t.key_script_hold.text, {std::to_string(static_cast<long>(kMaxHoldSeconds)),
                                       std::to_string(std::lround(1 / kHeldKeyRepeatSeconds))}));
  doc.exit_codes = {
      std::string(t.exit_codes_heading), kCodeColumn, exit_code_items(t.exit_codes), {}};
  doc.window_keys = {std::string(t.window_keys_heading), kTextColumn, items_of(t.window_keys), {}};
  doc.environment = {std::string(t.environment_heading), kTextColumn, items_of(t.environment), {}};
  doc.bugs = fill_in(t.bugs, {program.bug_address});
  return doc;
}

std::string usage_text(const ProgramIdentity& program, const Texts& texts) {
  const HelpDocument doc = help_document(program, texts);
  std::string out = doc.usage + "\n" + doc.summary + "\n";
  wrap(out, doc.kind + " " + doc.no_options, 0, 0);
  for (const HelpList* list : {&doc.options, &doc.many_runs, &doc.key_scripts, &doc.exit_codes,
                               &doc.window_keys, &doc.environment}) {
    lay_out(out, *list);
  }
  out += '\n';
  wrap(out, doc.bugs, 0, 0);
  return out;
}

std::string version_text(const ProgramIdentity& program, const Texts& texts) {
  const CommandLineTexts& t = texts.command_line;
  std::string out = program.name + " (SPREDIX) " + program.version + "\n";
  for (const std::string& line :
       {program.copyright, std::string(t.licence), fill_in(t.font, {program.font_copyright}),
        std::string(t.free_software), std::string(t.no_warranty)}) {
    out += line + "\n";
  }
  return out;
}

}  // namespace spredix
