// SPDX-License-Identifier: MIT
#include "steps/help_pages.h"

#include "steps/common_steps.h"
#include "texts/texts.h"

namespace spredix {

void show_help_pages(Program& program) {
  SPREDIX_PROCEDURE(program.io);
  Services& io = program.io;
  for (const HelpPage& page : texts().help_pages) {
    io.poll();
    print_page_header(io, page.header);
    for (std::string_view line : page.body) {
      io.poll();
      io.print_text(line, true);
    }
    wait_for_any_key(io, page.tune);
  }
}

}  // namespace spredix
