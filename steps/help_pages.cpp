#include "steps/steps.h"
#include "texts/texts.h"

namespace spredix {

void show_help_pages(Program& program) {
  auto scope = program.io.procedure("show_help_pages");
  Services& io = program.io;
  for (const HelpPage& page : texts().help_pages) {
    io.poll();
    io.clear_screen();
    io.set_colour(11);
    io.print_text(page.header, true);
    io.set_colour(15);
    for (int i = 0; i < 3; ++i) io.print_text("", true);
    for (std::string_view line : page.body) {
      io.poll();
      io.print_text(line, true);
    }
    io.play_tune(page.tune);
    io.wait_key(0);
    const std::string key = io.read_key();
    static_cast<void>(key);  // any key turns the page
  }
}

}  // namespace spredix
