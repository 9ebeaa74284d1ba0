// SPDX-License-Identifier: MIT
// A QR code of the students' address (libqrencode): for the terminal, in
// half-block characters, and as SVG for the dashboard.
#pragma once

#include <string>

namespace spredix::class_server {

// Lines of UTF-8 half blocks, black on white whatever the terminal's
// colours (ANSI colours), with the code's quiet zone; empty when the text
// does not fit in a QR code.
std::string qr_terminal(const std::string& text);
std::string qr_svg(const std::string& text);

}  // namespace spredix::class_server
