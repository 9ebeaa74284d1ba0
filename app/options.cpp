#include "app/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <string_view>
#include <utility>

#include "formats/errors.h"

namespace spredix {

namespace {

enum class Id { Help, Headless, Seed, Keys, KeysFile, DumpText, DumpColours, DumpScreen, SnapDir, Log };

struct OptionDef {
  std::string_view name;
  Id id;
  bool takes_value;
};

constexpr std::array kOptionDefs = {
    OptionDef{"--help", Id::Help, false},          OptionDef{"-h", Id::Help, false},
    OptionDef{"--headless", Id::Headless, false},  OptionDef{"--seed", Id::Seed, true},
    OptionDef{"--keys", Id::Keys, true},           OptionDef{"--keys-file", Id::KeysFile, true},
    OptionDef{"--dump-text", Id::DumpText, true},  OptionDef{"--dump-colours", Id::DumpColours, true},
    OptionDef{"--dump-screen", Id::DumpScreen, true}, OptionDef{"--snap-dir", Id::SnapDir, true},
    OptionDef{"--log", Id::Log, true},
};

const OptionDef* find_option(std::string_view name) {
  const auto it = std::find_if(kOptionDefs.begin(), kOptionDefs.end(), [name](const OptionDef& s) { return s.name == name; });
  return it == kOptionDefs.end() ? nullptr : &*it;
}

// A value as it can be quoted on one line.
std::string quoted(std::string_view value) {
  constexpr std::size_t kMaxShown = 60;
  std::string out = "\"";
  for (char c : value.substr(0, kMaxShown)) out.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
  if (value.size() > kMaxShown) out += "...";
  return out + "\"";
}

std::optional<std::uint32_t> parse_seed(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  OptionsParse run() {
    for (std::size_t i = 0; i < args_.size() && result_.error.empty(); ++i) argument(i);
    if (result_.error.empty() && result_.options.keys && result_.options.keys_file) {
      result_.error = "--keys and --keys-file cannot be used together";
    }
    return std::move(result_);
  }

 private:
  // Handles args_[i], and the value after it when the option takes one.
  void argument(std::size_t& i) {
    const std::string_view arg = args_[i];
    const auto equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
    const std::string_view name = arg.substr(0, equals);
    const OptionDef* def = find_option(name);
    if (def == nullptr) {
      result_.error = (arg.starts_with("-") ? "unknown option " : "unexpected argument ") + quoted(name) +
                      " (see --help)";
      return;
    }
    if (!seen_.insert(def->id).second) {
      result_.error = std::string(def->name) + ": given more than once";
      return;
    }
    if (!def->takes_value) {
      if (equals != std::string_view::npos) {
        result_.error = std::string(name) + ": takes no value";
      } else {
        set_flag(def->id);
      }
      return;
    }
    if (equals != std::string_view::npos) {
      set_value(*def, std::string(arg.substr(equals + 1)));
    } else if (i + 1 < args_.size()) {
      set_value(*def, args_[++i]);
    } else {
      result_.error = std::string(name) + ": missing value";
    }
  }

  void set_flag(Id id) {
    if (id == Id::Help) result_.options.help = true;
    if (id == Id::Headless) result_.options.headless = true;
  }

  void set_value(const OptionDef& def, std::string value) {
    Options& o = result_.options;
    if (def.id == Id::Seed) {
      o.seed = parse_seed(value);
      if (!o.seed) {
        result_.error = "--seed: expected a whole number from 0 to 4294967295, got " + quoted(value);
      }
      return;
    }
    if (def.id == Id::Keys) {
      o.keys = std::move(value);
      return;
    }
    if (value.empty()) {
      result_.error = std::string(def.name) + ": expected a " +
                      (def.id == Id::SnapDir ? "directory" : "file name") + ", got \"\"";
      return;
    }
    path_field(def.id) = std::move(value);
  }

  std::string& path_field(Id id) {
    Options& o = result_.options;
    switch (id) {
      case Id::KeysFile:
        if (!o.keys_file) o.keys_file.emplace();
        return *o.keys_file;
      case Id::DumpText:
        return o.dump_text;
      case Id::DumpColours:
        return o.dump_colours;
      case Id::DumpScreen:
        return o.dump_screen;
      case Id::SnapDir:
        return o.snap_dir;
      default:
        return o.log;
    }
  }

  const std::vector<std::string>& args_;
  std::set<Id> seen_;
  OptionsParse result_;
};

}  // namespace

OptionsParse parse_options(const std::vector<std::string>& args) { return Parser(args).run(); }

std::string usage_text(const std::string& program) {
  const auto code = [](int c) { return "  " + std::to_string(c) + "  "; };
  return "Usage: " + program + " [options]\n"
         "With no options the program runs in its window.\n"
         "\n"
         "Options (each at most once; --name VALUE or --name=VALUE):\n"
         "  -h, --help             show this text and end\n"
         "  --headless             no window, no sound, a virtual clock\n"
         "  --seed N               seed the random source with N (0 to 4294967295), not the clock\n"
         "  --keys TEXT            type the keys of the key script TEXT\n"
         "  --keys-file FILE       type the keys of the key script in FILE (not with --keys)\n"
         "  --dump-text FILE       at the end, write the text layer to FILE (30 lines, UTF-8)\n"
         "  --dump-colours FILE    at the end, write the colour of each text cell to FILE\n"
         "  --dump-screen FILE     at the end, write the screen to FILE as a PNG picture\n"
         "  --snap-dir DIR         where <snap NAME> writes NAME.txt, NAME.colours and NAME.png\n"
         "  --log FILE             write tunes, waits, errors and the exit to FILE as JSON lines\n"
         "\n"
         "Key scripts (UTF-8):\n"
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
         "  F11 or Alt+Enter       full screen on/off\n"
         "  Ctrl+Break or Ctrl+C   stop the program with the *Break* report\n"
         "  Ctrl+NumLock           pause until the next key\n"
         "  closing the window     ends the program\n";
}

}  // namespace spredix
