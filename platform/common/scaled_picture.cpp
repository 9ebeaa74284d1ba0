// SPDX-License-Identifier: MIT
#include "platform/common/scaled_picture.h"

#include <algorithm>
#include <cstring>

#include "services/screen.h"

namespace spredix {

namespace {

constexpr int kWidth = Screen::kWidth, kHeight = Screen::kHeight;
constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

void paint(const CursorBar& bar, std::uint32_t colour, std::vector<std::uint32_t>& pixels) {
  for (int y = bar.y; y < bar.y + bar.height; ++y) {
    std::uint32_t* row = pixels.data() + static_cast<std::ptrdiff_t>(y) * kWidth;
    std::fill(row + bar.x, row + bar.x + bar.width, colour);
  }
}

}  // namespace

ScaledPicture::ScaledPicture(PixelOrder order)
    : order_(order),
      palette_(pack_palette(Screen::palette(), order)),
      source_(kPixels),
      previous_(kPixels),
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

std::vector<RowRange> ScaledPicture::update(const Screen& screen,
                                            const std::optional<CursorBar>& cursor) {
  std::swap(source_, previous_);
  expand_pixels(screen.pixels(), kPixels, palette_, source_.data());
  if (cursor) paint(*cursor, pack_colour(cursor->colour, order_), source_);
  const auto same = [this](int y) {
    const std::size_t at = static_cast<std::size_t>(y) * kWidth;
    return std::memcmp(source_.data() + at, previous_.data() + at,
                       kWidth * sizeof(std::uint32_t)) == 0;
  };
  // The runs of source rows that changed, each scaled on its own; runs
  // whose target rows meet are merged.
  std::vector<RowRange> changed;
  for (int y = 0; y < kHeight;) {
    if (!resized_ && same(y)) {
      ++y;
      continue;
    }
    const int first = y;
    while (y < kHeight && (resized_ || !same(y))) ++y;
    const RowRange rows =
        scaler_ ? scaler_->scale_changed(source_.data(), target_.data(), width_ * 4, first, y)
                : RowRange{first, y};
    if (!changed.empty() && changed.back().end >= rows.first) {
      changed.back().end = rows.end;
    } else {
      changed.push_back(rows);
    }
  }
  resized_ = false;
  return changed;
}

const std::uint32_t* ScaledPicture::pixels() const {
  return scaler_ ? target_.data() : source_.data();
}

}  // namespace spredix
