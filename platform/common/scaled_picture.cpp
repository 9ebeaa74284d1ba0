// SPDX-License-Identifier: MIT
#include "platform/common/scaled_picture.h"

#include <algorithm>
#include <cstring>

#include "services/screen.h"

namespace spredix {

namespace {

constexpr int kWidth = Screen::kWidth, kHeight = Screen::kHeight;
constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

}  // namespace

ScaledPicture::ScaledPicture(PixelOrder order)
    : order_(order),
      palette_(pack_palette(Screen::palette(), order)),
      source_(kPixels),
      indices_(kPixels),
      width_(kWidth),
      height_(kHeight) {}

void ScaledPicture::resize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  resized_ = true;
  if (width == kWidth && height == kHeight) {
    scaler_.reset();
    target_.clear();
  } else {
    scaler_ = std::make_unique<PictureScaler>(kWidth, kHeight, width, height);
    target_.assign(static_cast<std::size_t>(width) * height, 0);
  }
}

// Row y composed anew into source_ when its screen pixels or the cursor
// over it changed (composing the whole picture at each present cost most of
// the present); true when the composed row differs from before.
bool ScaledPicture::compose_row(const std::uint8_t* indices, const std::optional<CursorBar>& cursor,
                                bool cursor_changed, int y) {
  const auto under = [y](const std::optional<CursorBar>& bar) {
    return bar && y >= bar->y && y < bar->y + bar->height;
  };
  const std::size_t at = static_cast<std::size_t>(y) * kWidth;
  const bool same_indices = std::memcmp(indices + at, indices_.data() + at, kWidth) == 0;
  if (!resized_ && same_indices && !(cursor_changed && (under(cursor) || under(cursor_))))
    return false;
  std::uint32_t row[kWidth];
  expand_pixels(indices + at, kWidth, palette_, row);
  if (under(cursor))
    std::fill(row + cursor->x, row + cursor->x + cursor->width,
              pack_colour(cursor->colour, order_));
  std::uint32_t* composed = source_.data() + at;
  if (!resized_ && std::memcmp(row, composed, sizeof row) == 0) return false;
  std::memcpy(composed, row, sizeof row);
  return true;
}

std::vector<RowRange> ScaledPicture::update(const Screen& screen,
                                            const std::optional<CursorBar>& cursor) {
  const bool cursor_changed = cursor != cursor_;
  const std::uint8_t* indices = screen.pixels();
  // The runs of rows that changed, each scaled on its own; runs whose
  // target rows meet are merged.
  std::vector<RowRange> changed;
  int run_first = -1;
  const auto end_run = [&](int y) {
    if (run_first < 0) return;
    const RowRange rows =
        scaler_ ? scaler_->scale_changed(source_.data(), target_.data(), width_ * 4, run_first, y)
                : RowRange{run_first, y};
    if (!changed.empty() && changed.back().end >= rows.first) {
      changed.back().end = rows.end;
    } else {
      changed.push_back(rows);
    }
    run_first = -1;
  };
  for (int y = 0; y < kHeight; ++y) {
    if (!compose_row(indices, cursor, cursor_changed, y)) {
      end_run(y);
    } else if (run_first < 0) {
      run_first = y;
    }
  }
  end_run(kHeight);
  std::memcpy(indices_.data(), indices, kPixels);
  cursor_ = cursor;
  resized_ = false;
  return changed;
}

const std::uint32_t* ScaledPicture::pixels() const {
  return scaler_ ? target_.data() : source_.data();
}

}  // namespace spredix
