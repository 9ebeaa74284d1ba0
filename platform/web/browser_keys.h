// SPDX-License-Identifier: MIT
// What a key press on the page means: a browser's KeyboardEvent, reduced
// to its key, its modifiers and its repeat flag, as the program's key and
// whether the page's own action for it is prevented. No browser types, so
// that it builds and is tested natively too.
#pragma once

#include <optional>
#include <string_view>

#include "formats/keys.h"
#include "platform/common/modifier_tracker.h"

namespace spredix {

struct BrowserKey {
  std::string_view key;  // KeyboardEvent.key
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
  bool repeat = false;
};

struct BrowserKeyAction {
  std::optional<KeyEvent> key;       // what the program reads, if anything
  bool prevent = false;              // the browser does not scroll, move the focus...
  std::optional<Modifier> modifier;  // Shift, Ctrl or Alt: it counts at its release, if alone
};

BrowserKeyAction map_browser_key(const BrowserKey& event);

// Which modifier KeyboardEvent.key names, if any (AltGraph is an Alt).
std::optional<Modifier> browser_modifier(std::string_view key);

}  // namespace spredix
