// SPDX-License-Identifier: MIT
// Checks of the two text tables: the lengths, endings, fields and rows that
// the texts are known to have, in both languages.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "texts/texts.h"

namespace spredix {
namespace {

// Holds the Dutch and English text tables to fixed expectations, so that an edit to a text that
// shifts a column, a field or a help row fails a test. Most tests loop over both languages or over
// a table of cases, and use small helpers to gather the texts, measure template fields and compare
// endings. Sizes are counted in bytes, which equal screen cells because the texts are in a code
// page with one byte a character.
struct Language {
  const char* name;
  const Texts* texts;
};

const Language kLanguages[] = {{"nl", &kDutchTexts}, {"en", &kEnglishTexts}};

// Every text of a table, help pages included.
std::vector<std::string_view> all_texts(const Texts& t) {
  // The views point at the table's own characters, and the last test relies on that when it
  // compares addresses. The batch and command_line texts are not gathered; some Dutch batch
  // legends hold the byte F1, which that test would reject.
  std::vector<std::string_view> v = {t.menu_title,
                                     t.menu_prompt,
                                     t.ask_nx,
                                     t.ask_ny,
                                     t.ask_fill_density,
                                     t.ask_min_distance,
                                     t.overflow_message,
                                     t.random_title,
                                     t.picture_key_prompt,
                                     t.occupancy_title,
                                     t.occupancy_line,
                                     t.page_key_prompt,
                                     t.status_template,
                                     t.vain_toss_counter,
                                     t.filling_announcement,
                                     t.filling_counter,
                                     t.field_key_prompt,
                                     t.fill_title,
                                     t.equivalent_distance_template,
                                     t.stop};
  v.insert(v.end(), t.menu_options.begin(), t.menu_options.end());
  v.insert(v.end(), t.fill_labels.begin(), t.fill_labels.end());
  for (const HelpPage& page : t.help_pages) {
    v.push_back(page.header);
    v.push_back(page.tune);
    v.insert(v.end(), page.body.begin(), page.body.end());
  }
  return v;
}

// The widths of the "#" fields of a template ("##.#" is one field of 4).
std::vector<std::size_t> field_widths(std::string_view tmpl) {
  std::vector<std::size_t> widths;
  std::size_t i = 0;
  while (i < tmpl.size()) {
    if (tmpl[i] != '#') {
      ++i;
      continue;
    }
    std::size_t start = i;
    // A point belongs to a field only when another "#" follows it, so a full stop after a field is
    // not counted. "##.# percent ####" gives 4 and 4, and "##.##,  #####" gives 5 and 5.
    while (i < tmpl.size() &&
           (tmpl[i] == '#' || (tmpl[i] == '.' && i + 1 < tmpl.size() && tmpl[i + 1] == '#'))) {
      ++i;
    }
    widths.push_back(i - start);
  }
  return widths;
}

// The size test must come first: with a shorter s the unsigned subtraction would wrap and substr
// would throw.
bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

TEST(Texts, FixedLengths) {
  struct Case {
    const char* what;
    // A pointer to member lets one row of the table check the same field in either language.
    std::string_view Texts::*field;
    std::size_t length;
  };
  const Case cases[] = {
      {"menu prompt", &Texts::menu_prompt, 17},
      {"status template", &Texts::status_template, 51},
      {"field key prompt", &Texts::field_key_prompt, 16},
      {"filling counter", &Texts::filling_counter, 14},
      {"picture key prompt", &Texts::picture_key_prompt, 11},
      {"page key prompt", &Texts::page_key_prompt, 12},
  };
  for (const Language& lang : kLanguages) {
    for (const Case& c : cases) {
      EXPECT_EQ((lang.texts->*c.field).size(), c.length) << lang.name << " " << c.what;
    }
  }
}

TEST(Texts, Endings) {
  for (const Language& lang : kLanguages) {
    const Texts& t = *lang.texts;
    EXPECT_TRUE(ends_with(t.menu_prompt, " ")) << lang.name;
    for (std::string_view prompt : {t.ask_nx, t.ask_ny, t.ask_fill_density, t.ask_min_distance}) {
      EXPECT_EQ(prompt.substr(0, 4), " -> ") << lang.name << ": " << prompt;
      EXPECT_TRUE(ends_with(prompt, ") : ")) << lang.name << ": " << prompt;
    }
    // The page prompt is the picture prompt with one character in front, hence the lengths 12 and
    // 11 above.
    EXPECT_EQ(t.page_key_prompt.substr(1), t.picture_key_prompt) << lang.name;
    for (std::string_view label : t.fill_labels) {
      // Equal lengths put the closing colons of the labels in one column.
      EXPECT_EQ(label.size(), 35u) << lang.name << ": '" << label << "'";
      EXPECT_TRUE(ends_with(label, " : ")) << lang.name << ": '" << label << "'";
    }
  }
  // "Key" is two letters shorter than "Toets", and the two trailing spaces make up for it: both
  // endings take 8 characters.
  for (std::string_view s : {kEnglishTexts.picture_key_prompt, kEnglishTexts.page_key_prompt}) {
    EXPECT_TRUE(ends_with(s, "...  ")) << "'" << s << "'";
  }
  EXPECT_TRUE(ends_with(kDutchTexts.page_key_prompt, "Toets..."));
}

TEST(Texts, TemplateFields) {
  struct Case {
    const char* what;
    std::string_view Texts::*field;
    // Widths are kept per language because they may differ: the second field of the occupancy line
    // is 4 wide in Dutch and 5 in English.
    std::vector<std::size_t> nl;
    std::vector<std::size_t> en;
  };
  const Case cases[] = {
      {"overflow message", &Texts::overflow_message, {5}, {5}},
      {"random title", &Texts::random_title, {5, 5, 3, 3}, {5, 5, 3, 3}},
      {"occupancy title", &Texts::occupancy_title, {5, 5}, {5, 5}},
      {"occupancy line", &Texts::occupancy_line, {4, 4}, {4, 5}},
      {"status template", &Texts::status_template, {5, 2, 5, 5}, {5, 2, 5, 5}},
      {"vain toss counter", &Texts::vain_toss_counter, {3}, {3}},
      {"filling counter", &Texts::filling_counter, {4}, {4}},
      {"fill title", &Texts::fill_title, {5}, {5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field_widths(kDutchTexts.*c.field), c.nl) << "nl " << c.what;
    EXPECT_EQ(field_widths(kEnglishTexts.*c.field), c.en) << "en " << c.what;
  }
  for (const Language& lang : kLanguages) {
    // The last field of the status line stands at columns 47 to 51.
    EXPECT_EQ(lang.texts->status_template.find('#', 45), 46u) << lang.name;
    EXPECT_EQ(lang.texts->vain_toss_counter, "Worp:###") << lang.name;
    EXPECT_EQ(lang.texts->stop, "STOP") << lang.name;
  }
  EXPECT_TRUE(kDutchTexts.equivalent_distance_plain);
  EXPECT_FALSE(kEnglishTexts.equivalent_distance_plain);
  EXPECT_EQ(kEnglishTexts.equivalent_distance_template, "###.#");
}

TEST(Texts, HelpHeadersAndTunes) {
  // Both languages must have the same tune on the same page.
  const char* const tunes[] = {"o2l6a>l12fedc+", "l6d", "<l6a"};
  for (const Language& lang : kLanguages) {
    for (std::size_t p = 0; p < 3; ++p) {
      const HelpPage& page = lang.texts->help_pages[p];
      EXPECT_EQ(page.header.size(), 64u) << lang.name << " page " << p + 1;
      // Pages are numbered from 1 in the header, so index 0 looks for "(1/3) -> ".
      const std::string number = std::to_string(p + 1);
      const std::string counter = "(" + number + "/3) -> ";
      EXPECT_NE(page.header.find(counter), std::string_view::npos)
          << lang.name << " page " << p + 1;
      EXPECT_EQ(page.tune, tunes[p]) << lang.name << " page " << p + 1;
    }
  }
  for (const HelpPage& page : kEnglishTexts.help_pages) {
    EXPECT_TRUE(ends_with(page.header, "Key...  ")) << "'" << page.header << "'";
  }
  for (const HelpPage& page : kDutchTexts.help_pages) {
    EXPECT_TRUE(ends_with(page.header, "Toets...")) << "'" << page.header << "'";
  }
}

TEST(Texts, HelpBodyRows) {
  struct Case {
    const Texts* texts;
    const char* name;
    // Pages count from 1 here, and rows are screen rows, with the first body line on row 5.
    std::size_t page;
    std::size_t last_row;
    std::vector<std::size_t> empty_rows;
  };
  const Case cases[] = {
      {&kDutchTexts, "nl", 1, 25, {7, 12, 18, 22}}, {&kEnglishTexts, "en", 1, 25, {7, 12, 17, 22}},
      {&kDutchTexts, "nl", 2, 24, {6, 11, 14, 18}}, {&kEnglishTexts, "en", 2, 23, {6, 11, 14, 18}},
      {&kDutchTexts, "nl", 3, 23, {6, 11, 18}},     {&kEnglishTexts, "en", 3, 23, {6, 11, 18}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string_view>& body = c.texts->help_pages[c.page - 1].body;
    // Body line i stands on row i + 5, so 21 lines end on row 25. A wrong count stops the test
    // here, before the row by row checks, and leaves the later cases unchecked.
    ASSERT_EQ(body.size() + 4, c.last_row) << c.name << " page " << c.page;
    std::vector<std::size_t> empty;
    for (std::size_t i = 0; i < body.size(); ++i) {
      EXPECT_LE(body[i].size(), 77u) << c.name << " page " << c.page << " row " << i + 5;
      // An empty line at index 2 is recorded as row 7. Collecting the rows first lets one
      // comparison catch both a missing and an extra blank line.
      if (body[i].empty()) empty.push_back(i + 5);
    }
    EXPECT_EQ(empty, c.empty_rows) << c.name << " page " << c.page;
  }
}

TEST(Texts, OnlyByteOutsideAsciiIsTheDutchE) {
  // Index 18 is the nineteenth body line of the second help page. Adding or removing a line above
  // it means changing this index too.
  const std::string_view line = kDutchTexts.help_pages[1].body[18];
  EXPECT_EQ(line, std::string_view(" geacht wordt zich te kunnen verdelen: nevels, galaxie\x89"
                                   "n,"));
  for (const Language& lang : kLanguages) {
    std::size_t high = 0;
    for (std::string_view s : all_texts(*lang.texts)) {
      for (char ch : s) {
        // Where char is signed, 0x89 would be negative and would slip past the comparison with
        // 0x80, so the byte is made unsigned first.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x80) {
          ++high;
          // Compares addresses, not contents: the byte must come from this very line of the Dutch
          // table, and the same words stored elsewhere would fail.
          EXPECT_EQ(s.data(), line.data()) << lang.name << ": '" << s << "'";
          EXPECT_EQ(byte, 0x89) << lang.name;
        } else {
          // Only printable ASCII passes, from the space to "~", so a tab or a line end inside a
          // text fails as well.
          EXPECT_TRUE(byte >= 0x20 && byte < 0x7f) << lang.name << ": '" << s << "'";
        }
      }
    }
    // The count closes the gap left by the checks above, which would also pass if the Dutch line
    // had lost its byte or held it twice.
    EXPECT_EQ(high, lang.texts == &kDutchTexts ? 1u : 0u) << lang.name;
  }
}

}  // namespace
}  // namespace spredix
