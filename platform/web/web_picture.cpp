// SPDX-License-Identifier: MIT
#include "platform/web/web_picture.h"

#include <algorithm>

#include "platform/web/web_js.h"
#include "services/screen.h"

namespace spredix {

// Expands the screen's pixels through a packed palette into an RGBA buffer and hands it to the
// page when the schedule says a present is due. attach sizes the buffer and gives the schedule its
// screen, and an upload needs both.
void WebPicture::attach(const Screen& screen) {
  colours_ = pack_palette(Screen::palette(), PixelOrder::kRgbaBytes);  // as ImageData holds them
  rgba_.assign(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight, 0);
  schedule_.attach(screen);
}

double WebPicture::next_wake(double now, double deadline) const {
  return std::min(deadline, schedule_.next_wake(now));
}

bool WebPicture::present_if_due(double now) {
  if (!schedule_.due(now)) return false;
  const PresentFrame frame = schedule_.present(now);
  // Without an upload rgba_ keeps the earlier pixels, and the 0 passed below tells the page so.
  if (frame.upload)
    expand_pixels(schedule_.screen().pixels(), rgba_.size(), colours_, rgba_.data());
  const CursorBar bar = frame.cursor.value_or(CursorBar{});
  spredix_web_present(rgba_.data(), frame.upload ? 1 : 0, bar.x, bar.y, bar.width, bar.height,
                      bar.colour.r, bar.colour.g, bar.colour.b);
  return true;
}

}  // namespace spredix
