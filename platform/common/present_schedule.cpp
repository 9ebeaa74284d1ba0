// SPDX-License-Identifier: MIT
#include "platform/common/present_schedule.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "services/screen.h"

namespace spredix {

CursorBar cursor_bar(const TextCursor& cursor) {
  constexpr int kCellWidth = Screen::kWidth / Screen::kColumns;
  constexpr int kCellHeight = Screen::kHeight / Screen::kRows;
  constexpr int kThickness = 2;
  return CursorBar{(cursor.column - 1) * kCellWidth, cursor.row * kCellHeight - kThickness,
                   kCellWidth, kThickness,
                   Screen::palette()[static_cast<std::size_t>(cursor.colour & 0x0F)]};
}

void PresentSchedule::attach(const Screen& screen) {
  screen_ = &screen;
  reupload();
}

void PresentSchedule::reupload() {
  upload_needed_ = true;
  pacer_.redraw(1);
}

void PresentSchedule::show_text_cursor(std::optional<TextCursor> cursor, double now) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  blink_ = CursorBlink(now);
}

bool PresentSchedule::picture_changed() const {
  return upload_needed_ || screen_->version() != shown_version_;
}

std::optional<TextCursor> PresentSchedule::visible_cursor(double now) const {
  if (cursor_ && blink_.on(now)) return cursor_;
  return std::nullopt;
}

// A blink of the cursor counts as a change of the picture.
bool PresentSchedule::changed(double now) const {
  return picture_changed() || visible_cursor(now) != shown_cursor_;
}

bool PresentSchedule::picture_pending() const {
  return screen_ && !hidden_ && pacer_.wanted(picture_changed());
}

bool PresentSchedule::pending(double now) const {
  return screen_ && !hidden_ && pacer_.wanted(changed(now));
}

bool PresentSchedule::due(double now) const {
  return pending(now) && pacer_.due(now, changed(now));
}

double PresentSchedule::next_wake(double now) const {
  double wake = std::numeric_limits<double>::infinity();
  if (pending(now)) wake = pacer_.next_frame();
  if (cursor_ && !hidden_) wake = std::min(wake, blink_.next_change(now));
  return wake;
}

PresentFrame PresentSchedule::present(double now) {
  PresentFrame frame;
  frame.upload = picture_changed();
  shown_cursor_ = visible_cursor(now);
  if (shown_cursor_) frame.cursor = cursor_bar(*shown_cursor_);
  shown_version_ = screen_->version();
  upload_needed_ = false;
  pacer_.presented(now);
  return frame;
}

}  // namespace spredix
