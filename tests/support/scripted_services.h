// Services options for an in-process headless run typed by a key script.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "formats/key_script.h"
#include "services/services.h"

namespace spredix::test {

inline ServicesOptions scripted_options(const std::string& keys) {
  ServicesOptions so;
  so.headless = true;
  const KeyScriptParse parsed = parse_key_script(keys);
  EXPECT_EQ(parsed.error, "") << keys;
  so.script = parsed.items;
  return so;
}

}  // namespace spredix::test
