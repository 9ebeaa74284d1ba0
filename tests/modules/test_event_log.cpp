// SPDX-License-Identifier: MIT
#include "services/event_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>

namespace spredix {
namespace {

// Checks the exact text an EventLog writes, one JSON object a line. Each Row pairs a call on the
// log with the line it must give, and Writes runs that call on a string stream and compares the
// whole output. Event times go in as seconds and come out as whole milliseconds, while waits stay
// in seconds.
struct Row {
  std::string name;
  std::function<void(EventLog&)> write;
  std::string line;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Row.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class Writes : public testing::TestWithParam<Row> {};

TEST_P(Writes, ExactlyThisLine) {
  std::ostringstream out;
  EventLog log(&out);
  GetParam().write(log);
  EXPECT_EQ(out.str(), GetParam().line + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    EventLog, Writes,
    testing::Values(
        Row{"tune", [](EventLog& l) { l.tune(0, "l6b-"); }, R"({"t":0,"tune":"l6b-"})"},
        Row{"quote and backslash escaped", [](EventLog& l) { l.tune(1.5, R"(a"b\c)"); },
            R"({"t":1500,"tune":"a\"b\\c"})"},
        Row{"control bytes as \\u00XX", [](EventLog& l) { l.tune(0, "\x01\n\x1f "); },
            R"({"t":0,"tune":"\u0001\u000a\u001f "})"},
        Row{"high bytes as they are", [](EventLog& l) { l.error(0, "\x7f\x80\xff"); },
            "{\"t\":0,\"error\":\"\x7f\x80\xff\"}"},
        Row{"error", [](EventLog& l) { l.error(3, "*Break*"); }, R"({"t":3000,"error":"*Break*"})"},
        Row{"exit", [](EventLog& l) { l.exit(12.25, 4); }, R"({"t":12250,"exit":4})"},
        // Milliseconds round to nearest, halves away from zero.
        Row{"time rounded", [](EventLog& l) { l.exit(0.0625, 0); }, R"({"t":63,"exit":0})"},
        Row{"time rounded down", [](EventLog& l) { l.exit(0.0004, 0); }, R"({"t":0,"exit":0})"},
        // Numbers: six decimals at most, trailing zeros and a bare point dropped.
        Row{"wait 0", [](EventLog& l) { l.wait(0, 0); }, R"({"t":0,"wait":0})"},
        Row{"wait whole", [](EventLog& l) { l.wait(0, 30); }, R"({"t":0,"wait":30})"},
        Row{"wait fraction", [](EventLog& l) { l.wait(0, 2.25); }, R"({"t":0,"wait":2.25})"},
        Row{"wait rounded to 6 decimals", [](EventLog& l) { l.wait(0, 0.1234567); },
            R"({"t":0,"wait":0.123457})"},
        Row{"wait below a millionth", [](EventLog& l) { l.wait(0, 1e-7); },
            R"({"t":0,"wait":0})"}));

TEST(EventLog, AppendsOneLinePerEventAndWithoutAStreamWritesNothing) {
  std::ostringstream out;
  EventLog log(&out);
  log.tune(0, "a");
  log.wait(1, 0.5);
  EXPECT_EQ(out.str(), "{\"t\":0,\"tune\":\"a\"}\n{\"t\":1000,\"wait\":0.5}\n");

  // Nothing can be observed here: the test passes if the calls on a log with a null stream return.
  EventLog silent(nullptr);
  silent.tune(0, "a");
  silent.exit(0, 1);
}

}  // namespace
}  // namespace spredix
