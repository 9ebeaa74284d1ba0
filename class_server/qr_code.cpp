// SPDX-License-Identifier: MIT
#include "class_server/qr_code.h"

#include <qrencode.h>

#include <memory>

namespace spredix::class_server {

namespace {

// Encodes a text as a QR code and draws it as terminal characters or as an SVG path. Both drawings
// walk a square grid of the code's width plus the quiet zone on either side and ask Code::dark
// about each module, so neither treats the border itself. A failed encoding leaves a null pointer,
// which both test before they call width() or dark().
constexpr int kQuietZone = 2;  // modules of light around the code

struct Code {
  std::unique_ptr<QRcode, void (*)(QRcode*)> code;
  int width() const { return code->width; }
  // Quiet zone included: outside the code is light.
  bool dark(int x, int y) const {
    const int w = code->width;
    x -= kQuietZone;
    y -= kQuietZone;
    if (x < 0 || y < 0 || x >= w || y >= w) return false;
    return (code->data[y * w + x] & 1) != 0;
  }
};

Code encoded(const std::string& text) {
  // Version 0 lets the library pick the smallest size that fits, and the final 1 keeps lower case
  // as it is.
  return {std::unique_ptr<QRcode, void (*)(QRcode*)>(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free)};
}

}  // namespace

std::string qr_terminal(const std::string& text) {
  const Code code = encoded(text);
  if (!code.code) return {};
  const int size = code.width() + 2 * kQuietZone;
  std::string out;
  // A line of text shows two module rows. QR widths are odd, so the last line's lower row lies
  // past the grid, where dark() answers light: width 21 gives size 25 and 13 lines.
  for (int y = 0; y < size; y += 2) {
    out += "\x1b[30;47m";
    for (int x = 0; x < size; ++x) {
      const bool top = code.dark(x, y), bottom = code.dark(x, y + 1);
      out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
    }
    out += "\x1b[0m\n";
  }
  return out;
}

std::string qr_svg(const std::string& text) {
  const Code code = encoded(text);
  if (!code.code) return {};
  const int size = code.width() + 2 * kQuietZone;
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                    std::to_string(size) + " " + std::to_string(size) +
                    "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" "
                    "fill=\"#fff\"/><path fill=\"#000\" d=\"";
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // One unit square per dark module, in viewBox units: the code's top left module gives M2
      // 2h1v1h-1z.
      if (code.dark(x, y)) out += "M" + std::to_string(x) + " " + std::to_string(y) + "h1v1h-1z";
    }
  }
  return out + "\"/></svg>\n";
}

}  // namespace spredix::class_server
