// SPDX-License-Identifier: MIT
#include "platform/common/picture_scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "services/screen.h"

namespace spredix {

namespace {

// Fits the picture into a space and resamples it to that size. place_picture() picks the size and
// position; a PictureScaler then works out once, for columns and rows, which source pixels lie
// under each target pixel and with what weight. scale_changed() walks the target rows and hands
// each to one of two scale_row() versions, a quick one for at most two source pixels per axis and
// a general one, or copies the row above. Weights are integers throughout, so flat areas keep
// their exact colour.
constexpr int kChannels = 4;
constexpr int kFractionBits = 24;  // two axes of kUnit = 2^12 each

}  // namespace

std::optional<ScaleMode> parse_scale_mode(std::string_view name) {
  if (name == "whole") return ScaleMode::kWhole;
  if (name == "fit") return ScaleMode::kFit;
  return std::nullopt;
}

std::string_view scale_mode_name(ScaleMode mode) {
  return mode == ScaleMode::kWhole ? "whole" : "fit";
}

PicturePlace place_picture(int space_width, int space_height, ScaleMode mode) {
  // A space of no size counts as one pixel, so that the factors and the clamps below have a valid
  // range.
  const int w = std::max(1, space_width), h = std::max(1, space_height);
  // In 1920x1080 the axes allow 3 and 2, so the factor is 2: a 1280x960 picture at (320, 60).
  // "fit" takes 2.25 there: 1440x1080 at (240, 0).
  const int whole = std::min(w / Screen::kWidth, h / Screen::kHeight);
  PicturePlace place;
  if (mode == ScaleMode::kWhole && whole >= 1) {
    place.width = Screen::kWidth * whole;
    place.height = Screen::kHeight * whole;
  } else {
    const double factor =
        std::min(static_cast<double>(w) / Screen::kWidth, static_cast<double>(h) / Screen::kHeight);
    // Rounding may neither push the picture out of the space nor make it vanish.
    place.width = std::clamp(static_cast<int>(std::lround(Screen::kWidth * factor)), 1, w);
    place.height = std::clamp(static_cast<int>(std::lround(Screen::kHeight * factor)), 1, h);
  }
  place.x = (w - place.width) / 2;
  place.y = (h - place.height) / 2;
  return place;
}

// Source pixel i covers [i * target, (i + 1) * target) and target pixel o
// covers [o * source, (o + 1) * source), in units of 1/target of a source
// pixel. The weights are the overlaps in kUnit / source, rounded by their
// running sum, so that each target pixel's add up to kUnit exactly.
std::vector<PictureScaler::Span> PictureScaler::spans(int source, int target,
                                                      std::vector<std::uint32_t>& weights) {
  std::vector<Span> result(static_cast<std::size_t>(target));
  const auto s = static_cast<std::int64_t>(source), t = static_cast<std::int64_t>(target);
  for (std::int64_t o = 0; o < t; ++o) {
    const std::int64_t begin = o * s, end = begin + s;
    Span& span = result[static_cast<std::size_t>(o)];
    span.first = static_cast<int>(begin / t);
    // An index and not a pointer: the vector still grows, and may move, as further weights are
    // added.
    span.weights = static_cast<int>(weights.size());
    std::int64_t covered = 0;
    std::uint32_t given = 0;
    for (std::int64_t i = span.first; i * t < end; ++i) {
      covered += std::min(end, (i + 1) * t) - std::max(begin, i * t);
      // Rounding the running sum carries the remainder on. Three source pixels on one target pixel
      // give sums of 1365, 2731 and 4096, so weights of 1365, 1366 and 1365; rounded singly, they
      // would add up to 4095.
      const auto running = static_cast<std::uint32_t>((covered * kUnit + s / 2) / s);
      weights.push_back(running - given);
      given = running;
      ++span.count;
    }
  }
  return result;
}

PictureScaler::PictureScaler(int source_width, int source_height, int target_width,
                             int target_height)
    : source_width_(source_width),
      source_height_(source_height),
      target_width_(target_width),
      target_height_(target_height) {
  columns_ = spans(source_width, target_width, weights_);
  rows_ = spans(source_height, target_height, weights_);
  const auto in_pairs = [](const std::vector<Span>& axis) {
    return std::all_of(axis.begin(), axis.end(), [](const Span& s) { return s.count <= 2; });
  };
  // Both axes must qualify, since the quick scale_row() reads pairs in both directions. A picture
  // made wider but lower leaves both lists empty and goes the general way.
  if (in_pairs(columns_) && in_pairs(rows_)) {
    column_pairs_ = pairs(columns_);
    row_pairs_ = pairs(rows_);
  }
}

std::vector<PictureScaler::Pair> PictureScaler::pairs(const std::vector<Span>& spans) const {
  std::vector<Pair> result;
  for (const Span& span : spans) {
    const std::uint32_t* w = weights_.data() + span.weights;
    // Naming the same pixel twice keeps the read inside the picture: for the last column, first +
    // 1 would lie beyond it.
    result.push_back(span.count == 1 ? Pair{span.first, span.first, w[0], 0}
                                     : Pair{span.first, span.first + 1, w[0], w[1]});
  }
  return result;
}

namespace {

std::uint32_t blend(const std::uint32_t (&p)[4], const std::uint32_t (&w)[4]) {
  std::uint32_t c[kChannels] = {};
  for (int k = 0; k < 4; ++k) {
    c[0] += w[k] * (p[k] & 0xFFu);
    c[1] += w[k] * (p[k] >> 8 & 0xFFu);
    c[2] += w[k] * (p[k] >> 16 & 0xFFu);
    c[3] += w[k] * (p[k] >> 24);
  }
  // Half a unit rounds to nearest. The sums just fit 32 bits: 255 * 2^24 + 2^23 is 4286578688,
  // below 2^32, so weights adding up to more than 2^24 could overflow.
  constexpr std::uint32_t kHalf = 1u << (kFractionBits - 1);
  return ((c[0] + kHalf) >> kFractionBits) | ((c[1] + kHalf) >> kFractionBits) << 8 |
         ((c[2] + kHalf) >> kFractionBits) << 16 | ((c[3] + kHalf) >> kFractionBits) << 24;
}

}  // namespace

void PictureScaler::scale_row(const std::uint32_t* source, const Pair& row,
                              std::uint32_t* out) const {
  const std::uint32_t* a = source + static_cast<std::ptrdiff_t>(row.first) * source_width_;
  const std::uint32_t* b = source + static_cast<std::ptrdiff_t>(row.second) * source_width_;
  for (const Pair& column : column_pairs_) {
    const std::uint32_t p[4] = {a[column.first], a[column.second], b[column.first],
                                b[column.second]};
    // Four equal pixels need no blending, as the weights sum to one; this also skips the
    // multiplications.
    if (((p[0] ^ p[1]) | (p[0] ^ p[2]) | (p[0] ^ p[3])) == 0) {
      *out++ = p[0];
      continue;
    }
    // In the order of p. The row's and the column's weights each sum to 4096, so these four sum to
    // 2^24.
    const std::uint32_t w[4] = {row.w0 * column.w0, row.w0 * column.w1, row.w1 * column.w0,
                                row.w1 * column.w1};
    *out++ = blend(p, w);
  }
}

// Pixel by pixel over the source pixels under each target pixel. Where
// they are all one colour, as over most of a picture of 16 colours, the
// target pixel is that colour: the weights add up to exactly one.
void PictureScaler::scale_row(const std::uint32_t* source, const Span& row,
                              std::uint32_t* out) const {
  const std::uint32_t* row_weights = weights_.data() + row.weights;
  const std::uint32_t* top = source + static_cast<std::ptrdiff_t>(row.first) * source_width_;
  for (const Span& column : columns_) {
    const std::uint32_t* corner = top + column.first;
    const std::uint32_t first = *corner;
    bool plain = true;
    // Stops after the first source row that holds another colour.
    for (int ky = 0; ky < row.count && plain; ++ky) {
      const std::uint32_t* in = corner + static_cast<std::ptrdiff_t>(ky) * source_width_;
      for (int kx = 0; kx < column.count; ++kx) plain = plain && in[kx] == first;
    }
    if (plain) {
      *out++ = first;
      continue;
    }
    const std::uint32_t* column_weights = weights_.data() + column.weights;
    std::uint32_t c[kChannels] = {};
    for (int ky = 0; ky < row.count; ++ky) {
      const std::uint32_t* in = corner + static_cast<std::ptrdiff_t>(ky) * source_width_;
      for (int kx = 0; kx < column.count; ++kx) {
        // A pixel's share is the product of its shares along the two axes.
        const std::uint32_t weight = row_weights[ky] * column_weights[kx];
        const std::uint32_t p = in[kx];
        c[0] += weight * (p & 0xFFu);
        c[1] += weight * (p >> 8 & 0xFFu);
        c[2] += weight * (p >> 16 & 0xFFu);
        c[3] += weight * (p >> 24);
      }
    }
    constexpr std::uint32_t kHalf = 1u << (kFractionBits - 1);
    *out++ = ((c[0] + kHalf) >> kFractionBits) | ((c[1] + kHalf) >> kFractionBits) << 8 |
             ((c[2] + kHalf) >> kFractionBits) << 16 | ((c[3] + kHalf) >> kFractionBits) << 24;
  }
}

void PictureScaler::scale(const std::uint32_t* source, std::uint32_t* target,
                          int target_pitch) const {
  scale_changed(source, target, target_pitch, 0, source_height_);
}

RowRange PictureScaler::scale_changed(const std::uint32_t* source, std::uint32_t* target,
                                      int target_pitch, int first_row, int end_row) const {
  // Starts the wrong way round, so that the first row scaled sets both ends and no row at all
  // leaves it empty.
  RowRange done{target_height_, 0};
  // The pitch is in bytes and may exceed the row's width, so rows are stepped through as bytes.
  auto* out_row = reinterpret_cast<unsigned char*>(target);
  for (int y = 0; y < target_height_; ++y, out_row += target_pitch) {
    const Span& row = rows_[static_cast<std::size_t>(y)];
    // Skips rows that lie wholly outside the change: a target row over source rows 4 and 5 is left
    // alone when the change begins at row 6.
    if (row.first >= end_row || row.first + row.count <= first_row) continue;
    auto* out = reinterpret_cast<std::uint32_t*>(out_row);
    // The copy further down relies on the row above being up to date. It is: equal pairs mean the
    // same source rows, so that row passed the same test and was written just before.
    if (row_pairs_.empty()) {
      scale_row(source, row, out);
    } else if (y > 0 && row_pairs_[static_cast<std::size_t>(y)] ==
                            row_pairs_[static_cast<std::size_t>(y - 1)]) {
      // The row above lies over the same source rows in the same shares.
      std::memcpy(out, out_row - target_pitch, static_cast<std::size_t>(target_width_) * 4);
    } else {
      scale_row(source, row_pairs_[static_cast<std::size_t>(y)], out);
    }
    done.first = std::min(done.first, y);
    // Source rows only move down as y grows, so the rows scaled follow one another without gaps.
    done.end = y + 1;
  }
  return done.empty() ? RowRange{} : done;
}

std::vector<std::uint32_t> scale_picture(const std::vector<std::uint32_t>& source, int source_width,
                                         int source_height, int target_width, int target_height) {
  std::vector<std::uint32_t> target(static_cast<std::size_t>(target_width) * target_height);
  // The new image has no padding: its pitch is the width times four bytes.
  PictureScaler(source_width, source_height, target_width, target_height)
      .scale(source.data(), target.data(), target_width * 4);
  return target;
}

}  // namespace spredix
