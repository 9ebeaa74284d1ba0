// SPDX-License-Identifier: MIT
// make_man LANGUAGE PROGRAM BUILD TEMPLATE OUTPUT NAME=VALUE...
//   LANGUAGE nl or en: the texts of the page; PROGRAM the program's name;
//   BUILD checked or fast.
// Writes a program's manual page: the template with @NAME@ fields filled
// in. The lists (@OPTIONS@, @MANY_RUNS@, @KEY_SCRIPTS@, @EXIT_STATUS@,
// @WINDOW_KEYS@, @ENVIRONMENT@) and @BUGS@ are the program's own --help in
// LANGUAGE, so that the page and --help never disagree; @PROGRAM@,
// @PROGRAM_UPPER@, @KIND@ and @WHATIS@ name the program; the NAME=VALUE
// pairs fill the rest, SEE_ALSO=NAME,NAME... as references to other pages
// of section 1, BUG_ADDRESS=ADDRESS as where --help sends bug reports.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "app/options.h"
#include "texts/texts.h"

namespace {

// Plain text as troff reads it: a backslash is \e; a dash that starts a
// word (an option) is a minus, \-, so that an option copied from the page
// still works, while the hyphen in a word such as "x-positions" stays.
std::string troff_text(std::string_view text) {
  std::string out;
  char before = ' ';
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && !std::isalnum(static_cast<unsigned char>(before))) {
      out += "\\-";
    } else {
      out += c;
    }
    before = c;
  }
  // A line that would start a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) return "\\&" + out;
  return out;
}

// Where the value of an option's term starts ("--seed N"), or npos (a
// flag such as "-h, --help", or a term of another list).
std::size_t option_value(const std::string& term) {
  const std::size_t blank = term.rfind(' ');
  if (!term.starts_with("-") || blank == std::string::npos || term[blank - 1] == ',') {
    return std::string::npos;
  }
  return blank;
}

// A term in bold; of an option, its value in italics ("--seed N").
std::string troff_term(const std::string& term, bool is_option) {
  const std::size_t value = is_option ? option_value(term) : std::string::npos;
  std::string out = "\\fB";
  out += troff_text(term.substr(0, value));
  out += "\\fR";
  if (value != std::string::npos) {
    out += " \\fI";
    out += troff_text(term.substr(value + 1));
    out += "\\fR";
  }
  return out;
}

std::string troff_list(const spredix::HelpList& list, bool options = false) {
  std::string out;
  for (const auto& [term, text] : list.items) {
    out += ".TP\n";
    out += troff_term(term, options);
    out += '\n';
    out += troff_text(text);
    out += '\n';
  }
  if (!list.note.empty()) {
    out += ".PP\n";
    out += troff_text(list.note);
    out += '\n';
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// "A teaching program about ..." as the whatis line has it: "teaching
// program about ...", without the article and the full stop.
std::string whatis(std::string summary) {
  if (summary.ends_with('.')) summary.pop_back();
  for (const std::string_view article : {"A ", "An ", "Een "}) {
    if (summary.starts_with(article)) return summary.substr(article.size());
  }
  return summary;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string filled(std::string text, const std::map<std::string, std::string>& fields) {
  for (const auto& [name, value] : fields) {
    const std::string mark = "@" + name + "@";
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

// "a,b" as ".BR a (1),\n.BR b (1)".
std::string see_also(const std::string& names) {
  std::string out;
  for (std::size_t at = 0; at <= names.size();) {
    const std::size_t end = std::min(names.find(',', at), names.size());
    if (!out.empty()) out += ",\n";
    out += ".BR ";
    out += names.substr(at, end - at);
    out += " (1)";
    at = end + 1;
  }
  return out;
}

// The first @NAME@ field left in a page, if any.
std::string unfilled(const std::string& page) {
  for (std::size_t at = page.find('@'); at != std::string::npos; at = page.find('@', at + 1)) {
    const std::size_t end = page.find('@', at + 1);
    if (end == std::string::npos) break;
    const std::string name = page.substr(at + 1, end - at - 1);
    if (!name.empty() && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") == std::string::npos)
      return name;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: make_man nl|en PROGRAM checked|fast TEMPLATE OUTPUT NAME=VALUE...\n");
    return 2;
  }
  const std::string language = argv[1];
  spredix::ProgramIdentity program;
  program.name = argv[2];
  program.dutch = program.name == "spredix_nl";
  program.checked = std::string_view(argv[3]) == "checked";
  const spredix::Texts& texts = language == "nl" ? spredix::kDutchTexts : spredix::kEnglishTexts;

  std::map<std::string, std::string> fields;
  for (int i = 6; i < argc; ++i) {
    const std::string pair = argv[i];
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos) {
      std::fprintf(stderr, "make_man: expected NAME=VALUE, got %s\n", argv[i]);
      return 2;
    }
    const std::string name = pair.substr(0, equals);
    fields[name] = name == "SEE_ALSO" ? see_also(pair.substr(equals + 1)) : pair.substr(equals + 1);
  }
  program.bug_address = fields["BUG_ADDRESS"];
  if (program.bug_address.empty()) {
    std::fprintf(stderr, "make_man: no BUG_ADDRESS=ADDRESS\n");
    return 2;
  }
  const spredix::HelpDocument doc = spredix::help_document(program, texts);
  fields.insert({
      {"PROGRAM", program.name},
      {"PROGRAM_UPPER", upper(program.name)},
      {"KIND", doc.kind.ends_with('.') ? doc.kind.substr(0, doc.kind.size() - 1) : doc.kind},
      {"WHATIS", troff_text(whatis(doc.summary))},
      {"OPTIONS", troff_list(doc.options, true)},
      {"MANY_RUNS", troff_list(doc.many_runs)},
      {"KEY_SCRIPTS", troff_list(doc.key_scripts)},
      {"EXIT_STATUS", troff_list(doc.exit_codes)},
      {"WINDOW_KEYS", troff_list(doc.window_keys)},
      {"ENVIRONMENT", troff_list(doc.environment)},
      {"BUGS", troff_text(doc.bugs)},
  });

  std::ifstream in(argv[4], std::ios::binary);
  const std::string page =
      filled({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, fields);
  if (!in && !in.eof()) {
    std::fprintf(stderr, "make_man: cannot read %s\n", argv[4]);
    return 2;
  }
  if (const std::string missing = unfilled(page); !missing.empty()) {
    std::fprintf(stderr, "make_man: %s: no value for @%s@\n", argv[4], missing.c_str());
    return 2;
  }
  std::ofstream out(argv[5], std::ios::binary);
  out << page;
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_man: cannot write %s\n", argv[5]);
    return 2;
  }
  return 0;
}
