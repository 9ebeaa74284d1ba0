// SPDX-License-Identifier: MIT
// The page's pure parts (platform/web/page/*.mjs) case by case: what the
// address asks for, the choices kept, the sound control, who gets a key and
// when the keypad shows, and how "many runs" cuts a batch into blocks. The
// browser test covers them on the page.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as address from "../../../platform/web/page/address.mjs";
import { BATCH_LABELS } from "../../../platform/web/page/batch_texts.mjs";
import * as plan from "../../../platform/web/page/batch_plan.mjs";
import { isChord, keypadWanted } from "../../../platform/web/page/keys.mjs";
import * as settings from "../../../platform/web/page/settings.mjs";
import { soundLook, wantedAfterPress } from "../../../platform/web/page/sound.mjs";
import { LABELS } from "../../../platform/web/page/texts.mjs";

const names = {spredix_en: "English", spredix_nl: "Nederlands", spredix_en_fast: "English, quick"};
const noticesOf = (query, embedded = null) => {
  const params = new URLSearchParams(query);
  const notices = address.checkAddress(params, embedded, (p) => names[p]).map((n) => n(LABELS.en));
  return [params.toString(), notices];
};

test("address: a bad program, seed or key script is named and left out; what remains starts a program", () => {
  const CASES = [
    ["", "", []],
    ["program=spredix_nl&seed=4294967295", "program=spredix_nl&seed=4294967295", []],
    ["seed=12", "seed=12&program=spredix_en", []],
    ["keys=%20", "keys=+&program=spredix_en", []],
    ["program=xyz", "program=spredix_en", ['There is no program "xyz" here: "English" runs instead.']],
    ["seed=4294967296", "program=spredix_en",
     ['The seed "4294967296" is not a whole number from 0 to 4294967295: the page picked one itself.']],
    ["seed=-1&program=spredix_nl", "program=spredix_nl",
     ['The seed "-1" is not a whole number from 0 to 4294967295: the page picked one itself.']],
    ["program=spredix_en&keys=a%7Fb", "program=spredix_en",
     ["The key script in the address has a control character (U+007F) at position 2: the program runs without it."]],
    // The self-contained page has one program.
    ["program=spredix_nl", "program=spredix_en_fast",
     ['There is no program "spredix_nl" here: "English, quick" runs instead.'], {program: "spredix_en_fast"}],
  ];
  for (const [query, left, notices, embedded] of CASES) {
    assert.deepEqual(noticesOf(query, embedded), [left, notices], query);
  }
  assert.equal(address.validSeed("0123456789"), true);
  assert.equal(address.validSeed("12345678901"), false);
});

test("address: the landing page's language from the address, else the browser's", () => {
  const CASES = [
    ["", ["nl-NL", "en"], "nl"],
    ["", ["de-DE", "NL-be"], "nl"],
    ["", ["en-GB", "nl"], "en"],
    ["", ["fr"], "en"],
    ["", undefined, "en"],
    ["lang=nl", ["en-US"], "nl"],
    ["lang=en", ["nl"], "en"],
    ["lang=de", ["nl"], "nl"],
  ];
  for (const [query, browser, lang] of CASES) {
    assert.equal(address.landingLanguage(new URLSearchParams(query), browser), lang, `${query} ${browser}`);
  }
});

test("address: a run's arguments and the address that repeats it", () => {
  const CASES = [
    [{program: "spredix_nl", seed: 0, keys: null}, ["--seed", "0"], "?program=spredix_nl&seed=0"],
    [{program: "spredix_en", seed: 7, keys: "  <Enter>"}, ["--seed", "7", "--keys", "  <Enter>"],
     "?program=spredix_en&seed=7&keys=++%3CEnter%3E"],
  ];
  for (const [run, args, repeat] of CASES) {
    assert.deepEqual(address.programArguments(run), args);
    assert.equal(address.repeatAddress(run), repeat);
    assert.deepEqual(Object.fromEntries(new URLSearchParams(repeat.slice(1))),
                     {program: run.program, seed: String(run.seed), ...(run.keys === null ? {} : {keys: run.keys})});
  }
});

// A storage as the browser's: strings by key, or one that refuses.
const storageOf = (entries) => ({getItem: (k) => entries[k] ?? null, setItem: (k, v) => { entries[k] = v; }});
const refusing = {getItem: () => { throw new Error("denied"); }, setItem: () => { throw new Error("denied"); }};

test("settings: the size and the sound kept, the defaults where nothing or something else is kept", () => {
  const CASES = [
    // stored entries, size read, sound read
    [{}, "fit", true],
    [{"spredix.size": "whole", "spredix.sound": "off"}, "whole", false],
    [{"spredix.size": "fit", "spredix.sound": "on"}, "fit", true],
    // No other name is read as "whole".
    [{"spredix.size": "sharp"}, "fit", true],
  ];
  for (const [entries, size, sound] of CASES) {
    assert.deepEqual([settings.storedSize(storageOf(entries)), settings.storedSound(storageOf(entries))], [size, sound],
                     JSON.stringify(entries));
  }
  for (const storage of [refusing, null]) {
    assert.deepEqual([settings.storedSize(storage), settings.storedSound(storage)], ["fit", true]);
    settings.storeSize(storage, "whole");
    settings.storeSound(storage, false);
  }
  const kept = {};
  settings.storeSize(storageOf(kept), "whole");
  settings.storeSound(storageOf(kept), false);
  assert.deepEqual([settings.storedSize(storageOf(kept)), settings.storedSound(storageOf(kept))], ["whole", false]);
});

test("sound: a press on the control, and what the control shows", () => {
  // wanted, playing when pressed, wanted after
  for (const [wanted, playing, after] of [[true, true, false], [true, false, true], [false, false, true],
                                          [false, true, true]]) {
    assert.equal(wantedAfterPress(wanted, playing), after, `${wanted} ${playing}`);
  }
  const CASES = [
    [true, "running", {label: "soundOn", pressed: true, waiting: false}],
    [true, "suspended", {label: "sound", pressed: false, waiting: true}],
    [false, "running", {label: "soundOff", pressed: false, waiting: false}],
    [false, "suspended", {label: "soundOff", pressed: false, waiting: false}],
    [true, "none", {label: "sound", pressed: false, waiting: false}],
  ];
  for (const [wanted, state, look] of CASES) assert.deepEqual(soundLook(wanted, state), look, `${wanted} ${state}`);
});

test("keys: the chord that hands the keys to the page; when the keypad shows", () => {
  const key = (over) => ({key: "", code: "", ctrlKey: true, altKey: false, metaKey: false, shiftKey: false, ...over});
  const CHORDS = [
    [key({key: "F6", code: "F6"}), true],
    [key({key: "m", code: "KeyM"}), true],
    [key({key: "M", code: "KeyM"}), true],
    [key({key: "µ", code: "KeyM"}), true],  // a layout without a Latin M
    [key({key: "F6", ctrlKey: false}), false],
    [key({key: "m", shiftKey: true}), false],
    [key({key: "F6", altKey: true}), false],
    [key({key: "n", code: "KeyN"}), false],
  ];
  for (const [event, chord] of CHORDS) assert.equal(isChord(event), chord, JSON.stringify(event));
  const KEYPAD = [
    // touch screen, keyboard typed on, the button's choice, running: shown
    [true, false, null, true, true],
    [true, true, null, true, false],
    [false, false, null, true, false],
    [false, false, true, true, true],
    [true, false, false, true, false],
    [true, false, null, false, false],
  ];
  for (const [touchScreen, physicalKeyboard, choice, running, shown] of KEYPAD) {
    assert.equal(keypadWanted({touchScreen, physicalKeyboard, choice, running}), shown,
                 JSON.stringify({touchScreen, physicalKeyboard, choice, running}));
  }
});

test("texts: every label in both languages, of the same kind", () => {
  for (const table of [LABELS, BATCH_LABELS]) {
    assert.deepEqual(Object.keys(table.nl).sort(), Object.keys(table.en).sort());
    for (const key of Object.keys(table.en)) assert.equal(typeof table.nl[key], typeof table.en[key], key);
  }
});

test("many runs: the experiment's options from the form, as typed", () => {
  const form = {choice: "1", nx: "", ny: "40", density: ".5", distance: "3", scales: false};
  const CASES = [
    [form, ["--choice", "1", "--ny", "40", "--density", ".5"]],
    [{...form, choice: "2", scales: true}, ["--choice", "2", "--ny", "40", "--distance", "3", "--scales"]],
    [{...form, choice: "2", nx: "x", distance: ""}, ["--choice", "2", "--nx", "x", "--ny", "40"]],
  ];
  for (const [values, args] of CASES) assert.deepEqual(plan.experimentArguments(values), args, JSON.stringify(values));
});

test("many runs: blocks of consecutive seeds, one run first, then by the pace, shorter towards the end", () => {
  const batch = {asked: 1000, handedOut: 0, pace: null, workers: 2, blocks: []};
  assert.equal(plan.nextBlock(batch), 0);
  // 1 run a millisecond: blocks of BLOCK_MS runs, then half the runs left
  // for each of the 2 workers, never below SHORTEST_BLOCK_MS, the last
  // what is left.
  batch.pace = 1;
  while (plan.nextBlock(batch) !== null);
  assert.deepEqual(batch.blocks.map((block) => block.count),
                   [1, 200, 200, 150, 113, 84, 63, 48, 36, 27, 25, 25, 25, 3]);
  for (let i = 1; i < batch.blocks.length; ++i) {
    assert.equal(batch.blocks[i].first, batch.blocks[i - 1].first + batch.blocks[i - 1].count, "consecutive");
  }
  assert.equal(plan.nextBlock(batch), null);
});

test("many runs: the runs summed are those from the first seed on, up to the first block missing or cut short", () => {
  const blocks = [{first: 0, count: 1}, {first: 1, count: 10}, {first: 11, count: 10}, {first: 21, count: 10}];
  const done = (runs, tag) => ({runs, sums: tag, csv: [tag]});
  const CASES = [
    [[done(1, "a"), done(10, "b"), done(10, "c"), done(10, "d")], {sums: ["a", "b", "c", "d"], csv: ["a", "b", "c", "d"], runs: 31}],
    // The third under way: the fourth, done, is left out.
    [[done(1, "a"), done(10, "b"), undefined, done(10, "d")], {sums: ["a", "b"], csv: ["a", "b"], runs: 11}],
    // The second cut short by "stop": its runs done count, the rest not.
    [[done(1, "a"), done(4, "b"), done(10, "c")], {sums: ["a", "b"], csv: ["a", "b"], runs: 5}],
    [[], {sums: [], csv: [], runs: 0}],
  ];
  for (const [results, prefix] of CASES) assert.deepEqual(plan.donePrefix(results, blocks), prefix);
});

test("many runs: the time left and the files' names", () => {
  const CASES = [[null, 1000, null], [[0, 10], 1000, null], [[1, 10], 1000, "9 s"], [[10, 1000], 6500, "10 min 44 s"],
                 [[3, 3], 500, "0 s"]];
  for (const [progress, ms, left] of CASES) assert.equal(plan.timeLeft(progress, ms), left, JSON.stringify(progress));
  const batch = {program: "spredix_en", choice: "1", runs: "300", seed: "5", nx: "65", ny: "40", density: ".25",
                 distance: "3", scales: false};
  const NAMES = [
    [batch, "csv", false, "spredix_en-choice1-65x40-density0.25-300runs-seed5.csv"],
    [{...batch, choice: "2", scales: true}, "png", false, "spredix_en-choice2-65x40-distance3-300runs-seed5-scales.png"],
    [{...batch, scales: true}, "png", true, "spredix_en-choice1-65x40-density0.25-300runs-seed5-across-scales.png"],
    // What the program would refuse never makes a path of a name.
    [{...batch, runs: "1e3/../x", density: "2"}, "csv", false, "spredix_en-choice1-65x40-density2-1e3_.._xruns-seed5.csv"],
  ];
  for (const [current, extension, across, name] of NAMES) assert.equal(plan.fileName(current, extension, across), name);
});
