// SPDX-License-Identifier: MIT
// A platform that a test types on as a user types on a window: keys fed for
// a moment of a virtual clock arrive at the first look at the platform from
// then on, and a wait ends when the next of them is due. When nothing more is
// fed and the program waits without end, the user closes the window.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "formats/key_script.h"
#include "services/platform.h"

namespace spredix::test {

class FeedPlatform final : public Platform {
 public:
  // Keys arrive `at` that clock time, after every key fed before.
  void feed(const KeyEvent& key, double at = 0) { fed_.push_back({std::max(at, last_at()), key}); }
  // A key script's keys: each <wait S> puts its key S seconds after the
  // previous key (the first: after now), a key without one at the same
  // moment; snaps are ignored.
  void feed(const std::string& keys) {
    const KeyScriptParse parsed = parse_key_script(keys);
    EXPECT_EQ(parsed.error, "") << keys;
    double at = std::max(last_at(), clock_);
    for (const ScriptItem& item : parsed.items) {
      if (item.kind == ScriptItem::Kind::Wait) at += item.seconds;
      if (item.kind == ScriptItem::Kind::Key) feed(item.key, at);
    }
  }

  double now() override { return clock_; }
  double time_of_day() override { return clock_; }
  void attach(const Screen&) override {}
  bool pump(std::vector<KeyEvent>& keys) override {
    ++pumps;
    while (!fed_.empty() && fed_.front().at <= clock_) {
      keys.push_back(fed_.front().key);
      fed_.pop_front();
    }
    return !closed_;
  }
  void wait_until(double deadline) override {
    const double next = fed_.empty() ? deadline : std::min(deadline, fed_.front().at);
    if (std::isfinite(next)) {
      clock_ = std::max(clock_, next);
    } else {
      closed_ = true;
    }
  }
  int audio_sample_rate() override { return 0; }
  void play_samples(const std::vector<std::int16_t>&, double seconds) override {
    sound_end_ = std::max(sound_end_, clock_) + seconds;
  }
  double sound_end() override { return sound_end_; }
  void set_waiting_for_key(bool waiting) override { waiting_for_key.push_back(waiting); }
  void show_text_cursor(std::optional<TextCursor> cursor) override {
    text_cursors.push_back(cursor);
  }

  std::uint64_t pumps = 0;                              // looks at the platform so far
  std::vector<bool> waiting_for_key;                    // each set_waiting_for_key, in order
  std::vector<std::optional<TextCursor>> text_cursors;  // each show_text_cursor, in order

 private:
  struct Fed {
    double at;
    KeyEvent key;
  };
  double last_at() const { return fed_.empty() ? 0 : fed_.back().at; }

  std::deque<Fed> fed_;
  double clock_ = 0;
  double sound_end_ = 0;
  bool closed_ = false;
};

}  // namespace spredix::test
