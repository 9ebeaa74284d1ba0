// SPDX-License-Identifier: MIT
// How the 640x480 picture fills the space a window or a page gives it, in
// device pixels, and how it is scaled to that size: by the largest whole
// factor as blocks of pixels, and the rest of the way by area, each target
// pixel the average of the picture under it, weighted by how much of each
// pixel it covers. So every program pixel keeps a share of the target at any
// factor: no row or column is dropped below 1x, no stroke comes out twice as
// wide as another above it, and a whole factor gives exact blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace spredix {

enum class ScaleMode : std::uint8_t {
  kWhole,  // the largest whole factor that fits; below 1x as "fit"
  kFit,    // as large as fits, aspect kept
};

std::optional<ScaleMode> parse_scale_mode(std::string_view name);  // "whole" or "fit"
std::string_view scale_mode_name(ScaleMode mode);

// Where the picture goes in a space, in device pixels: at (x, y) from the
// space's top left, width x height; the rest of the space stays black.
struct PicturePlace {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PicturePlace&, const PicturePlace&) = default;
};

// The picture in a space of space_width x space_height device pixels,
// centred; at least 1x1 however small the space.
PicturePlace place_picture(int space_width, int space_height, ScaleMode mode);

// Rows first to end - 1 of an image; none when first == end.
struct RowRange {
  int first = 0, end = 0;
  bool empty() const { return first >= end; }
  friend bool operator==(const RowRange&, const RowRange&) = default;
};

// Scales images of source_width x source_height 32-bit pixels to
// target_width x target_height, each of the four bytes of a pixel a channel
// of its own (any channel order). Made once for a pair of sizes.
class PictureScaler {
 public:
  PictureScaler(int source_width, int source_height, int target_width, int target_height);

  int target_width() const { return target_width_; }
  int target_height() const { return target_height_; }
  // target_pitch: bytes from one target row to the next.
  void scale(const std::uint32_t* source, std::uint32_t* target, int target_pitch) const;
  // Only the target rows over source rows first_row to end_row - 1, for a
  // source that changed there alone since `target` was scaled from it;
  // returns the target rows scaled.
  RowRange scale_changed(const std::uint32_t* source, std::uint32_t* target, int target_pitch,
                         int first_row, int end_row) const;

  // A target pixel's share of the source pixels, along one axis: the
  // source pixels from `first` on, with weights summing to kUnit.
  static constexpr std::uint32_t kUnit = 4096;
  struct Span {
    int first = 0;
    int count = 0;
    int weights = 0;  // index of the first weight in weights_
  };

 private:
  // The spans of one axis, and their weights appended to `weights`.
  static std::vector<Span> spans(int source, int target, std::vector<std::uint32_t>& weights);
  void scale_row(const std::uint32_t* source, const Span& row, std::uint32_t* out) const;

  // From 1x up each target pixel lies over at most two source pixels along
  // each axis: then the spans are pairs (a second weight of 0 over the
  // same pixel where there is one), read without a loop.
  struct Pair {
    int first = 0, second = 0;
    std::uint32_t w0 = 0, w1 = 0;
    friend bool operator==(const Pair&, const Pair&) = default;
  };
  std::vector<Pair> pairs(const std::vector<Span>& spans) const;
  void scale_row(const std::uint32_t* source, const Pair& row, std::uint32_t* out) const;

  int source_width_, source_height_, target_width_, target_height_;
  std::vector<Span> columns_, rows_;
  std::vector<std::uint32_t> weights_;
  std::vector<Pair> column_pairs_, row_pairs_;  // empty below 1x
};

// The scaler's output as a new image; for tests and tools.
std::vector<std::uint32_t> scale_picture(const std::vector<std::uint32_t>& source, int source_width,
                                         int source_height, int target_width, int target_height);

}  // namespace spredix
