// SPDX-License-Identifier: MIT
"use strict";
// What a screen reader hears of the program's screen (screen_text.mjs shows it in
// the text copy, which also describes the picture, and reads it out at
// each wait for a key or an answer):
// - a statistics page of choice 1 with its rows of 0.0 % folded into one
//   ("k = 6 to 20: 0.0 %");
// - a drawn field as one sentence with the figures of its status line;
// - at a prompt, only the character typed or deleted; the whole line once
//   the answer is taken, before what follows it;
// - the screen's arrows as words: "-> Key..." as "press a key", the arrow
//   before a choice or a question left out.
// Pure functions of the screen's rows (text, trailing blanks cut), in the
// program's language ("en" or "nl").
self.spredixReader = (() => {
  const WORDS = {
    en: {
      statisticsRow: /^\s*([0-9.]+) %\s+([0-9]+)\s+times selected$/,
      folded: (first, last, share) => `k = ${first} to ${last}: ${share} %`,
      field1: /^\s*([0-9]+)\s+-> Key\.\.\.\s+dens\.=\s*([0-9.]+),\s+([0-9]+) =\s+([0-9]+) X\s+([0-9]+) positions$/,
      sentence1: (m) => `The field is drawn: ${m[1]} tosses, density ${m[2]}, on ${m[3]} positions, ${m[4]} by ` +
                        `${m[5]}; -> Key...`,
      field2: /^Posns\. :\s*([0-9]+) \/Dist\. :\s*(\S+) \/Max\.:\s*([0-9]+) \/Fill:\s*([0-9]+)\s+-> Key\.\.\.$/,
      sentence2: (m) => `The field is drawn: ${m[4]} occupations of at most ${m[3]}, at a minimum distance of ` +
                        `${m[2]}, on ${m[1]} positions; -> Key...`,
      blank: "blank",
      deleted: (text) => `deleted ${text}`,
      keyPrompt: /-> Key\.\.\./g,
      statisticsTitle: /^Fill stats\. about the /,
      pressKey: "press a key",
    },
    nl: {
      statisticsRow: /^\s*([0-9.]+) percent\s+([0-9]+)\s+maal geselecteerd$/,
      folded: (first, last, share) => `k = ${first} tot ${last}: ${share} percent`,
      field1: /^\s*([0-9]+)\s+-> Toets\.\.\.\s+dichth=\s*([0-9.]+),\s+([0-9]+) =\s+([0-9]+) X\s+([0-9]+) posities$/,
      sentence1: (m) => `Het veld is getekend: ${m[1]} worpen, dichtheid ${m[2]}, op ${m[3]} posities, ${m[4]} bij ` +
                        `${m[5]}; -> Toets...`,
      field2: /^Plaatsen:\s*([0-9]+) \/Afstand:\s*(\S+) \/Max\.:\s*([0-9]+) \/Bezet:\s*([0-9]+)\s+-> Toets\.\.\.$/,
      sentence2: (m) => `Het veld is getekend: ${m[4]} bezettingen van hoogstens ${m[3]}, op een minimale afstand ` +
                        `van ${m[2]}, op ${m[1]} plaatsen; -> Toets...`,
      blank: "spatie",
      deleted: (text) => `${text} gewist`,
      keyPrompt: /-> Toets\.\.\./g,
      statisticsTitle: /^Vulstatistiek van de /,
      pressKey: "druk op een toets",
    },
  };
  const EMPTY_SHARE = "0.0";
  const words = (lang) => WORDS[lang] || WORDS.en;

  // A row with its arrows as a reader should say them.
  const withoutArrows = (row, w) => row.replace(w.keyPrompt, w.pressKey).replace(/(^|\s)->\s*/g, "$1").trim();

  // The rows as they are read: the same count, a folded row's place and a
  // sentence's first row carrying the text, the others empty.
  function spoken(rows, lang) {
    const w = words(lang);
    const out = rows.map((row) => row.trim());
    for (let i = 0; i < rows.length; ++i) {
      const m = w.statisticsRow.exec(rows[i]);
      if (!m || m[1] !== EMPTY_SHARE) continue;
      let last = i;
      while (last + 1 < rows.length) {
        const next = w.statisticsRow.exec(rows[last + 1]);
        if (!next || next[1] !== EMPTY_SHARE) break;
        ++last;
      }
      if (last > i) {
        out[i] = w.folded(m[2], w.statisticsRow.exec(rows[last])[2], EMPTY_SHARE);
        for (let j = i + 1; j <= last; ++j) out[j] = "";
      }
      i = last;
    }
    for (const [pattern, sentence] of [[w.field1, w.sentence1], [w.field2, w.sentence2]]) {
      const m = rows.length > 0 ? pattern.exec(rows[0].trim()) : null;
      if (m) out[0] = sentence(m);
    }
    return out.map((row) => withoutArrows(row, w));
  }

  // What to read out when the screen goes from `before` to `after` (the
  // rows read out last and now); `editRow` is the row of the answer being
  // typed (-1: none). Returns the lines to read and the answer's row now.
  function announcement(before, after, editRow, lang) {
    const w = words(lang);
    const differing = [];
    for (let i = 0; i < Math.max(before.length, after.length); ++i) {
      if ((before[i] || "") !== (after[i] || "")) differing.push(i);
    }
    if (differing.length === 1) {
      const i = differing[0];
      const old = before[i] || "";
      const now = after[i] || "";
      if (old !== "" && now.length > old.length && now.startsWith(old)) {
        return {lines: [now.slice(old.length).trim() || w.blank], editRow: i};
      }
      if (now !== "" && old.length > now.length && old.startsWith(now)) {
        return {lines: [w.deleted(old.slice(now.length).trim() || w.blank)], editRow: i};
      }
    }
    const changed = new Set(differing.filter((i) => (after[i] || "") !== ""));
    const lines = spoken(after.map((row, i) => (changed.has(i) ? row : "")), lang).filter((line) => line !== "");
    if (editRow >= 0 && (before[editRow] || "").trim() !== "") lines.unshift(withoutArrows(before[editRow], w));
    return {lines, editRow: -1};
  }

  // Whether the screen is a statistics page (of either choice): its first
  // row with text is the page's title.
  function statisticsPage(rows, lang) {
    const first = rows.find((row) => row.trim() !== "");
    return first !== undefined && words(lang).statisticsTitle.test(first.trim());
  }

  return {spoken, announcement, statisticsPage};
})();
