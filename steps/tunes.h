// SPDX-License-Identifier: MIT
// The tunes the procedures play, in music-string notation. The help pages
// carry their own tunes in the text tables.
#pragma once

#include <string_view>

namespace spredix::tunes {

// Before the menu answer is read.
inline constexpr std::string_view kMenuPrompt = "l6b-";
// A short note: before every parameter prompt, after the overflow message of
// choice 1, and for every position the filling-in phase fills.
inline constexpr std::string_view kNotice = "o4l12d";
// The picture or field is finished and waits for a key.
inline constexpr std::string_view kPictureFinished = "o2l6a>l12fedc+";
// A statistics page is complete and waits for a key.
inline constexpr std::string_view kStatisticsPageEnd = "l6d<a";
// The program ends from the main menu.
inline constexpr std::string_view kProgramEnd = "l12c+egb->d";

}  // namespace spredix::tunes
