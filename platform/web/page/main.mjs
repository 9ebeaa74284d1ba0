// SPDX-License-Identifier: MIT
// The page's parts, wired: the program on the screen (page.mjs) and the
// "many runs" panel (batch_panel.mjs), which runs the page's program.
import {createPanel} from "./batch_panel.mjs";
import {createPage} from "./page.mjs";

const page = createPage();
window.spredixState = page.state;
createPanel({currentProgram: page.program});
