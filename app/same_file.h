// SPDX-License-Identifier: MIT
// One output, one file: the files the options name (the outputs, and the
// inputs they could replace) checked against each other before a run, so
// that no output overwrites another or the file read.
#pragma once

#include <string>

#include "app/options.h"
#include "texts/texts.h"

namespace spredix {

// The one-line error when two of the options' files are one file (by device
// and inode when it exists, by its absolute name before; "-", /dev/stdout,
// /dev/fd/1 and the regular file standard output goes to count as standard
// output); empty when each has its own.
std::string same_file_error(const Options& options, const Texts& texts);

}  // namespace spredix
