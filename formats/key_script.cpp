// SPDX-License-Identifier: MIT
#include "formats/key_script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <utility>

#include "formats/ascii.h"
#include "formats/cp437.h"

namespace spredix {

namespace {

// Turns the text of a key script into a list of items in one pass from left to right. The loop in
// run gives each "<" to token, which looks up a key name or passes the text on to wait, snap or
// hold; anything else goes to character, which maps one UTF-8 character to its code page 437 byte.
// The handlers append to result_.items or set result_.error. A set error stops the loop, so the
// first one is reported, and the items read before it stay in the result.
struct NamedKey {
  std::string_view name;
  KeyEvent key;
};

// Names match exactly, case included. "lt" is needed because a plain "<" in the text opens a
// token.
const std::array kNamedKeys = {
    NamedKey{"Enter", KeyEvent::character(ascii::kEnter)},
    NamedKey{"Esc", KeyEvent::character(ascii::kEsc)},
    NamedKey{"Backspace", KeyEvent::character(ascii::kBackspace)},
    NamedKey{"Tab", KeyEvent::character(ascii::kTab)},
    NamedKey{"Space", KeyEvent::character(' ')},
    NamedKey{"lt", KeyEvent::character('<')},
    NamedKey{"Up", KeyEvent::extended(scan::kUp)},
    NamedKey{"Down", KeyEvent::extended(scan::kDown)},
    NamedKey{"Left", KeyEvent::extended(scan::kLeft)},
    NamedKey{"Right", KeyEvent::extended(scan::kRight)},
    NamedKey{"Home", KeyEvent::extended(scan::kHome)},
    NamedKey{"End", KeyEvent::extended(scan::kEnd)},
    NamedKey{"Ins", KeyEvent::extended(scan::kIns)},
    NamedKey{"Del", KeyEvent::extended(scan::kDel)},
    NamedKey{"PgUp", KeyEvent::extended(scan::kPgUp)},
    NamedKey{"PgDn", KeyEvent::extended(scan::kPgDn)},
    NamedKey{"Shift", KeyEvent::modifier()},
    NamedKey{"Ctrl", KeyEvent::modifier()},
    NamedKey{"Alt", KeyEvent::modifier()},
    NamedKey{"Ctrl+Break", KeyEvent::ctrl_break()},
    NamedKey{"Ctrl+NumLock", KeyEvent::pause()},
    NamedKey{"Close", KeyEvent::close()},
};

std::optional<KeyEvent> function_key_named(std::string_view name) {
  for (int n = 1; n <= 12; ++n) {
    const std::string number = std::to_string(n);
    // The size is compared first, so name[0] is not read from an empty name. Comparing with the
    // printed number rejects "F01" and "F13".
    if (name.size() == number.size() + 1 && name[0] == 'F' && name.substr(1) == number)
      return function_key(n);
  }
  return std::nullopt;
}

std::optional<KeyEvent> named_key(std::string_view name) {
  for (const auto& k : kNamedKeys) {
    if (k.name == name) return k.key;
  }
  return function_key_named(name);
}

// Digits, optionally followed by "." and more digits.
std::optional<double> parse_seconds(std::string_view text) {
  const auto point = text.find('.');
  const auto whole = text.substr(0, point);
  const auto fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  // Checked before the conversion because from_chars alone would also take "-1", "1e3" or "inf".
  // Both ".5" and "5." are rejected.
  const bool well_formed =
      !whole.empty() && std::all_of(whole.begin(), whole.end(), ascii::is_digit) &&
      (point == std::string_view::npos ||
       (!fraction.empty() && std::all_of(fraction.begin(), fraction.end(), ascii::is_digit)));
  if (!well_formed) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A digit run too long for a double fails through ec; 86400 itself is still accepted.
  if (ec != std::errc{} || end != text.data() + text.size() || value > kMaxWaitSeconds)
    return std::nullopt;
  return value;
}

bool is_name_char(char c) {
  return ascii::is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == '-';
}

bool is_snap_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxSnapName &&
         std::all_of(name.begin(), name.end(), is_name_char);
}

// A token as it can be shown on one line of an error message.
std::string shown(std::string_view token) { return printable_excerpt(token, 40); }

// "<token>", as an error names it.
std::string quoted_token(std::string_view inner) {
  std::string out = "<";
  out += shown(inner);
  out += '>';
  return out;
}

std::string hex_code(char32_t c) {
  char buffer[16];
  // Pads to at least four digits, so 0x1B shows as U+001B; even eight digits fit the buffer.
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  KeyScriptParse run() {
    while (pos_ < text_.size() && result_.error.empty()) {
      if (text_[pos_] == '<') {
        token();
      } else {
        character();
      }
    }
    return std::move(result_);
  }

 private:
  void fail(const std::string& what) {
    // Only character advances line_, so an error in a token that spans a newline names the line of
    // its "<".
    result_.error = "line " + std::to_string(line_) + ": " + what;
  }

  void key(KeyEvent k) { result_.items.push_back({ScriptItem::Kind::Key, k, 0, {}}); }

  void token() {
    // The first ">" closes the token, so no name or argument can contain one.
    const auto close = text_.find('>', pos_ + 1);
    if (close == std::string_view::npos) {
      fail("\"<\" without a closing \">\": " + shown(text_.substr(pos_)));
      return;
    }
    const auto inner = text_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
    // Key names go first. The prefixes below include the blank, so a bare "<wait>" is reported as
    // an unknown key.
    if (const auto k = named_key(inner)) {
      key(*k);
    } else if (inner.starts_with("wait ")) {
      wait(inner);
    } else if (inner.starts_with("snap ")) {
      snap(inner);
    } else if (inner.starts_with("hold ")) {
      hold(inner);
    } else {
      const std::string token = quoted_token(inner);
      fail("unknown key " + token);
    }
  }

  void wait(std::string_view inner) {
    const auto seconds = parse_seconds(inner.substr(5));
    if (!seconds) {
      const std::string most = std::to_string(static_cast<long>(kMaxWaitSeconds));
      fail(quoted_token(inner) + ": expected a number of seconds from 0 to " + most);
      return;
    }
    result_.items.push_back({ScriptItem::Kind::Wait, {}, *seconds, {}});
  }

  // "hold KEY S": KEY one character or a key's name, S its seconds.
  void hold(std::string_view inner) {
    const auto args = inner.substr(5);
    // Splitting at the last blank lets KEY itself be a blank: in "hold   2" the arguments are two
    // blanks and "2", giving the key " " and 2 seconds. A blank at position 0 means KEY is empty.
    const auto space = args.rfind(' ');
    const auto seconds = space == std::string_view::npos || space == 0
                             ? std::nullopt
                             : parse_seconds(args.substr(space + 1));
    const std::string most = std::to_string(static_cast<long>(kMaxHoldSeconds));
    if (!seconds || *seconds > kMaxHoldSeconds) {
      fail(quoted_token(inner) + ": expected a key and a number of seconds from 0 to " + most);
      return;
    }
    const auto held = held_key(args.substr(0, space));
    if (!held) {
      fail(quoted_token(inner) + ": " + shown(args.substr(0, space)) +
           " is not a key that repeats");
      return;
    }
    // The small addition keeps a quotient that lands just under a whole number from losing a
    // repeat. For 1.5 seconds there are 45 repeats: one key, then 45 pairs of wait and key. With 0
    // seconds only the first press remains.
    const auto repeats = static_cast<long>(*seconds / kHeldKeyRepeatSeconds + 1e-9);
    key(*held);
    for (long i = 0; i < repeats; ++i) {
      result_.items.push_back({ScriptItem::Kind::Wait, {}, kHeldKeyRepeatSeconds, {}});
      key(*held);
    }
  }

  // A key as <hold> names it: one character, or a name of a character or
  // an extended key (the modifiers, Ctrl+Break, Ctrl+NumLock and Close do
  // not repeat).
  static std::optional<KeyEvent> held_key(std::string_view name) {
    std::optional<KeyEvent> k = named_key(name);
    if (!k) {
      std::size_t at = 0;
      const auto c = next_utf8(name, at);
      // The whole name must be a single character, so at has to reach its end.
      if (!c || at != name.size() || *c < 0x20 || (*c >= 0x7F && *c < 0xA0)) return std::nullopt;
      const auto byte = unicode_to_cp437(*c);
      if (!byte) return std::nullopt;
      k = KeyEvent::character(*byte);
    }
    if (k->kind != KeyEvent::Kind::Character && k->kind != KeyEvent::Kind::Extended)
      return std::nullopt;
    return k;
  }

  void snap(std::string_view inner) {
    const auto name = inner.substr(5);
    if (!is_snap_name(name)) {
      const std::string longest = std::to_string(kMaxSnapName);
      fail(quoted_token(inner) + ": the name must be 1 to " + longest +
           " letters, digits, \"_\" or \"-\"");
      return;
    }
    result_.items.push_back({ScriptItem::Kind::Snap, {}, 0, std::string(name)});
  }

  void character() {
    // Kept because next_utf8 moves pos_ even when it fails; the byte reported counts from 1 over
    // the whole script, not the line.
    const std::size_t start = pos_;
    const auto c = next_utf8(text_, pos_);
    if (!c) {
      fail("malformed UTF-8 at byte " + std::to_string(start + 1));
      return;
    }
    // Line ends type nothing, so a script can be wrapped freely; a carriage return is skipped too,
    // and Enter has to be written as <Enter>.
    if (*c == U'\n') {
      ++line_;
      return;
    }
    if (*c == U'\r') return;
    // Must precede the control range below, which would otherwise catch the tab with the less
    // helpful message.
    if (*c == U'\t') {
      fail("a tab in the text is not a key: write <Tab>");
      return;
    }
    if (*c < 0x20 || (*c >= 0x7F && *c < 0xA0)) {
      fail("control character " + hex_code(*c) + " in the text");
      return;
    }
    const auto byte = unicode_to_cp437(*c);
    if (!byte) {
      // The character can be quoted raw here, as control characters have already been turned away.
      fail("character " + hex_code(*c) + " \"" + std::string(text_.substr(start, pos_ - start)) +
           "\" is not in code page 437");
      return;
    }
    key(KeyEvent::character(*byte));
  }

  // A view, not a copy: the script text must outlive the parser.
  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  KeyScriptParse result_;
};

}  // namespace

KeyScriptParse parse_key_script(std::string_view text) { return Parser(text).run(); }

}  // namespace spredix
