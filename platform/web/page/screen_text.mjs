// SPDX-License-Identifier: MIT
// The text copy of the screen follows the program's waits, as a reader
// hears it (reader.js); it is also the picture's description. The live
// region reads out, at each wait for a key or an answer, what changed
// since the last of those, and is emptied soon after, so that a reader
// in browse mode does not find the text twice.
const LIVE_MS = 1500;
const ROWS = 30;

export function createScreenText({rowsElement, announcer, reader}) {
  let readRows = [];  // the rows as read out last
  let editRow = -1;   // the row of the answer being typed
  let announced = ""; // the last lines read out, for scripted visits
  let liveTimer = 0;

  function announce(lines) {
    announced = lines.join("\n");
    announcer.replaceChildren(...lines.map((text) => {
      const line = document.createElement("p");
      line.textContent = text;
      return line;
    }));
    clearTimeout(liveTimer);
    liveTimer = setTimeout(() => announcer.replaceChildren(), LIVE_MS);
  }

  // The screen's text at a wait (readOut) or between waits.
  function show(text, readOut, language) {
    const rows = text.split("\n").slice(0, ROWS).map((row) => row.trimEnd());
    const lines = reader.spoken(rows, language);
    let last = lines.length;
    while (last > 0 && lines[last - 1] === "") --last;
    rowsElement.textContent = lines.slice(0, last).join("\n");
    if (!readOut) return;
    const said = reader.announcement(readRows, rows, editRow, language);
    readRows = rows;
    editRow = said.editRow;
    if (said.lines.length > 0) announce(said.lines);
  }

  // A new run: nothing read yet.
  function reset() {
    readRows = [];
    editRow = -1;
    rowsElement.textContent = "";
    announcer.replaceChildren();
  }

  return {announce, show, reset, announced: () => announced};
}
