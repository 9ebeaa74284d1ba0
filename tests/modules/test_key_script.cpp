// SPDX-License-Identifier: MIT
#include "formats/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spredix {

// Printed in failure messages.
void PrintTo(const ScriptItem& item, std::ostream* os) {
  // The code is widened to int because a std::uint8_t would be streamed as a raw character.
  switch (item.kind) {
    case ScriptItem::Kind::Key:
      *os << "Key(kind " << static_cast<int>(item.key.kind) << ", code " << int{item.key.code}
          << ")";
      break;
    case ScriptItem::Kind::Wait: *os << "Wait(" << item.seconds << ")"; break;
    case ScriptItem::Kind::Snap: *os << "Snap(" << item.name << ")"; break;
  }
}

// Stands outside the unnamed namespace because std::vector's comparison finds it by
// argument-dependent lookup in the namespace of ScriptItem. It compares all four fields whatever
// the kind, so an expected item must also match in the fields its kind does not use.
bool operator==(const ScriptItem& a, const ScriptItem& b) {
  return a.kind == b.kind && a.key == b.key && a.seconds == b.seconds && a.name == b.name;
}

namespace {

// These helpers leave the fields a kind does not use at zero or empty, as the comparison above
// needs.
ScriptItem key(KeyEvent k) { return {ScriptItem::Kind::Key, k, 0, {}}; }
ScriptItem ch(std::uint8_t c) { return key(KeyEvent::character(c)); }
// Takes the scan code of a key that has no character, such as 0x48 for Up.
ScriptItem ext(std::uint8_t s) { return key(KeyEvent::extended(s)); }
ScriptItem wait(double s) { return {ScriptItem::Kind::Wait, {}, s, {}}; }
ScriptItem snap(std::string n) { return {ScriptItem::Kind::Snap, {}, 0, std::move(n)}; }

struct Good {
  std::string script;
  std::vector<ScriptItem> items;
};

class GoodScript : public testing::TestWithParam<Good> {};

TEST_P(GoodScript, GivesItsItems) {
  const auto parse = parse_key_script(GetParam().script);
  // An empty error means success. It is compared as a string so that a failure prints the parser's
  // message.
  EXPECT_EQ(parse.error, "");
  EXPECT_EQ(parse.items, GetParam().items);
}

// Line ends in a script are layout and give no item; the Enter key has to be spelled <Enter>. "<"
// is typed as <lt>, while ">" outside a token stands for itself. A hold of 0.1 s has room for
// repeats at 1/30, 2/30 and 3/30 s, so it gives four presses with three waits between them; 0.05 s
// has room for one repeat. In "<hold   0.04>" the middle one of the three blanks is the key.
INSTANTIATE_TEST_SUITE_P(
    KeyScript, GoodScript,
    testing::Values(
        Good{"", {}}, Good{"1<Enter>", {ch('1'), ch(13)}}, Good{"a b", {ch('a'), ch(' '), ch('b')}},
        Good{"ë", {ch(0x89)}}, Good{"░█■\u00A0", {ch(0xB0), ch(0xDB), ch(0xFE), ch(0xFF)}},
        Good{"☺⌂", {ch(0x01), ch(0x7F)}}, Good{"<Esc><Backspace><Tab>", {ch(27), ch(8), ch(9)}},
        // <Space> and the blank itself are the same key.
        Good{"<Space>", {ch(' ')}}, Good{"<Space> <Space>", {ch(' '), ch(' '), ch(' ')}},
        Good{"<Space><Space>1<Enter><Space>", {ch(' '), ch(' '), ch('1'), ch(13), ch(' ')}},
        Good{"<Up><Down><Left><Right>", {ext(0x48), ext(0x50), ext(0x4B), ext(0x4D)}},
        Good{"<Home><End><Ins><Del><PgUp><PgDn>",
             {ext(0x47), ext(0x4F), ext(0x52), ext(0x53), ext(0x49), ext(0x51)}},
        Good{"<F1><F2><F9><F10><F11><F12>",
             {ext(0x3B), ext(0x3C), ext(0x43), ext(0x44), ext(0x85), ext(0x86)}},
        Good{"<Shift><Ctrl><Alt>",
             {key(KeyEvent::modifier()), key(KeyEvent::modifier()), key(KeyEvent::modifier())}},
        Good{"<Ctrl+Break><Ctrl+NumLock>", {key(KeyEvent::ctrl_break()), key(KeyEvent::pause())}},
        Good{"<lt>>", {ch('<'), ch('>')}},
        Good{"> <lt>Enter>",
             {ch('>'), ch(' '), ch('<'), ch('E'), ch('n'), ch('t'), ch('e'), ch('r'), ch('>')}},
        Good{"<wait 2><wait 0><wait 0.5><wait 1.25><wait 86400><wait 007>",
             {wait(2), wait(0), wait(0.5), wait(1.25), wait(86400), wait(7)}},
        Good{"<snap menu><snap A-z_09>", {snap("menu"), snap("A-z_09")}},
        Good{"<snap " + std::string(64, 'x') + ">", {snap(std::string(64, 'x'))}},
        Good{"1<Enter>\n<wait 1>\r\n2\n\n", {ch('1'), ch(13), wait(1), ch('2')}},
        Good{"<wait 2.5><Close>", {wait(2.5), key(KeyEvent::close())}},
        // A held key: pressed, then once every 1/30 s for its seconds.
        Good{"<hold x 0>", {ch('x')}}, Good{"<hold x 0.05>", {ch('x'), wait(1.0 / 30), ch('x')}},
        Good{"<hold Up 0.1>",
             {ext(0x48), wait(1.0 / 30), ext(0x48), wait(1.0 / 30), ext(0x48), wait(1.0 / 30),
              ext(0x48)}},
        Good{"<hold   0.04>", {ch(' '), wait(1.0 / 30), ch(' ')}},
        Good{"<hold ë 0.04>", {ch(0x89), wait(1.0 / 30), ch(0x89)}},
        Good{"<hold Enter 0.04>", {ch(13), wait(1.0 / 30), ch(13)}}));

TEST(KeyScript, AKeyHeldForTheLongestHoldRepeatsThirtyTimesASecond) {
  const auto parse = parse_key_script("<hold a 120>");
  ASSERT_EQ(parse.error, "");
  // The first press, then a wait and a press for each of 120 * 30 = 3600 repeats: 7201 items.
  EXPECT_EQ(parse.items.size(), 1 + 2 * 120 * 30u);
  EXPECT_EQ(parse.items.back(), ch('a'));
}

class BadScript : public testing::TestWithParam<std::string> {};

TEST_P(BadScript, IsRejectedWithAOneLineMessage) {
  const auto parse = parse_key_script(GetParam());
  EXPECT_NE(parse.error, "");
  // Has to hold even where the script has a line end inside the token, as in "<Ent\ner".
  EXPECT_EQ(parse.error.find('\n'), std::string::npos) << parse.error;
}

// Several of these lie just past an accepted limit: 86400.01 s of wait, 120.01 s of hold, a snap
// name of 65 characters. Token names are case-sensitive, numbers take no sign, exponent or bare
// point, and snap names take no "/" or ".". A tab typed as such is refused, though <Tab> is a key.
// "<hold  1>" fails because its two blanks cannot be separator, key and separator at once.
INSTANTIATE_TEST_SUITE_P(
    KeyScript, BadScript,
    testing::Values("<Foo>", "<enter>", "<ENTER>", "<space>", "<SPACE>", "< >", "<Space", "<>",
                    "< Enter>", "<Enter >", "<F0>", "<F13>", "<f1>", "<Ctrl+C>", "<LT>", "<",
                    "abc<Enter", "<wait 2", "<Ent\ner", "<wait>", "<wait >", "<wait -1>",
                    "<wait +1>", "<wait 1e3>", "<wait .5>", "<wait 5.>", "<wait 1.2.3>", "<wait x>",
                    "<wait inf>", "<wait nan>", "<wait 86400.01>", "<wait 1 >", "<wait  1>",
                    "<wait 9999999999999999999999999999999999999999>", "<snap>", "<snap >",
                    "<snap a/b>", "<snap ../x>", "<snap a.png>", "<snap a b>",
                    "<snap " + std::string(65, 'x') + ">", "\xC3", "a\xC3\x28", "\xED\xA0\x80",
                    "\xC0\xAF", "€", "Ā", "\U0001F600", std::string("a\0b", 3), "a\tb", "\x1B",
                    "\x7F", "\u0085", "<close>", "<Close >", "<hold>", "<hold x>", "<hold 1>",
                    "<hold x -1>", "<hold x 120.01>", "<hold xy 1>", "<hold Foo 1>",
                    "<hold Shift 1>", "<hold Ctrl+Break 1>", "<hold Close 1>", "<hold € 1>",
                    "<hold \t 1>", "<hold  1>"));

TEST(KeyScript, ErrorNamesTheToken) {
  struct Case {
    std::string script, part;
  };
  const Case cases[] = {
      {"ab<Hello>", "<Hello>"},
      {"x\ny<wait soon>", "wait soon"},
      {"<snap a/b>", "snap a/b"},
      {"<hold Alt 1>", "Alt is not a key that repeats"},
      {"<hold x 200>", "a key and a number of seconds from 0 to 120"},
      {"<Enter", "<Enter"},
      {"1€", "U+20AC"},
      {"1\t", "<Tab>"},
      {"\n\n<Foo>", "line 3"},
      // Control and broken bytes in a token are shown as "?".
      {"<a\x7f\x9b"
       "b>",
       "unknown key <a??b>"},
      {"<\xc2\x85x\x1b[2J>", "<?x?[2J>"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(parse_key_script(c.script).error.find(c.part), std::string::npos)
        << c.script << " -> " << parse_key_script(c.script).error;
  }
}

TEST(KeyText, WhatReadKeyReturns) {
  struct Case {
    KeyEvent key;
    std::string text;
  };
  // A character key gives one byte, an extended key a NUL followed by its scan code, and the rest
  // give nothing. Character 0 is a string of length 1, distinct from the empty text of a modifier.
  // The lengths are explicit because a literal that starts with NUL would otherwise give an empty
  // string.
  const Case cases[] = {
      {KeyEvent::character('a'), "a"},
      {KeyEvent::character(13), "\r"},
      {KeyEvent::character(0x89), "\x89"},
      {KeyEvent::character(0), std::string(1, '\0')},
      {KeyEvent::extended(scan::kUp), std::string("\0\x48", 2)},
      {KeyEvent::extended(scan::kF12), std::string("\0\x86", 2)},
      {KeyEvent::modifier(), ""},
      {KeyEvent::ctrl_break(), ""},
      {KeyEvent::pause(), ""},
      {KeyEvent::close(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(key_text(c.key), c.text);
}

}  // namespace
}  // namespace spredix
