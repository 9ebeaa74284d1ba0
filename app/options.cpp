// SPDX-License-Identifier: MIT
#include "app/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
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
// The options --help leaves out: the page's workers use them.
constexpr const char* kHiddenGroup = "hidden";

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

// The command line being read: where the options go, the language of the
// errors, and the error of a value (CLI11 stops at the first).
struct Reading {
  Options& options;
  const CommandLineTexts& texts;
  std::string value_error;
};

// An option with one value of the given kind, stored in target (a T or an
// std::optional<T>) when the command line is valid.
template <class T, class Target>
void add_value(CLI::App& app, Reading& reading, const std::string& name,
               std::string_view value_name, ValueKind<T> kind, Target& target,
               const std::string& description) {
  app.add_option_function<std::string>(
         name,
         [name, kind, &target, &reading](const std::string& text) {
           std::optional<T> value = kind.parse(text);
           if (!value) {
             reading.value_error =
                 fill_in(reading.texts.errors.expected, {name, kind.expected, shown(text)});
             throw CLI::ValidationError(name, reading.value_error);
           }
           target = std::move(*value);
         },
         description)
      ->type_name(std::string(value_name));
}

// Many runs without a screen; the checks between them are check_batch's.
void add_batch_options(CLI::App& app, Reading& r) {
  const OptionHelp& h = r.texts.options;
  const OptionErrors& e = r.texts.errors;
  Options& o = r.options;
  const auto number = [](auto value) { return std::to_string(value); };
  add_value(app, r, "--runs", "N", whole_number<std::uint32_t>(e, 1, kMostRuns), o.runs,
            fill_in(h.runs, {"1", number(kMostRuns)}));
  add_value(app, r, "--choice", "C", whole_number(e, 1, 2), o.choice, std::string(h.choice));
  const auto extent = [&](std::string_view help, const ExtentPrompt& p) {
    return fill_in(help, {number(p.min), number(p.max), number(p.default_value)});
  };
  add_value(app, r, "--nx", "NX", whole_number(e, kNxPrompt.min, kNxPrompt.max), o.nx,
            extent(h.nx, kNxPrompt));
  add_value(app, r, "--ny", "NY", whole_number(e, kNyPrompt.min, kNyPrompt.max), o.ny,
            extent(h.ny, kNyPrompt));
  add_value(
      app, r, "--density", "D", positive_real(e, kDensityPrompt.max), o.density,
      fill_in(h.density, {real_text(kDensityPrompt.max), real_text(kDensityPrompt.default_value)}));
  // No field's smaller extent is above the smaller of the maxima; the
  // smaller extent of this run's field is check_batch's.
  add_value(
      app, r, "--distance", "d",
      whole_number(e, kDistancePrompt.min, std::min(kNxPrompt.max, kNyPrompt.max)), o.distance,
      fill_in(h.distance, {number(kDistancePrompt.min), number(kDistancePrompt.default_value)}));
  add_value(app, r, "--jobs", "J", whole_number(e, 1u, kMostJobs), o.jobs, std::string(h.jobs));
  add_value(app, r, "--csv", h.file_value, non_empty(e.file_name), o.csv, std::string(h.csv));
  add_value(app, r, "--plot", h.file_value, non_empty(e.file_name), o.plot,
            std::string(SPREDIX_HAVE_PNG ? h.plot : h.plot_bmp_only));
  app.add_flag("--scales", o.scales, std::string(h.scales));
  add_value(app, r, "--plot-scales", h.file_value, non_empty(e.file_name), o.plot_scales,
            std::string(h.plot_scales));
  add_value(app, r, "--sums", h.file_value, non_empty(e.file_name), o.sums, "");
  add_value(app, r, "--from-sums", h.file_value, non_empty(e.file_name), o.from_sums, "");
  add_value(app, r, "--wall-ms", "MS", whole_number(e, 0u, kMostWallMs), o.wall_ms, "");
  for (const char* hidden : {"--sums", "--from-sums", "--wall-ms"})
    app.get_option(hidden)->group(kHiddenGroup);
  app.get_option("--sums")->excludes("--from-sums");
  for (const char* interactive : {"--scale", "--keys", "--keys-file", "--dump-text",
                                  "--dump-colours", "--dump-screen", "--snap-dir", "--log"}) {
    app.get_option("--runs")->excludes(interactive);
  }
}

// What CLI11 cannot say about the batch options: the ones that need
// --runs, the choice they belong to, and a distance beyond the field.
std::string check_batch(const CLI::App& app, const Options& o, const OptionErrors& e) {
  if (!o.runs) {
    for (const char* name :
         {"--choice", "--nx", "--ny", "--density", "--distance", "--jobs", "--csv", "--plot",
          "--scales", "--plot-scales", "--sums", "--from-sums", "--wall-ms"}) {
      if (app.count(name) > 0) return fill_in(e.only_with, {name, "--runs"});
    }
    return {};
  }
  if (!o.choice) return std::string(e.runs_needs_choice);
  if (*o.choice == 2 && o.density) return fill_in(e.only_with, {"--density", "--choice 1"});
  if (*o.choice == 1 && o.distance) return fill_in(e.only_with, {"--distance", "--choice 2"});
  if (o.wall_ms && o.from_sums.empty()) return fill_in(e.only_with, {"--wall-ms", "--from-sums"});
  const int smaller =
      std::min(o.nx.value_or(kNxPrompt.default_value), o.ny.value_or(kNyPrompt.default_value));
  if (o.distance && *o.distance > smaller) {
    return fill_in(e.distance_beyond,
                   {"--distance", std::to_string(kDistancePrompt.min), std::to_string(smaller),
                    shown(std::to_string(*o.distance))});
  }
  return {};
}

// The options, one line each; also the order of --help.
void add_options(CLI::App& app, Reading& r) {
  const OptionHelp& h = r.texts.options;
  const OptionErrors& e = r.texts.errors;
  Options& o = r.options;
  app.add_flag("-h,--help", o.help, std::string(h.help));
  app.add_flag("--version", o.version, std::string(h.version));
  app.add_flag("--headless", o.headless, std::string(h.headless));
  add_value(app, r, "--seed", "N", whole_number<std::uint32_t>(e, 0, kHighestSeed), o.seed,
            fill_in(h.seed, {"0", std::to_string(kHighestSeed)}));
  add_value(app, r, "--scale", "whole|fit", scale_mode(e), o.scale, std::string(h.scale));
  add_value(app, r, "--keys", h.text_value, any_text(e), o.keys, std::string(h.keys));
  add_value(app, r, "--keys-file", h.file_value, non_empty(e.file_name), o.keys_file,
            std::string(h.keys_file));
  add_value(app, r, "--dump-text", h.file_value, non_empty(e.file_name), o.dump_text,
            std::string(h.dump_text));
  add_value(app, r, "--dump-colours", h.file_value, non_empty(e.file_name), o.dump_colours,
            std::string(h.dump_colours));
  add_value(app, r, "--dump-screen", h.file_value, non_empty(e.file_name), o.dump_screen,
            std::string(h.dump_screen));
  add_value(app, r, "--snap-dir", h.directory_value, non_empty(e.directory), o.snap_dir,
            std::string(h.snap_dir));
  add_value(app, r, "--log", h.file_value, non_empty(e.file_name), o.log, std::string(h.log));
  app.get_option("--keys")->excludes("--keys-file");
  add_batch_options(app, r);
}

// The command line of the program, described to CLI11.
std::unique_ptr<CLI::App> make_app(Reading& reading) {
  auto app = std::make_unique<CLI::App>();
  app->set_help_flag();  // --help is ours: it prints and the program ends with exit code 0
  app->allow_extras();   // kept for our own one-line error
  add_options(*app, reading);
  return app;
}

bool takes_value(const CLI::Option& option) { return option.get_items_expected_max() > 0; }

// What CLI11 reads differently from this program, turned into its reading
// or into an error: a flag given a value, --name= (to CLI11 a missing
// value, here the empty one), and single-dash arguments other than a short
// option alone (CLI11 would read -h=1 or -hx as several short options).
// The argument after an option that takes a value is that value, whatever
// it looks like.
std::string prepare(const CLI::App& app, const OptionErrors& errors,
                    const std::vector<std::string>& args, std::vector<std::string>& out) {
  bool is_value = false;
  for (const std::string& arg : args) {
    if (std::exchange(is_value, false)) {
      out.push_back(arg);
      continue;
    }
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    const CLI::Option* option = app.get_option_no_throw(arg.substr(0, equals));
    if (option == nullptr && !arg.starts_with("--") && arg.size() > 2 && arg[0] == '-') {
      return fill_in(errors.unknown_option, {shown(arg)});
    }
    if (option != nullptr && equals == std::string::npos) {
      is_value = takes_value(*option);
    } else if (option != nullptr && !takes_value(*option)) {
      return fill_in(errors.takes_no_value, {option->get_name()});
    } else if (option != nullptr && equals + 1 == arg.size()) {
      out.insert(out.end(), {arg.substr(0, equals), ""});
      continue;
    }
    out.push_back(arg);
  }
  return {};
}

// The first option given twice, in the order of the command line.
const CLI::Option* given_twice(const CLI::App& app) {
  std::set<const CLI::Option*> seen;
  for (const CLI::Option* option : app.parse_order()) {
    if (!seen.insert(option).second) return option;
  }
  return nullptr;
}

std::string unexpected(const std::string& arg, const OptionErrors& errors) {
  if (!arg.starts_with("-")) return fill_in(errors.unexpected_argument, {shown(arg)});
  return fill_in(errors.unknown_option, {shown(arg.substr(0, arg.find('=')))});
}

// The options an exclusion names, from CLI11's "A excludes B".
std::optional<std::pair<std::string, std::string>> excluded_pair(const std::string& text) {
  const std::string_view separator = " excludes ";
  const std::size_t at = text.find(separator);
  if (at == std::string::npos) return std::nullopt;
  return std::pair{text.substr(0, at), text.substr(at + separator.size())};
}

// CLI11's error on one line, in this program's words.
std::string one_line(const CLI::App& app, const CLI::ParseError& error, const Reading& reading) {
  const OptionErrors& errors = reading.texts.errors;
  if (const CLI::Option* option = given_twice(app))
    return fill_in(errors.given_twice, {option->get_name()});
  if (!reading.value_error.empty()) return reading.value_error;
  std::string text = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // A value option last on the line: "NAME: 1 required TYPE missing".
    return fill_in(errors.missing_value, {text.substr(0, text.find(':'))});
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
    if (const auto pair = excluded_pair(text))
      return fill_in(errors.not_together, {pair->first, pair->second});
  }
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// "-h, --help" or "--seed N", as --help lists an option.
std::string option_term(const CLI::Option& option) {
  std::string names;
  for (const std::string& name : option.get_snames()) names += "-" + name + ", ";
  for (const std::string& name : option.get_lnames()) names += "--" + name + ", ";
  names.resize(names.size() - 2);
  if (takes_value(option)) {
    names += ' ';
    names += option.get_type_name();
  }
  return names;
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
  Reading reading{result.options, texts.command_line, {}};
  const OptionErrors& errors = texts.command_line.errors;
  const auto app = make_app(reading);
  std::vector<std::string> prepared;
  result.error = prepare(*app, errors, args, prepared);
  if (!result.error.empty()) return result;
  // CLI11 takes the arguments last first.
  std::reverse(prepared.begin(), prepared.end());
  try {
    app->parse(prepared);
  } catch (const CLI::ParseError& error) {
    result.error = one_line(*app, error, reading);
    return result;
  }
  if (const CLI::Option* option = given_twice(*app)) {
    result.error = fill_in(errors.given_twice, {option->get_name()});
  } else if (!app->remaining().empty()) {
    result.error = unexpected(app->remaining().front(), errors);
  } else {
    result.error = check_batch(*app, result.options, errors);
  }
  return result;
}

HelpDocument help_document(const ProgramIdentity& program, const Texts& texts) {
  const CommandLineTexts& t = texts.command_line;
  Options unused;
  Reading reading{unused, t, {}};
  const auto app = make_app(reading);
  HelpDocument doc;
  doc.usage = fill_in(t.usage, {program.name});
  doc.summary = t.summary;
  doc.kind = fill_in(t.kind, {std::string(program.dutch ? t.dutch_texts : t.english_texts),
                              std::string(program.checked ? t.checked_build : t.fast_build)});
  doc.no_options = t.no_options;
  doc.options = {std::string(t.options_heading), kTextColumn, {}, {}};
  for (const CLI::Option* option : app->get_options()) {
    if (option->get_group() == kHiddenGroup) continue;
    doc.options.items.emplace_back(option_term(*option), option->get_description());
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
