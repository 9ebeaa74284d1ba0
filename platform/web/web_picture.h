// SPDX-License-Identifier: MIT
// The page's picture: the screen on the page's canvas at its own 640x480,
// with the text cursor over it, presented by the shared schedule.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/common/pixels.h"
#include "platform/common/present_schedule.h"
#include "services/platform.h"

namespace spredix {

class WebPicture {
 public:
  void attach(const Screen& screen);
  double period() const { return schedule_.period(); }
  void show_text_cursor(std::optional<TextCursor> cursor, double now) {
    schedule_.show_text_cursor(cursor, now);
  }
  // The picture on the canvas is the screen's, as the page's state says.
  bool current() const { return !schedule_.picture_pending(); }
  // The earlier of `deadline` and the next moment a present may be wanted.
  double next_wake(double now, double deadline) const;
  // Presents when a present is due; returns whether it did.
  bool present_if_due(double now);

 private:
  PresentSchedule schedule_;
  PixelPalette colours_{};
  std::vector<std::uint32_t> rgba_;
};

}  // namespace spredix
