// SPDX-License-Identifier: MIT
// The picture as a backend shows it: the screen's pixels in 32-bit colour,
// the text cursor's underline over them, scaled by the picture rule to the
// size the backend shows it at. Kept from one present to the next, so that
// only the rows that changed are scaled again (a toss changes a box and its
// counter, not the whole picture).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/common/picture_scale.h"
#include "platform/common/pixels.h"
#include "platform/common/present_schedule.h"

namespace spredix {

class Screen;

class ScaledPicture {
 public:
  explicit ScaledPicture(PixelOrder order);

  // The size to scale to; a new size scales the whole picture at the next
  // update. At the picture's own size there is nothing to scale.
  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // Takes the screen's picture with `cursor` over it; returns the runs of
  // target rows that differ from the last update's (all of them after a
  // resize), top to bottom.
  std::vector<RowRange> update(const Screen& screen, const std::optional<CursorBar>& cursor);
  // The target picture, width() x height(), as of the last update.
  const std::uint32_t* pixels() const;

 private:
  bool compose_row(const std::uint8_t* indices, const std::optional<CursorBar>& cursor,
                   bool cursor_changed, int y);

  PixelOrder order_;
  PixelPalette palette_;
  std::vector<std::uint32_t> source_;  // 640x480, as composed at the last update
  std::vector<std::uint8_t> indices_;  // the screen's pixels then
  std::optional<CursorBar> cursor_;    // and the cursor
  int width_, height_;
  std::unique_ptr<PictureScaler> scaler_;  // none at the picture's own size
  std::vector<std::uint32_t> target_;
  bool resized_ = true;
};

}  // namespace spredix
