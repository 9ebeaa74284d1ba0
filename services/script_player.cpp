// SPDX-License-Identifier: MIT
#include "services/script_player.h"

#include <utility>

namespace spredix {

// Gathers the script into one entry per key, holding its snaps and the last wait before it; snaps
// left over form a final entry without a key. Typing a key moves pos_ on, while take_snapshots()
// itself passes the keyless entry.
ScriptPlayer::ScriptPlayer(const std::vector<ScriptItem>& items, OnSnapshot on_snapshot)
    : on_snapshot_(std::move(on_snapshot)) {
  PlannedKey next;
  for (const ScriptItem& item : items) {
    switch (item.kind) {
      case ScriptItem::Kind::Snap: next.snaps.push_back(item.name); break;
      case ScriptItem::Kind::Wait: next.delay = item.seconds; break;
      case ScriptItem::Kind::Key:
        next.key = item.key;
        plan_.push_back(std::move(next));
        next = PlannedKey{};
        break;
    }
  }
  if (!next.snaps.empty()) plan_.push_back(std::move(next));
}

std::optional<double> ScriptPlayer::next_due() const {
  const PlannedKey& next = plan_[pos_];
  if (!next.delay) return std::nullopt;
  return last_key_time_ + *next.delay;
}

KeyEvent ScriptPlayer::type_next(double when) {
  // This must precede the step of pos_, while it still points at this key's snaps.
  take_snapshots();
  const PlannedKey& next = plan_[pos_++];
  last_key_time_ = when;
  return *next.key;
}

void ScriptPlayer::take_snapshots() {
  if (pos_ >= plan_.size()) return;
  PlannedKey& next = plan_[pos_];
  for (const std::string& name : next.snaps) {
    if (on_snapshot_) on_snapshot_(name);
  }
  // Emptying the list keeps a second call before the same key from repeating them.
  next.snaps.clear();
  if (!next.key) ++pos_;
}

}  // namespace spredix
