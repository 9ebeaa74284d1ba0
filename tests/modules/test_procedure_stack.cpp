// SPDX-License-Identifier: MIT
// The procedures running, and the one that names the place of an error.
#include <gtest/gtest.h>

#include <stdexcept>

#include "services/procedure_stack.h"

namespace spredix {
namespace {

TEST(ProcedureStack, TheInnermostProcedureAnErrorLeavesNamesIt) {
  ProcedureStack stack;
  EXPECT_EQ(stack.error_location(), "main program");
  {
    auto menu = stack.enter("main_menu");
    { auto done = stack.enter("ask_nx"); }  // left normally: names nothing
    try {
      auto outer = stack.enter("run_random_distribution");
      auto inner = stack.enter("show_occupancy_statistics");
      throw std::runtime_error("error");
    } catch (const std::runtime_error&) {}
  }
  EXPECT_EQ(stack.error_location(), "show_occupancy_statistics");
}

}  // namespace
}  // namespace spredix
