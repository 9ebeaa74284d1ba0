// SPDX-License-Identifier: MIT
// What a screen reader hears of the screen (platform/web/page/reader.js),
// case by case: the rows folded and turned into sentences, and what is read
// out between two waits. The browser test hears it on the page.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const context = {};
context.self = context;
vm.runInNewContext(fs.readFileSync(path.join(root, "platform/web/page/reader.js"), "utf8"), context);
const {spoken, announcement, statisticsPage} = context.spredixReader;

const row = (share, k) => `${share.padStart(4)} %     ${String(k).padStart(2)}  times selected`;
const rij = (share, k) => `${share.padStart(4)} percent   ${String(k).padStart(2)}  maal geselecteerd`;
const shown = (rows, lang = "en") => spoken(rows, lang).filter((line) => line !== "");

test("statistics rows: runs of empty shares folded into one, the others as they are", () => {
  const CASES = [
    ["en", [row("77.6", 0), row("19.9", 1), row("2.5", 2), row("0.0", 3), row("0.0", 4), row("0.0", 5)],
     ["77.6 %      0  times selected", "19.9 %      1  times selected", "2.5 %      2  times selected", "k = 3 to 5: 0.0 %"]],
    // One empty row alone stays; an empty run broken by a share is two runs.
    ["en", [row("0.0", 0), row("50.0", 1), row("0.0", 2), row("0.0", 3), row("1.0", 4), row("0.0", 5)],
     ["0.0 %      0  times selected", "50.0 %      1  times selected", "k = 2 to 3: 0.0 %", "1.0 %      4  times selected",
      "0.0 %      5  times selected"]],
    ["nl", [rij("99.0", 0), rij("0.0", 1), rij("0.0", 20)], ["99.0 percent    0  maal geselecteerd", "k = 1 tot 20: 0.0 percent"]],
    // The other language's rows are not folded.
    ["nl", [row("0.0", 1), row("0.0", 2)], ["0.0 %      1  times selected", "0.0 %      2  times selected"]],
  ];
  for (const [lang, rows, expected] of CASES) assert.deepEqual(shown(rows, lang), expected, rows.join(" | "));
});

test("a drawn field: its status line as one sentence, in each language", () => {
  const CASES = [
    ["en", " 650          -> Key...      dens.=  0.25,   2600 =  65 X  40 positions",
     "The field is drawn: 650 tosses, density 0.25, on 2600 positions, 65 by 40; press a key"],
    ["nl", " 650          -> Toets...    dichth= 0.25,   2600 =  65 X  40 posities",
     "Het veld is getekend: 650 worpen, dichtheid 0.25, op 2600 posities, 65 bij 40; druk op een toets"],
    ["en", "Posns. :  2600 /Dist. :  3 /Max.:  336 /Fill:   208        -> Key...",
     "The field is drawn: 208 occupations of at most 336, at a minimum distance of 3, on 2600 positions; press a key"],
    // A distance of 100 or more shows as "%101": still one sentence.
    ["en", "Posns. : 30000 /Dist. :%101 /Max.: 5050 /Fill:     4        -> Key...",
     "The field is drawn: 4 occupations of at most 5050, at a minimum distance of %101, on 30000 positions; press a key"],
    ["nl", "Plaatsen: 2600 /Afstand: 3 /Max.:  336 /Bezet:  208        -> Toets...",
     "Het veld is getekend: 208 bezettingen van hoogstens 336, op een minimale afstand van 3, op 2600 plaatsen; druk op een toets"],
  ];
  for (const [lang, status, sentence] of CASES) assert.deepEqual(shown([status, "", ""], lang), [sentence], status);
  // Only as the top row: the same text lower down is read as it is, its
  // arrow as words.
  assert.deepEqual(shown(["", CASES[0][1]], "en"), ["650          press a key      dens.=  0.25,   2600 =  65 X  40 positions"]);
});

test("between two waits: the character typed or deleted, the whole line once the answer is taken", () => {
  const menu = ["RANDOM fill of a space.", "-> Choice:"];
  const CASES = [
    // before, after, row of the answer, what is read, row of the answer after
    [[], menu, -1, ["RANDOM fill of a space.", "Choice:"], -1],
    [menu, ["RANDOM fill of a space.", "-> Choice: 1"], -1, ["1"], 1],
    [["x", "-> Choice: 1"], ["x", "-> Choice: 12"], 1, ["2"], 1],
    [["x", "-> Choice: 1 2"], ["x", "-> Choice: 1"], 1, ["deleted 2"], 1],
    // Esc clears the whole answer.
    [["x", "-> Choice: 120"], ["x", "-> Choice:"], 1, ["deleted 120"], 1],
    // Enter: the answer's line, then what follows; the screen cleared or not.
    [["x", "-> Choice: 1"], ["x", "-> Choice: 1", "-> Choose nr. :"], 1, ["Choice: 1", "Choose nr. :"], -1],
    [["x", "-> Choice: 1"], ["Title"], 1, ["Choice: 1", "Title"], -1],
    // Two rows changed at once are no typing; nothing changed reads nothing.
    [["a", "b"], ["a1", "b1"], -1, ["a1", "b1"], -1],
    [menu, menu, -1, [], -1],
  ];
  for (const [before, after, editRow, lines, nextRow] of CASES) {
    const said = announcement(before, after, editRow, "en");
    assert.deepEqual([[...said.lines], said.editRow], [lines, nextRow], JSON.stringify([before, after]));
  }
  assert.deepEqual([...announcement(["-> Keuze : 12"], ["-> Keuze : 1"], 0, "nl").lines], ["2 gewist"]);
});

test("the screen's arrows as words: a key prompt as a request, the arrow of a choice or a question left out", () => {
  const CASES = [
    ["en", "RANDOM fill of a space.                    (1/3) -> Key...", "RANDOM fill of a space.                    (1/3) press a key"],
    ["nl", "Vulstatistiek                 -> Toets...", "Vulstatistiek                 druk op een toets"],
    ["en", "      -> 1 = random distribution", "1 = random distribution"],
    ["en", "-> Choose nr. of x-positions (default=65, 10 thru 200) : 12", "Choose nr. of x-positions (default=65, 10 thru 200) : 12"],
    // Only an arrow on its own: a minus sign or "->" inside a word stays.
    ["en", "x->y -5 - 3", "x->y -5 - 3"],
  ];
  for (const [lang, row, read] of CASES) assert.deepEqual(shown([row], lang), [read], row);
});

test("a statistics page of either choice, in its language, and no other screen", () => {
  const CASES = [
    ["en", ["", "     Fill stats. about the    50 positions (   12 tosses)", ""], true],
    ["en", ["Fill stats. about the   208 occupations:"], true],
    ["nl", ["Vulstatistiek van de    50 posities (   12 worpen)"], true],
    ["nl", ["Vulstatistiek van de   208 bezettingen"], true],
    ["en", ["Vulstatistiek van de   208 bezettingen"], false],
    ["en", ["RANDOM fill of a space.", "Fill stats. about the 50 positions"], false],
    ["en", ["", ""], false],
  ];
  for (const [lang, rows, page] of CASES) assert.equal(statisticsPage(rows, lang), page, rows.join(" | "));
});
