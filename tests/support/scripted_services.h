// SPDX-License-Identifier: MIT
// Services options for an in-process headless run typed by a key script,
// and the program's procedures run that way.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "formats/key_script.h"
#include "platform/headless/headless_platform.h"
#include "services/services.h"
#include "steps/program.h"

namespace spredix::test {

inline ServicesOptions scripted_options(const std::string& keys) {
  ServicesOptions so;
  so.headless = true;
  const KeyScriptParse parsed = parse_key_script(keys);
  EXPECT_EQ(parsed.error, "") << keys;
  so.script = parsed.items;
  return so;
}

// The procedures on a headless platform with an opened screen, seeded as
// --seed does, typed by a key script; the event log is kept.
class ScriptedProgram {
 public:
  explicit ScriptedProgram(const std::string& keys, std::uint32_t seed = 1)
      : io(platform_, logged_options(keys, seed, log_)), program{io, {}} {
    io.open_graphics_screen();
    io.seed_random_from_clock();
  }

  // Runs a procedure to its end; the exit code when the program ended (3
  // when the keys ran out at a key wait), -1 when it returned.
  template <class Step>
  int run(Step step) {
    try {
      step();
    } catch (const ProgramEnd& end) {
      return end.code;
    }
    return -1;
  }

  // Text row `row` from `column` on, a blank for a cell not written.
  std::string text(int row, int column, int length) const {
    std::string s;
    for (int c = column; c < column + length; ++c) {
      const Screen::Cell& cell = io.screen().cell(row, c);
      s += cell.written ? static_cast<char>(cell.character) : ' ';
    }
    return s;
  }

  std::string log() const { return log_.str(); }

 private:
  static ServicesOptions logged_options(const std::string& keys, std::uint32_t seed,
                                        std::ostream& log) {
    ServicesOptions so = scripted_options(keys);
    so.seed = seed;
    so.log = &log;
    return so;
  }

  HeadlessPlatform platform_;
  std::ostringstream log_;

 public:
  Services io;
  Program program;
};

}  // namespace spredix::test
