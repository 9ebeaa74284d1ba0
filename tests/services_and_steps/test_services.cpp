// SPDX-License-Identifier: MIT
// The services on a headless platform: types, screen, keyboard, input,
// tunes and the end-of-run report.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "formats/key_script.h"
#include "platform/headless/headless_platform.h"
#include "services/services.h"
#include "support/feed_platform.h"
#include "support/scripted_services.h"
#include "support/services_seam.h"

namespace spredix {
namespace {

// Drives the services through scripted keys and simulated time, then checks what they leave
// behind: screen cells, pixels, the clock, the key buffer, exit codes or a thrown error. Most
// tests build a Harness, which joins a headless platform to a Services object and opens the
// graphics screen before the first call. The script hands over its keys as the services wait, so
// the order of waits, tunes and reads in a test decides which key arrives where. Tests that branch
// on kChecked hold different expectations for the checked and the fast build.
struct Harness {
  explicit Harness(const std::string& keys) {
    io = std::make_unique<Services>(platform, test::scripted_options(keys));
    io->open_graphics_screen();
  }
  // Rows and columns count from 1. Unwritten cells read as spaces and trailing spaces are cut, so
  // a blank row gives "" and written spaces at the end of a row go unnoticed.
  std::string row_text(int row, int from = 1, int length = Screen::kColumns) const {
    std::string s;
    for (int c = from; c < from + length; ++c) {
      const Screen::Cell& cell = io->screen().cell(row, c);
      s += cell.written ? static_cast<char>(cell.character) : ' ';
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // Declared before io so that it is destroyed after it: the Services object is built on this
  // platform.
  HeadlessPlatform platform;
  std::unique_ptr<Services> io;
};

// ------------------------------------------------------------ 16-bit values

TEST(Int16Arithmetic, OverflowIsCheckedOrWraps) {
  const Int16 max(32767);
  if constexpr (kChecked) {
    EXPECT_THROW(static_cast<void>(max + Int16(1)), RuntimeError);
    EXPECT_THROW(static_cast<void>(Int16(-32768) - Int16(1)), RuntimeError);
    EXPECT_THROW(static_cast<void>(Int16(200) * Int16(200)), RuntimeError);
    Int16 v = max;
    EXPECT_THROW(++v, RuntimeError);
  } else {
    // The fast build wraps by 65536: 32767 + 1 = 32768 becomes -32768, and 200 * 200 = 40000
    // becomes -25536.
    EXPECT_EQ((max + Int16(1)).get(), -32768);
    EXPECT_EQ((Int16(200) * Int16(200)).get(), static_cast<std::int16_t>(40000 - 65536));
  }
  // 30000 still fits in 16 bits, so both builds must give the plain product.
  EXPECT_EQ((Int16(150) * Int16(200)).get(), 30000);
}

TEST(Int16Arithmetic, RealsRoundHalfToEven) {
  struct Case {
    double in;
    int out;
  };
  // Ties go to the even neighbour: 12.5 falls to 12 while 13.5 rises to 14. 32767.4 is above the
  // largest value but rounds back into range.
  for (const Case c :
       {Case{12.5, 12}, {13.5, 14}, {-2.5, -2}, {7.6, 8}, {32767.4, 32767}, {-32768.0, -32768}}) {
    EXPECT_EQ(Int16::round_from(c.in).get(), c.out) << c.in;
  }
  // The tie goes to the even 32768, which does not fit. This raises in the fast build too, unlike
  // overflow in sums and products.
  EXPECT_THROW(static_cast<void>(Int16::round_from(32767.5)), RuntimeError);
}

TEST(ArraySubscripts, CheckedRaisesFastStaysInside) {
  // Both bounds are inclusive: elements 1, 2 and 3, which start at 0.
  auto a = Array<Int16>::create(1, 3);
  a[1] = 5;
  a[3] = 7;
  EXPECT_EQ(a[1].get(), 5);
  EXPECT_EQ(a[2].get(), 0);
  if constexpr (kChecked) {
    try {
      a[4] = 1;
      FAIL() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.kind, ErrorKind::SubscriptOutOfRange);
    }
    EXPECT_THROW(static_cast<void>(a[0]), RuntimeError);
  } else {
    // The fast build accepts bad subscripts without an error, but such writes must not change
    // elements 1 and 3.
    a[4] = 1;
    a[-100] = 2;
    EXPECT_EQ(a[1].get(), 5);
    EXPECT_EQ(a[3].get(), 7);
  }
}

// ------------------------------------------------------------------ screen

TEST(Screen, IllegalCallsRaise) {
  Harness h("");
  Services& io = *h.io;
  EXPECT_THROW(io.set_colour(16), RuntimeError);
  EXPECT_THROW(io.set_colour(-1), RuntimeError);
  EXPECT_THROW(io.move_cursor(0, 1), RuntimeError);
  EXPECT_THROW(io.move_cursor(31, 1), RuntimeError);
  EXPECT_THROW(io.move_cursor(1, 81), RuntimeError);
  // Equal x edges here, and equal y edges in the next call, leave a window without width or
  // height, which cannot be scaled to pixels.
  EXPECT_THROW(io.set_world_window(1, 0, 1, 5), RuntimeError);
  EXPECT_THROW(io.set_world_window(0, 2, 5, 2), RuntimeError);
  EXPECT_THROW(io.print_using("no field", {Int16(1)}, true), RuntimeError);
}

TEST(Screen, WorldWindowMapsCornersWithYUp) {
  Harness h("");
  Services& io = *h.io;
  io.set_world_window(0, 0, 10, 10);
  io.set_colour(14);
  io.fill_box(0, 0, 1, 1);  // bottom left: x 0..64, y 431..479 (479 - 47.9 rounds to 431)
  const Screen& s = io.screen();
  EXPECT_EQ(s.pixel(0, 479), 14);
  EXPECT_EQ(s.pixel(64, 479), 14);
  EXPECT_EQ(s.pixel(64, 431), 14);
  EXPECT_EQ(s.pixel(65, 479), 0);
  EXPECT_EQ(s.pixel(0, 430), 0);
  // World 9 lies 575.1 pixels across and 479 - 431.1 = 47.9 down, so the inner corner is pixel
  // (575, 48) and column 574 stays empty.
  io.fill_box(10, 10, 9, 9);  // corners in either order; the top right pixel included
  EXPECT_EQ(s.pixel(639, 0), 14);
  EXPECT_EQ(s.pixel(575, 48), 14);
  EXPECT_EQ(s.pixel(574, 48), 0);
}

TEST(Screen, TextPaintsWholeCellsAndScrollsPastTheLastRow) {
  Harness h("");
  Services& io = *h.io;
  io.set_colour(12);
  io.move_cursor(30, 78);
  io.print_text("abcd", false);  // wraps to a new row 30, scrolling row 30 to 29
  // "abc" fills columns 78 to 80 of row 30; the scroll for "d" then moves it up to row 29.
  EXPECT_EQ(h.row_text(29, 78, 3), "abc");
  EXPECT_EQ(h.row_text(30), "d");
  EXPECT_EQ(io.screen().cell(30, 1).colour, 12);
  io.move_cursor(1, 1);
  io.print_text(std::string(80, 'x'), true);  // a full row and its line end: one row down
  // A wrap at column 80 followed by a separate line end would leave the cursor on row 3.
  EXPECT_EQ(io.screen().row(), 2);
  EXPECT_EQ(io.screen().column(), 1);
}

// ---------------------------------------------------------------- keyboard

TEST(Keyboard, ReadKeyNeverWaitsAndKeepsOrder) {
  Harness h("ab<Up>");
  Services& io = *h.io;
  EXPECT_EQ(io.read_key(), "");  // nothing typed yet: the script types at waits
  io.wait_key(0);                // types "a" and ends
  EXPECT_EQ(test::ServicesSeam::keys_waiting(io), 1u);
  io.wait_key(0);  // a fresh key is needed: "b"
  io.wait_key(0);
  EXPECT_EQ(io.read_key(), "a");
  EXPECT_EQ(io.read_key(), "b");
  // An extended key reads as two bytes, a zero and its scan code. The explicit length keeps the
  // literal from ending at the zero.
  EXPECT_EQ(io.read_key(), std::string("\0\x48", 2));
  EXPECT_EQ(io.read_key(), "");
}

TEST(Keyboard, ModifierAloneEndsAWaitAndLeavesNothing) {
  Harness h("<Shift><Ctrl>");
  h.io->wait_key(0);
  EXPECT_EQ(h.io->read_key(), "");
  h.io->wait_key(0);
  EXPECT_THROW(h.io->wait_key(0), ProgramEnd);  // script ran out
}

TEST(Keyboard, TimedWaitRunsOutOrEndsAtAKey) {
  Harness h("<wait 0.5>x");
  Services& io = *h.io;
  io.wait_key(2);
  // The key arrives 0.5 s into the 2 s wait and ends it there. The later wait gets no key and runs
  // its full 2 s, to 2.5.
  EXPECT_DOUBLE_EQ(h.platform.now(), 0.5);
  EXPECT_EQ(io.read_key(), "x");
  io.wait_key(2);  // script ran out: a timed wait just runs out
  EXPECT_DOUBLE_EQ(h.platform.now(), 2.5);
}

TEST(Keyboard, KeyTypedDuringATuneWaitsInTheBuffer) {
  Harness h("<wait 0.1>q");
  Services& io = *h.io;
  io.play_tune("l4c");  // half a second
  EXPECT_DOUBLE_EQ(h.platform.now(), 0.5);
  EXPECT_EQ(test::ServicesSeam::keys_waiting(io), 1u);
  EXPECT_THROW(io.wait_key(0), ProgramEnd);  // the waiting key does not end the wait
  EXPECT_EQ(io.read_key(), "q");
}

TEST(Keyboard, CtrlNumLockPausesUntilTheNextKeyWhichIsDropped) {
  Harness h("<Ctrl+NumLock>zy");
  h.io->wait_key(0);  // the pause ends on "z", which is not kept; "y" ends the wait
  EXPECT_EQ(h.io->read_key(), "y");
}

TEST(Keyboard, BreakDuringAWaitEndsTheRun) {
  Harness h("<Ctrl+Break>");
  EXPECT_THROW(h.io->wait_key(0), BreakRequest);
}

TEST(Keyboard, BreakWhileBusyActsAtOnceOnlyInTheCheckedBuild) {
  Harness h("<wait 0><Ctrl+Break>");
  auto busy_loop = [&] {
    // The loop is bounded because in the fast build no poll ends it.
    for (int i = 0; i < 10000; ++i) h.io->poll();
  };
  if constexpr (kChecked) {
    EXPECT_THROW(busy_loop(), BreakRequest);
  } else {
    EXPECT_NO_THROW(busy_loop());
    EXPECT_THROW(h.io->play_tune("c"), BreakRequest);  // the next wait of a service
  }
}

// ------------------------------------------------------------------- input

TEST(InputValue, EchoesEditsAndEndsTheLine) {
  Harness h("12<Backspace>5<Enter>");
  Int16 v;
  h.io->move_cursor(20, 1);
  h.io->input_value("Nx? ", v);
  // The 2 is erased before the 5 is typed, so the line and its echo both end as 15.
  EXPECT_EQ(v.get(), 15);
  EXPECT_EQ(h.row_text(20), "Nx? 15");
  EXPECT_EQ(h.io->screen().row(), 21);
  EXPECT_EQ(h.io->screen().column(), 1);
}

TEST(InputValue, BadAnswersAskAgain) {
  // One answer for each outcome: "x" is no number, 40000 exceeds 32767 and adds an "Overflow"
  // line, and 7.5 is accepted and rounds to the even 8. The prompt is printed again after each
  // refusal.
  Harness h("x<Enter>40000<Enter>7.5<Enter>");
  Int16 v;
  h.io->input_value("? ", v);
  EXPECT_EQ(v.get(), 8);
  EXPECT_EQ(h.row_text(1), "? x");
  EXPECT_EQ(h.row_text(2), "Redo from start");
  EXPECT_EQ(h.row_text(3), "? 40000");
  EXPECT_EQ(h.row_text(4), "Overflow");
  EXPECT_EQ(h.row_text(5), "Redo from start");
  EXPECT_EQ(h.row_text(6), "? 7.5");
}

TEST(InputValue, AnswerStopsAtTheEndOfTheRow) {
  Harness h(std::string(100, '7') + "<Enter>abc,<Enter>");
  std::string s;
  h.io->move_cursor(1, 70);
  h.io->input_value("> ", s);
  // The prompt takes columns 70 and 71, so nine of the 100 sevens fit and the rest are dropped.
  EXPECT_EQ(s, std::string(9, '7'));  // columns 72 to 80
  EXPECT_EQ(h.row_text(1, 70), "> 777777777");
  EXPECT_EQ(h.io->screen().row(), 2);
  h.io->input_value("", s);
  // The comma ends the value and is not part of it.
  EXPECT_EQ(s, "abc");
}

TEST(InputValue, TypedAheadKeysAnswerFirst) {
  Harness h("<wait 0>2<wait 0><Enter>");
  h.io->play_tune("c");  // both keys arrive while the tune plays
  std::string s;
  // The script has no keys left by now, so the answer can come only from the buffer.
  h.io->input_value("? ", s);
  EXPECT_EQ(s, "2");
}

// ------------------------------------------------------------------- tunes

TEST(Tunes, TakeTheirTimeAndCarryTheirState) {
  Harness h("");
  Services& io = *h.io;
  io.play_tune("o2l6a>l12fedc+");
  EXPECT_EQ(test::ServicesSeam::music_state(io).octave, 3);
  // One sixth and four twelfths of a two-second whole note: 1/3 + 2/3 = 1 second.
  EXPECT_NEAR(h.platform.now(), 2.0 / 6 + 4 * 2.0 / 12, 1e-9);
  io.play_tune("l6d");
  // This tune names no octave, so the 3 reached by ">" in the first tune still holds.
  EXPECT_EQ(test::ServicesSeam::music_state(io).octave, 3);
  EXPECT_THROW(io.play_tune("x"), RuntimeError);
  EXPECT_EQ(test::ServicesSeam::music_state(io).length, 6);
}

// ------------------------------------------------------------------ report

TEST(Report, ErrorReportNamesTheProcedureAndWaitsForAKey) {
  Harness h("k");
  Services& io = *h.io;
  io.move_cursor(5, 1);
  int code = 0;
  try {
    // The scope is destroyed before the catch block runs, yet the report must still name ask_nx.
    auto scope = io.procedure("ask_nx");
    // The product, 65534, raises only in the checked build; rounding 1e6 raises in both, so the
    // catch block is reached either way.
    static_cast<void>(Int16(32767) * Int16(2) + Int16::round_from(1e6));
  } catch (const RuntimeError& e) {
    code = io.report_error(e);
  }
  EXPECT_EQ(code, exit_code::kOverflow);
  EXPECT_EQ(h.row_text(6), "Overflow in ask_nx");
  EXPECT_EQ(h.row_text(7), "");
  EXPECT_EQ(h.row_text(8), "Hit any key to return to system");
  EXPECT_EQ(io.screen().row(), 9);
  EXPECT_GE(h.platform.now(), 0.5);
}

TEST(Report, WaitingKeysAreDiscardedBeforeTheLastKey) {
  Harness h("<wait 0>a<wait 0>b");
  h.io->play_tune("c");  // "a" and "b" wait in the buffer
  // Both keys are discarded and the script has none left for the final wait; the report must still
  // return its code.
  EXPECT_EQ(h.io->report_break(), exit_code::kBreak);
  EXPECT_EQ(h.row_text(2), "*Break*");
  EXPECT_EQ(test::ServicesSeam::keys_waiting(*h.io), 0u);
}

// Once the report shows, Ctrl+Break and Ctrl+NumLock act no more and the
// report's own key ends it (and its line); a window closed instead ends it
// there.
TEST(Report, BreakAndPauseActNoMoreAndACloseEndsIt) {
  struct Case {
    const char* keys;
    int last_row;
  };
  // From row 1 the report puts "*Break*" on row 2 and its last line on row 4. The key "k" ends
  // that line and moves the cursor to row 5; without a key it stays on row 4.
  for (const Case c :
       {Case{"<wait 0.1><Ctrl+Break><wait 0.1><Ctrl+NumLock><wait 1>k", 5}, Case{"", 4}}) {
    test::FeedPlatform platform;
    platform.feed(c.keys);
    // The platform itself feeds the keys here, so the services get default options instead of a
    // script.
    Services io(platform, ServicesOptions{});
    io.open_graphics_screen();
    EXPECT_EQ(io.report_break(), exit_code::kBreak) << c.keys;
    EXPECT_EQ(io.screen().row(), c.last_row) << c.keys;
  }
}

}  // namespace
}  // namespace spredix
