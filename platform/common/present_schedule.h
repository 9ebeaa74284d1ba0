// SPDX-License-Identifier: MIT
// When a backend presents the screen's picture, and what it shows then:
// the picture, uploaded again only when it changed, and the text cursor's
// underline over it in the on phase of its blink. At most one present a
// display frame (FramePacer); none while the backend shows nothing (a
// minimised window). The window and the page present by this one schedule.
#pragma once

#include <cstdint>
#include <optional>

#include "formats/palette.h"
#include "platform/common/cursor_blink.h"
#include "platform/common/frame_pacer.h"
#include "services/platform.h"

namespace spredix {

class Screen;

// The text cursor's underline: the two bottom pixel rows of its cell, in
// the picture's own 640x480 pixels, in the answer's colour.
struct CursorBar {
  int x = 0, y = 0, width = 0, height = 0;
  Rgb colour{};
  friend bool operator==(const CursorBar&, const CursorBar&) = default;
};

CursorBar cursor_bar(const TextCursor& cursor);

// What one present shows.
struct PresentFrame {
  bool upload = false;              // the screen's pixels changed since they were last sent
  std::optional<CursorBar> cursor;  // drawn over the picture
};

class PresentSchedule {
 public:
  void attach(const Screen& screen);
  bool attached() const { return screen_ != nullptr; }
  const Screen& screen() const { return *screen_; }

  double period() const { return pacer_.period(); }
  void set_period(double seconds) { pacer_.set_period(seconds); }
  // At least `frames` more presents, changed picture or not (after a
  // resize, an exposure...).
  void redraw(int frames = 1) { pacer_.redraw(frames); }
  // The backend lost its copy of the picture (a render device reset): the
  // next present uploads it again.
  void reupload();
  // While hidden no present is wanted and the cursor wakes nobody.
  void set_hidden(bool hidden) { hidden_ = hidden; }

  void show_text_cursor(std::optional<TextCursor> cursor, double now);

  // The picture itself (not the cursor's blink) is not shown yet, or a
  // redraw is asked for.
  bool picture_pending() const;
  // A present is wanted: the picture, or the cursor as it shows at `now`,
  // differs from the last present, or a redraw is asked for.
  bool pending(double now) const;
  // Wanted, and a display frame has passed since the last present.
  bool due(double now) const;
  // When a present may next be wanted or due: the pending picture's frame,
  // or the cursor's next blink; infinity when neither.
  double next_wake(double now) const;
  // What to present at `now`, counted as presented.
  PresentFrame present(double now);

 private:
  bool picture_changed() const;
  std::optional<TextCursor> visible_cursor(double now) const;
  bool changed(double now) const;

  const Screen* screen_ = nullptr;
  std::uint64_t shown_version_ = 0;
  bool upload_needed_ = true;
  bool hidden_ = false;
  FramePacer pacer_;
  std::optional<TextCursor> cursor_;
  CursorBlink blink_;
  std::optional<TextCursor> shown_cursor_;  // as last presented
};

}  // namespace spredix
