// SPDX-License-Identifier: MIT
#include "app/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <functional>
#include <set>
#include <string_view>
#include <utility>

#include "formats/cp437.h"
#include "formats/errors.h"
#include "formats/line_input.h"
#include "formats/text_format.h"
#include "steps/parameters.h"

namespace spredix {

namespace {

// A value as it can be quoted on one line.
std::string shown(std::string_view value) { return "\"" + printable_excerpt(value, 60) + "\""; }

// What an option's value must be: how it is read (nullopt when it is not
// one) and what an error says it should have been.
template <class T>
struct ValueKind {
  std::string expected;
  std::function<std::optional<T>(std::string_view)> parse;
};

// Decimal digits only: no sign, no blank, no other base.
template <class T>
ValueKind<T> whole_number(T min, T max) {
  return {"a whole number from " + std::to_string(min) + " to " + std::to_string(max),
          [min, max](std::string_view text) -> std::optional<T> {
            if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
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

// A real as the program prints it, without the sign position and the
// trailing blank: .25, 10.
std::string plain(float value) {
  const std::string free = format_free(value);
  return free.substr(1, free.size() - 2);
}

// A real number as the density prompt reads it, above 0 and at most max.
ValueKind<float> positive_real(float max) {
  return {"a number above 0 and at most " + plain(max),
          [max](std::string_view text) -> std::optional<float> {
            const RealAnswer answer = parse_real_answer(text);
            if (text.empty() || answer.status != AnswerStatus::Accepted || !(answer.value > 0.0f) ||
                answer.value > max) {
              return std::nullopt;
            }
            return answer.value;
          }};
}

ValueKind<std::string> any_text() {
  return {"a text", [](std::string_view text) { return std::optional<std::string>(text); }};
}

ValueKind<std::string> non_empty(std::string expected) {
  return {std::move(expected), [](std::string_view text) {
            return text.empty() ? std::nullopt : std::optional<std::string>(text);
          }};
}

ValueKind<std::string> file_name() { return non_empty("a file name"); }
ValueKind<std::string> directory() { return non_empty("a directory"); }

// An option with one value of the given kind, stored in target (a T or an
// std::optional<T>) when the command line is valid.
template <class T, class Target>
void add_value(CLI::App& app, const std::string& name, const std::string& value_name, ValueKind<T> kind,
               Target& target, const std::string& description) {
  app.add_option_function<std::string>(
         name,
         [name, kind, &target](const std::string& text) {
           std::optional<T> value = kind.parse(text);
           if (!value) throw CLI::ValidationError(name, "expected " + kind.expected + ", got " + shown(text));
           target = std::move(*value);
         },
         description)
      ->type_name(value_name);
}

#if SPREDIX_HAVE_PNG
constexpr const char* kPlotHelp = "batch: a chart of the runs to FILE (BMP if FILE ends in .bmp, else PNG)";
#else
constexpr const char* kPlotHelp = "batch: a chart of the runs to FILE (BMP; FILE must end in .bmp)";
#endif
constexpr const char* kPlotScalesHelp = "batch: the chart across scales to FILE (as --plot)";

std::string extent_help(const char* what, const ExtentPrompt& p) {
  return std::string("batch: ") + what + " (" + std::to_string(p.min) + " to " + std::to_string(p.max) +
         ", default " + std::to_string(p.default_value) + ")";
}

// Many runs without a screen; the checks between them are check_batch's.
void add_batch_options(CLI::App& app, Options& o) {
  add_value(app, "--runs", "N", whole_number<std::uint32_t>(1, 1'000'000), o.runs,
            "batch: N runs (1 to 1000000) without a screen, a summary on stdout");
  add_value(app, "--choice", "C", whole_number(1, 2), o.choice,
            "batch: 1 random distribution, 2 homogeneous distribution");
  add_value(app, "--nx", "NX", whole_number(kNxPrompt.min, kNxPrompt.max), o.nx,
            extent_help("x-positions", kNxPrompt));
  add_value(app, "--ny", "NY", whole_number(kNyPrompt.min, kNyPrompt.max), o.ny,
            extent_help("y-positions", kNyPrompt));
  add_value(app, "--density", "D", positive_real(kDensityPrompt.max), o.density,
            "batch, choice 1: fill density (above 0, at most " + plain(kDensityPrompt.max) + ", default " +
                plain(kDensityPrompt.default_value) + ")");
  // No field's smaller extent is above the smaller of the maxima; the
  // smaller extent of this run's field is check_batch's.
  add_value(app, "--distance", "d", whole_number(kDistancePrompt.min, std::min(kNxPrompt.max, kNyPrompt.max)),
            o.distance,
            "batch, choice 2: min. distance (" + std::to_string(kDistancePrompt.min) +
                " to the smaller of NX and NY, default " + std::to_string(kDistancePrompt.default_value) + ")");
  add_value(app, "--jobs", "J", whole_number(1u, 1024u), o.jobs, "batch: threads (default: all cores)");
  add_value(app, "--csv", "FILE", file_name(), o.csv, "batch: one row per run to FILE (CSV)");
  add_value(app, "--plot", "FILE", file_name(), o.plot, kPlotHelp);
  app.add_flag("--scales", o.scales, "batch: figures across scales in the summary and CSV");
  add_value(app, "--plot-scales", "FILE", file_name(), o.plot_scales, kPlotScalesHelp);
  for (const char* interactive : {"--keys", "--keys-file", "--dump-text", "--dump-colours", "--dump-screen",
                                  "--snap-dir", "--log"}) {
    app.get_option("--runs")->excludes(interactive);
  }
}

// What CLI11 cannot say about the batch options: the ones that need
// --runs, the choice they belong to, and a distance beyond the field.
std::string check_batch(const CLI::App& app, const Options& o) {
  if (!o.runs) {
    for (const char* name : {"--choice", "--nx", "--ny", "--density", "--distance", "--jobs",
                             "--csv", "--plot", "--scales", "--plot-scales"}) {
      if (app.count(name) > 0) return std::string(name) + ": only with --runs";
    }
    return {};
  }
  if (!o.choice) return "--runs: needs --choice 1 or --choice 2";
  if (*o.choice == 2 && o.density) return "--density: only with --choice 1";
  if (*o.choice == 1 && o.distance) return "--distance: only with --choice 2";
  const int smaller = std::min(o.nx.value_or(kNxPrompt.default_value), o.ny.value_or(kNyPrompt.default_value));
  if (o.distance && *o.distance > smaller) {
    return "--distance: expected a whole number from 1 to " + std::to_string(smaller) +
           " (the smaller of NX and NY), got \"" + std::to_string(*o.distance) + "\"";
  }
  return {};
}

// The options, one line each; also the order of --help.
void add_options(CLI::App& app, Options& o) {
  app.add_flag("-h,--help", o.help, "show this text and end");
  app.add_flag("--version", o.version, "show the program's name and version and end");
  app.add_flag("--headless", o.headless, "no window, no sound, a virtual clock");
  add_value(app, "--seed", "N", whole_number<std::uint32_t>(0, 0xFFFFFFFFu), o.seed,
            "seed the random source with N (0 to 4294967295), not the clock");
  add_value(app, "--keys", "TEXT", any_text(), o.keys, "type the keys of the key script TEXT");
  add_value(app, "--keys-file", "FILE", file_name(), o.keys_file,
            "type the keys of the key script in FILE (not with --keys)");
  add_value(app, "--dump-text", "FILE", file_name(), o.dump_text,
            "at the end, write the text layer to FILE (30 lines, UTF-8)");
  add_value(app, "--dump-colours", "FILE", file_name(), o.dump_colours,
            "at the end, write the colour of each text cell to FILE");
  add_value(app, "--dump-screen", "FILE", file_name(), o.dump_screen,
            "at the end, write the screen to FILE as a PNG picture");
  add_value(app, "--snap-dir", "DIR", directory(), o.snap_dir,
            "where <snap NAME> writes NAME.txt, NAME.colours and NAME.png");
  add_value(app, "--log", "FILE", file_name(), o.log,
            "write tunes, waits, errors and the exit to FILE as JSON lines");
  app.get_option("--keys")->excludes("--keys-file");
  add_batch_options(app, o);
}

// The usage line first, then what running with no options does; each option
// as "-h, --help" or "--seed N", its description saying the rest.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() {
    label("OPTIONS", "options");
    column_width(25);
  }
  std::string make_description(const CLI::App*) const override { return {}; }
  std::string make_usage(const CLI::App* app, std::string name) const override {
    return CLI::Formatter::make_usage(app, std::move(name)) + app->get_description() + "\n";
  }
  std::string make_option_name(const CLI::Option* option, bool is_positional) const override {
    std::string names = CLI::Formatter::make_option_name(option, is_positional);
    for (std::size_t at = names.find(','); at != std::string::npos; at = names.find(',', at + 2)) {
      names.insert(at + 1, " ");
    }
    return names;
  }
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_items_expected_max() == 0 ? "" : " " + option->get_type_name();
  }
};

std::string help_footer() {
  const auto code = [](int c) { return "  " + std::to_string(c) + "  "; };
  return "Key scripts (UTF-8):\n"
         "  every character of code page 437, the blank included, types itself\n"
         "  <Enter> <Esc> <Backspace> <Tab>, <lt> for \"<\"\n"
         "  <Up> <Down> <Left> <Right> <Home> <End> <Ins> <Del> <PgUp> <PgDn> <F1> to <F12>\n"
         "  <Shift> <Ctrl> <Alt> (the key alone), <Ctrl+Break>, <Ctrl+NumLock>\n"
         "  <wait S>      type the next key S seconds (0 to 86400, e.g. 0.5) after the one before\n"
         "  <snap NAME>   take a snapshot when the program next waits for a key\n"
         "                (NAME: 1 to 64 letters, digits, \"_\" or \"-\")\n"
         "  Line ends in a keys file are ignored (use <Enter>); a tab is an error (use <Tab>).\n"
         "\n"
         "Exit codes:\n" +
         code(exit_code::kNormal) + "normal end\n" +
         code(exit_code::kUsage) + "bad option or value, or a file that cannot be read or written\n" +
         code(exit_code::kScriptExhausted) + "headless run: the key script ran out while the program waited\n" +
         code(exit_code::kBreak) + "Ctrl+Break (*Break* report)\n" +
         code(exit_code::kIllegalFunctionCall) + "Illegal function call\n" +
         code(exit_code::kOverflow) + "Overflow\n" +
         code(exit_code::kOutOfMemory) + "Out of memory\n" +
         code(exit_code::kSubscriptOutOfRange) + "Subscript out of range\n"
         "\n"
         "Window keys:\n"
         "  F11 or Alt+Enter          full screen on/off\n"
         "  Shift, Ctrl or Alt alone  a key press, counted when let go with no other key\n"
         "                            between (so Alt+Enter, Alt+Tab or a capital letter\n"
         "                            never also count)\n"
         "  Ctrl+Break (Ctrl+Pause), Ctrl+ScrollLock or Ctrl+C\n"
         "                            stop the program with the *Break* report\n"
         "  Pause or Ctrl+NumLock     pause until the next key (which is not kept)\n"
         "  closing the window (Alt+F4 under most window managers)\n"
         "                            ends the program";
}

// The command line of the program, described to CLI11.
std::unique_ptr<CLI::App> make_app(const std::string& program, Options& options) {
  auto app = std::make_unique<CLI::App>("With no options the program runs in its window.", program);
  app->set_help_flag();  // --help is ours: it prints and the program ends with exit code 0
  app->allow_extras();   // kept for our own one-line error
  app->formatter(std::make_shared<HelpFormatter>());
  app->option_defaults()->group("Options (each at most once; --name VALUE or --name=VALUE)");
  add_options(*app, options);
  app->footer(help_footer());
  return app;
}

bool takes_value(const CLI::Option& option) { return option.get_items_expected_max() > 0; }

// What CLI11 reads differently from this program, turned into its reading
// or into an error: a flag given a value, --name= (to CLI11 a missing
// value, here the empty one), and single-dash arguments other than a short
// option alone (CLI11 would read -h=1 or -hx as several short options).
// The argument after an option that takes a value is that value, whatever
// it looks like.
std::string prepare(const CLI::App& app, const std::vector<std::string>& args, std::vector<std::string>& out) {
  bool is_value = false;
  for (const std::string& arg : args) {
    if (std::exchange(is_value, false)) {
      out.push_back(arg);
      continue;
    }
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    const CLI::Option* option = app.get_option_no_throw(arg.substr(0, equals));
    if (option == nullptr && !arg.starts_with("--") && arg.size() > 2 && arg[0] == '-') {
      return "unknown option " + shown(arg) + " (see --help)";
    }
    if (option != nullptr && equals == std::string::npos) {
      is_value = takes_value(*option);
    } else if (option != nullptr && !takes_value(*option)) {
      return option->get_name() + ": takes no value";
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

std::string unexpected(const std::string& arg) {
  if (!arg.starts_with("-")) return "unexpected argument " + shown(arg) + " (see --help)";
  return "unknown option " + shown(arg.substr(0, arg.find('='))) + " (see --help)";
}

// CLI11's error on one line, in this program's words where it has them.
std::string one_line(const CLI::App& app, const CLI::ParseError& error) {
  if (const CLI::Option* option = given_twice(app)) return option->get_name() + ": given more than once";
  std::string text = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // A value option last on the line: "NAME: 1 required TYPE missing".
    return text.substr(0, text.find(':')) + ": missing value";
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
    // "A excludes B"
    const std::string_view separator = " excludes ";
    const std::size_t at = text.find(separator);
    if (at != std::string::npos) {
      return text.substr(0, at) + " and " + text.substr(at + separator.size()) + " cannot be used together";
    }
  }
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

OptionsParse parse_options(const std::vector<std::string>& args) {
  OptionsParse result;
  const auto app = make_app("", result.options);
  std::vector<std::string> prepared;
  result.error = prepare(*app, args, prepared);
  if (!result.error.empty()) return result;
  // CLI11 takes the arguments last first.
  std::reverse(prepared.begin(), prepared.end());
  try {
    app->parse(prepared);
  } catch (const CLI::ParseError& error) {
    result.error = one_line(*app, error);
    return result;
  }
  if (const CLI::Option* option = given_twice(*app)) {
    result.error = option->get_name() + ": given more than once";
  } else if (!app->remaining().empty()) {
    result.error = unexpected(app->remaining().front());
  } else {
    result.error = check_batch(*app, result.options);
  }
  return result;
}

std::string usage_text(const std::string& program) {
  Options unused;
  return make_app(program, unused)->help();
}

}  // namespace spredix
