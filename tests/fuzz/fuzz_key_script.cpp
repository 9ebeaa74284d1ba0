// SPDX-License-Identifier: MIT
// Key scripts on arbitrary input: a valid script holds only sane items and
// reads back the same when written out again; an invalid one gets a one-line
// message.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/cp437.h"
#include "formats/key_script.h"
#include "formats/keys.h"
#include "support/fuzz_support.h"

namespace spredix::fuzz {
namespace {

std::optional<std::string> extended_name(std::uint8_t scan_code) {
  switch (scan_code) {
    case scan::kUp: return "Up";
    case scan::kDown: return "Down";
    case scan::kLeft: return "Left";
    case scan::kRight: return "Right";
    case scan::kHome: return "Home";
    case scan::kEnd: return "End";
    case scan::kIns: return "Ins";
    case scan::kDel: return "Del";
    case scan::kPgUp: return "PgUp";
    case scan::kPgDn: return "PgDn";
    case scan::kF11: return "F11";
    case scan::kF12: return "F12";
    default: break;
  }
  if (scan_code >= scan::kF1 && scan_code <= scan::kF10)
    return "F" + std::to_string(scan_code - scan::kF1 + 1);
  return std::nullopt;
}

bool is_name_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == '-';
}

// The item written as script text.
std::string written(const ScriptItem& item) {
  switch (item.kind) {
    case ScriptItem::Kind::Wait: {
      char text[400];
      const auto r =
          std::to_chars(std::begin(text), std::end(text), item.seconds, std::chars_format::fixed);
      return "<wait " + std::string(text, r.ptr) + ">";
    }
    case ScriptItem::Kind::Snap: return "<snap " + item.name + ">";
    case ScriptItem::Kind::Key: break;
  }
  const KeyEvent& k = item.key;
  switch (k.kind) {
    case KeyEvent::Kind::Character:
      switch (k.code) {
        case ascii::kEnter: return "<Enter>";
        case ascii::kEsc: return "<Esc>";
        case ascii::kBackspace: return "<Backspace>";
        case ascii::kTab: return "<Tab>";
        case '<': return "<lt>";
        default: return cp437_to_utf8(k.code);
      }
    case KeyEvent::Kind::Extended: return "<" + extended_name(k.code).value_or("?") + ">";
    case KeyEvent::Kind::Modifier: return "<Shift>";
    case KeyEvent::Kind::Break: return "<Ctrl+Break>";
    case KeyEvent::Kind::Pause: return "<Ctrl+NumLock>";
    case KeyEvent::Kind::Close: return "<Close>";
  }
  return "<?>";
}

void check_item(std::string_view script, const ScriptItem& item) {
  switch (item.kind) {
    case ScriptItem::Kind::Wait:
      SPREDIX_FUZZ_CHECK(std::isfinite(item.seconds) && item.seconds >= 0 && item.seconds <= 86400,
                         shown(script) + ": wait of " + std::to_string(item.seconds) + " s");
      return;
    case ScriptItem::Kind::Snap:
      SPREDIX_FUZZ_CHECK(!item.name.empty() && item.name.size() <= 64,
                         shown(script) + ": snap name " + shown(item.name));
      for (char c : item.name)
        SPREDIX_FUZZ_CHECK(is_name_char(c), shown(script) + ": snap name " + shown(item.name));
      return;
    case ScriptItem::Kind::Key: break;
  }
  const KeyEvent& k = item.key;
  switch (k.kind) {
    case KeyEvent::Kind::Character:
      SPREDIX_FUZZ_CHECK(k.code != 0, shown(script) + ": a NUL character key");
      return;
    case KeyEvent::Kind::Extended:
      SPREDIX_FUZZ_CHECK(extended_name(k.code).has_value(),
                         shown(script) + ": scan code " + std::to_string(k.code));
      return;
    case KeyEvent::Kind::Modifier:
    case KeyEvent::Kind::Break:
    case KeyEvent::Kind::Pause:
    case KeyEvent::Kind::Close:
      SPREDIX_FUZZ_CHECK(k.code == 0, shown(script) + ": a code on a key without one");
      return;
  }
  SPREDIX_FUZZ_CHECK(false, shown(script) + ": a key of no known kind");
}

bool same(const ScriptItem& a, const ScriptItem& b) {
  return a.kind == b.kind && a.key == b.key && a.seconds == b.seconds && a.name == b.name;
}

void check_reads_back(std::string_view script, const KeyScriptParse& parsed,
                      const std::string& separator) {
  std::string again;
  for (const ScriptItem& item : parsed.items) again += written(item) + separator;
  const KeyScriptParse back = parse_key_script(again);
  SPREDIX_FUZZ_CHECK(back.error.empty(),
                     shown(script) + " written out as " + shown(again) + " fails: " + back.error);
  SPREDIX_FUZZ_CHECK(back.items.size() == parsed.items.size(),
                     shown(script) + " written out as " + shown(again) + " reads back as " +
                         std::to_string(back.items.size()) + " items, not " +
                         std::to_string(parsed.items.size()));
  for (std::size_t i = 0; i < back.items.size(); ++i) {
    SPREDIX_FUZZ_CHECK(same(back.items[i], parsed.items[i]), shown(script) + " written out as " +
                                                                 shown(again) + ": item " +
                                                                 std::to_string(i) + " differs");
  }
}

}  // namespace
}  // namespace spredix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace spredix;
  using namespace spredix::fuzz;
  if (size > 4096) return 0;
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const KeyScriptParse parsed = parse_key_script(script);

  if (!parsed.error.empty()) {
    // One line, fit for a one-line message on stderr.
    for (char c : parsed.error) {
      const auto u = static_cast<unsigned char>(c);
      SPREDIX_FUZZ_CHECK(u >= 0x20 && u != 0x7F, "control character in the error for " +
                                                     shown(script) + ": " + shown(parsed.error));
    }
    SPREDIX_FUZZ_CHECK(parsed.error.size() < 300,
                       "long error for " + shown(script) + ": " + shown(parsed.error));
    std::size_t lines = 1;
    for (char c : script) lines += c == '\n' ? 1 : 0;
    SPREDIX_FUZZ_CHECK(parsed.error.starts_with("line "), shown(parsed.error));
    const long line = std::strtol(parsed.error.c_str() + 5, nullptr, 10);
    SPREDIX_FUZZ_CHECK(line >= 1 && static_cast<std::size_t>(line) <= lines,
                       "error line out of the script: " + shown(parsed.error));
    return 0;
  }
  // A byte gives at most one item, but the ten bytes of <hold KEY S> at
  // least give the key and then a wait and the key for each repeat.
  const auto hold_items =
      1 + 2 * static_cast<std::size_t>(kMaxHoldSeconds / kHeldKeyRepeatSeconds + 1e-9);
  SPREDIX_FUZZ_CHECK(parsed.items.size() <= size + size / 10 * hold_items,
                     shown(script) + ": more items than its bytes and holds give");
  for (const ScriptItem& item : parsed.items) check_item(script, item);
  check_reads_back(script, parsed, "");
  // Line ends between items are ignored.
  check_reads_back(script, parsed, "\n");
  check_reads_back(script, parsed, "\r\n");
  return 0;
}
