// SPDX-License-Identifier: MIT
// Fills the licence notices into the page, so that the page and every
// offline file made from it carry them: @COPYRIGHT@ and @FONT_COPYRIGHT@,
// the copyright lines of LICENSE and of formats/FONT-LICENSE.txt, and
// @LICENCE_TEXTS@, both files whole.
//
//   node notices.mjs SOURCE_DIR PAGE
import fs from "node:fs";
import path from "node:path";

const [source, page] = process.argv.slice(2);
const escaped = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
const licence = fs.readFileSync(path.join(source, "LICENSE"), "utf8");
const fontLicence = fs.readFileSync(path.join(source, "formats", "FONT-LICENSE.txt"), "utf8");

function copyrightLine(text, file) {
  const line = text.split("\n").find((l) => l.startsWith("Copyright "));
  if (!line) throw new Error(`${file} has no copyright line`);
  return line.replace(/,$/, "");
}

const fields = {
  COPYRIGHT: escaped(copyrightLine(licence, "LICENSE")),
  FONT_COPYRIGHT: escaped(copyrightLine(fontLicence, "FONT-LICENSE.txt")),
  LICENCE_TEXTS: escaped(licence.trimEnd() + "\n\n\n" + fontLicence.trimEnd()),
};
let html = fs.readFileSync(page, "utf8");
for (const [name, value] of Object.entries(fields)) {
  if (!html.includes(`@${name}@`)) throw new Error(`${page} has no @${name}@`);
  html = html.replaceAll(`@${name}@`, () => value);
}
fs.writeFileSync(page, html);
