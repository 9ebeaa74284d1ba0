// SPDX-License-Identifier: MIT
// The page's parts, wired: the program on the screen (page.mjs) and the
// "many runs" panel (batch_panel.mjs), which runs the page's program; on
// the class server's page, the class's side (class_student.mjs).
import {createPanel} from "./batch_panel.mjs";
import {createClass} from "./class_student.mjs";
import {createPage} from "./page.mjs";

const page = createPage();
window.spredixState = page.state;
createPanel({currentProgram: page.program});
createClass({page});
