// SPDX-License-Identifier: MIT
// The page in headless Chromium, checked against the native scripted mode:
// keys typed on the page while the program waits give, screen by screen,
// the same pixels as the same keys in a headless run with the same seed.
// Then the keys themselves: the key model and Break, a key script in the
// address, the text cursor, the keypad on touch screens, a modifier alone,
// the keys handed to the page's buttons, and the text for screen readers.
//
// SPREDIX_SCREENSHOTS=DIR also saves web-keypad.png there, for docs/. The
// set-up: page_harness.mjs.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import {
  assertCanvasShows, asTouchLaptop, base, box, CHOICE_1, endWithKeys, focused, LAPTOP, nativeScreens, normalized,
  openPage, pictureLook, pressTwice, screenshots, scriptKey, state, untilWaiting, WIDTH
} from "./page_harness.mjs";

const LIGHT_CYAN = [0x55, 0xff, 0xff];

// The colours on the canvas in the two bottom pixel rows of cell (row,
// column), as "r,g,b" strings.
async function underlineColours(page, row, column) {
  return page.evaluate(([r, c]) => {
    const data = window.spredixPicture.source.getContext("2d").getImageData((c - 1) * 8, r * 16 - 2, 8, 2).data;
    const colours = new Set();
    for (let i = 0; i < data.length; i += 4) colours.add(`${data[i]},${data[i + 1]},${data[i + 2]}`);
    return [...colours].sort();
  }, [row, column]);
}

function hasColourInRow(rgba, row, [r, g, b]) {
  for (let y = (row - 1) * 16; y < row * 16; ++y) {
    for (let x = 0; x < WIDTH; ++x) {
      const i = 4 * (y * WIDTH + x);
      if (rgba[i] === r && rgba[i + 1] === g && rgba[i + 2] === b) return true;
    }
  }
  return false;
}

test("choice 1 at the defaults shows the scripted run's screens", {timeout: 180000}, async (t) => {
  const expected = nativeScreens("spredix_en", 7, CHOICE_1);
  assert.equal(expected.status, 3);
  assert.ok(hasColourInRow(expected.screens[0], 1, LIGHT_CYAN), "the first help page's header is light cyan");

  const {page, problems} = await openPage(null);
  const started = Date.now();
  await page.goto(base + "?program=spredix_en&seed=7");
  // The first help page's light cyan header on the canvas.
  await page.waitForFunction(() => {
    const canvas = window.spredixPicture.source;
    const data = canvas.getContext("2d").getImageData(0, 0, 640, 16).data;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] === 0x55 && data[i + 1] === 0xff && data[i + 2] === 0xff) return true;
    }
    return false;
  }, null, {polling: 10, timeout: 30000});
  const shown = Date.now() - started;
  await untilWaiting(page, 0);
  t.diagnostic(`first help page shown after ${shown} ms, waiting for its key after ${Date.now() - started} ms`);
  for (let i = 0; i < CHOICE_1.length; ++i) {
    await untilWaiting(page, i);
    await assertCanvasShows(page, expected.screens[i], `before key ${i} (${JSON.stringify(CHOICE_1[i])})`);
    await page.keyboard.press(CHOICE_1[i]);
  }
  await untilWaiting(page, CHOICE_1.length);
  await assertCanvasShows(page, expected.end, "the statistics page");

  // "fit" at first: the whole width of 1400x1100 but the focus ring's
  // margin of 4 on each side (the height less the header would allow
  // more), a broken factor, one canvas pixel to each device pixel.
  const look = await pictureLook(page);
  assert.deepEqual([look.width, look.height, look.deviceWidth, look.deviceHeight, look.pressed],
                   [1392, 1044, 1392, 1044, ["fit"]]);

  // Stop, pressed twice: the program ends at its next look at the page,
  // as after an empty menu answer.
  await pressTwice(page, "#stop");
  await page.waitForFunction(() => window.spredixState().exited, null, {polling: 20, timeout: 10000});
  assert.equal((await state(page)).exitCode, 0);
  assert.equal(await page.locator("#status").textContent(), "program ended");
  assert.equal(await page.locator("#stop").isVisible(), false);
  assert.deepEqual(problems, []);
  await page.close();
});

// Each key as the page's keydown listener records it: what the program got
// (C: character, E: extended key, M: modifier, B: Break, P: pause) and
// whether the browser's own action was prevented.
const KEYS = [
  ["a", ["C61"], true],
  ["Shift+A", ["C41"], true],
  ["ë", ["C89"], true],
  [" ", ["C20"], true],
  ["Enter", ["C0D"], true],
  ["Backspace", ["C08"], true],
  ["Tab", ["C09"], true],
  ["Escape", ["C1B"], true],
  ["ArrowUp", ["E48"], true],
  ["ArrowDown", ["E50"], true],
  ["ArrowLeft", ["E4B"], true],
  ["ArrowRight", ["E4D"], true],
  ["Home", ["E47"], true],
  ["End", ["E4F"], true],
  ["PageUp", ["E49"], true],
  ["PageDown", ["E51"], true],
  ["Insert", ["E52"], true],
  ["Delete", ["E53"], true],
  ["F1", ["E3B"], true],
  ["F10", ["E44"], true],
  ["F11", ["E85"], false],
  ["F12", ["E86"], false],
  ["Control+x", [], false],
  ["Alt", ["M"], true],
  ["Control+NumLock", ["P"], true],
];

// The menu's answer goes after "      -> Choice: " on row 12, in its light
// cyan: that cell's underline blinks; at a key wait none shows.
test("text cursor: blinks at an answer's prompt, none at a key wait", {timeout: 60000}, async () => {
  const [ROW, COLUMN] = [12, 18];
  const expected = nativeScreens("spredix_en", 7, [" ", " ", " "]);
  const {page, problems} = await openPage("?program=spredix_en&seed=7");
  const sample = async (times) => {
    const seen = new Set();
    for (let i = 0; i < times; ++i) {
      seen.add((await underlineColours(page, ROW, COLUMN)).join(" "));
      await page.waitForTimeout(40);
    }
    return [...seen].sort();
  };
  await untilWaiting(page, 0);
  assert.deepEqual(await sample(30), ["0,0,0"], "no cursor at the first help page");
  for (let i = 0; i < 3; ++i) {
    await untilWaiting(page, i);
    await page.keyboard.press(" ");
  }
  await untilWaiting(page, 3);
  assert.deepEqual(await sample(40), ["0,0,0", LIGHT_CYAN.join(",")], "the cursor blinks at the menu prompt");
  await assertCanvasShows(page, expected.end, "the menu prompt between blinks");
  assert.deepEqual(problems, []);
  await page.close();
});

test("keys reach the program as the key model has them; Ctrl+C breaks", {timeout: 120000}, async () => {
  const expected = nativeScreens("spredix_en", 7, [" "]);
  const {page, problems} = await openPage("?program=spredix_en&seed=7");
  await untilWaiting(page, 0);
  // Before any gesture the browser keeps the sound suspended (the policy the
  // test's browser is started with); on a rare start it is already allowed,
  // and the control says so.
  const sound = (await state(page)).sound;
  assert.equal(await page.locator("#sound").textContent(), sound === "running" ? "sound on" : "click for sound");
  await page.evaluate(() => {
    window.seenKeys = [];
    window.addEventListener("keydown", (e) => window.seenKeys.push(e.defaultPrevented));
  });
  const cdp = await page.context().newCDPSession(page);
  for (const [key, logged, prevented] of KEYS) {
    // The log keeps the last 32 keys: emptied, it holds this key's alone.
    await page.evaluate(() => {
      window.spredixState().keyLog.length = 0;
      window.seenKeys = [];
    });
    if (key === "ë") {
      // What a layout with the letter gives; Playwright's own layout has none.
      await cdp.send("Input.dispatchKeyEvent", {type: "keyDown", key, text: key, unmodifiedText: key});
      await cdp.send("Input.dispatchKeyEvent", {type: "keyUp", key});
    } else {
      await page.keyboard.press(key);
    }
    // The program takes a key in its own time: a key it logs is awaited.
    await page.waitForFunction((n) => window.spredixState().keyLog.length >= n, logged.length,
                               {polling: 20, timeout: 5000}).catch(() => {});
    assert.deepEqual((await state(page)).keyLog, logged, `${key}, the focus on ${await focused(page)}`);
    const seen = await page.evaluate(() => window.seenKeys);
    assert.equal(seen[seen.length - 1], prevented, key + " prevented");
  }
  const s = await state(page);
  assert.equal(s.sound, "running", "a key turns the sound on");
  assert.equal(await page.locator("#sound").textContent(), "sound on");

  // Ctrl+C: the *Break* report, then any key ends the run with code 4.
  await page.evaluate(() => { window.spredixState().keyLog.length = 0; });
  await page.keyboard.press("Control+c");
  await page.waitForFunction(() => window.spredixState().keyLog.length > 0, null, {polling: 20, timeout: 5000})
    .catch(() => {});
  assert.deepEqual((await state(page)).keyLog, ["B"]);
  await endWithKeys(page);
  assert.equal((await state(page)).exitCode, 4);
  assert.match(await page.locator("#status").textContent(), /program ended, exit code 4/);

  // Start again: a fresh module from the first help page on.
  await page.locator("#again").click();
  await untilWaiting(page, 0);
  const again = await state(page);
  assert.equal(again.exited, false);
  assert.equal(again.keysTaken, 0);
  await assertCanvasShows(page, expected.screens[0], "the first help page after a new start");
  assert.deepEqual(problems, []);
  await page.close();
});

test("a key script in the address runs to the end; the chooser starts another program",
     {timeout: 120000}, async () => {
  const keys = [" ", " ", " ", "Enter"];
  const expected = nativeScreens("spredix_nl", 3, keys);
  assert.equal(expected.status, 0);
  const script = keys.map(scriptKey).join("");
  const {page, problems} = await openPage("?program=spredix_nl&seed=3&keys=" + encodeURIComponent(script));
  await page.waitForFunction(() => window.spredixState().exited, null, {polling: 50, timeout: 60000});
  const s = await state(page);
  assert.equal(s.exitCode, 0);
  await assertCanvasShows(page, expected.end, "the last screen");

  // The Dutch program runs under a Dutch page: its title, language, labels
  // and the text copy of the screen.
  const page_ = await page.evaluate(() => [document.documentElement.lang, document.title]);
  assert.deepEqual(page_, ["nl", "SPREDIX: random verdeling binnen een ruimte"]);
  assert.equal(await page.locator("#status").textContent(), "programma beëindigd");
  assert.equal(await page.getByRole("button", {name: "opnieuw beginnen"}).isVisible(), true);
  assert.equal(await page.getByRole("button", {name: "passend"}).isVisible(), true);
  assert.equal(await page.getByRole("button", {name: "uitleg"}).isVisible(), true);
  assert.match(await page.locator("#chord").textContent(), /^Ctrl\+F6 of Ctrl\+M: de toetsen gaan naar deze knoppen/);
  assert.match(normalized(await page.getByRole("region", {name: "Tekst op het scherm"}).ariaSnapshot()),
               /RANDOM verdeling binnen een ruimte\. 1 = willekeurige verdeling .*3 = omtrent SPREDIX/);

  await page.getByRole("button", {name: "English, snel: geen controles"}).click();
  await untilWaiting(page, 0);
  const fast = await state(page);
  assert.equal(fast.program, "spredix_en_fast");
  assert.deepEqual(await page.evaluate(() => [document.documentElement.lang, document.title]),
                   ["en", "SPREDIX: random fill of a space"]);
  assert.equal(await page.getByRole("button", {name: "stop"}).isVisible(), true);
  assert.match(page.url(), /program=spredix_en_fast&seed=3$/, "the seed stays, the key script goes");
  const english = nativeScreens("spredix_en", 3, [" "]);
  await assertCanvasShows(page, english.screens[0], "the fast build's first help page");

  // A fast build acts on Break while a service waits, as here for a key.
  const before = (await state(page)).keyLog.length;
  await page.keyboard.press("Control+ScrollLock");
  assert.deepEqual((await state(page)).keyLog.slice(before), ["B"]);
  await endWithKeys(page);
  assert.equal((await state(page)).exitCode, 4);
  assert.deepEqual(problems, []);
  await page.close();
});

// A touch laptop: the first touch brings the keypad, the keypad button
// hides it, and neither the mouse, the keys nor another touch bring it back
// until the button does.
test("touch laptop: the keypad from the first touch until its button hides it", {timeout: 60000}, async () => {
  const {page, problems} = await openPage(null, {viewport: {width: 1366, height: 768}, hasTouch: true});
  await asTouchLaptop(page);
  await page.goto(base + "?program=spredix_en&seed=7");
  await untilWaiting(page, 0);
  const keypad = page.locator("#keypad");
  const keypadButton = page.getByRole("button", {name: "keypad"});
  assert.equal(await keypad.isVisible(), false);
  await page.locator("#screen").tap();
  await keypad.waitFor({timeout: 5000});
  assert.equal(await keypadButton.getAttribute("aria-pressed"), "true");
  await keypadButton.click();
  await keypad.waitFor({state: "hidden", timeout: 5000});
  assert.equal(await keypadButton.getAttribute("aria-pressed"), "false");
  await page.locator("#screen").click();
  await page.keyboard.press("Shift");
  await page.locator("#screen").tap();
  await page.waitForTimeout(200);
  assert.equal(await keypad.isVisible(), false, "the mouse, a key or a touch brought the keypad back");
  await keypadButton.tap();
  await keypad.waitFor({timeout: 5000});
  await page.keyboard.press("Shift");
  await page.waitForTimeout(200);
  assert.equal(await keypad.isVisible(), true, "a key does not hide a keypad its button showed");
  assert.deepEqual(problems, []);
  await page.close();
});

// The keypad's keys, as the keyboard types them.
const TABLET_KEYS = [" ", " ", " ", "1", "Enter", "1", "2", "Backspace", "-", ".", "Escape", "1", "0", "Enter"];
const KEYPAD_LABELS = {" ": "key", Backspace: "Backspace", Escape: "Esc"};

test("touch: the keypad types the keyboard's keys below the picture", {timeout: 60000}, async () => {
  const expected = nativeScreens("spredix_en", 7, TABLET_KEYS);
  const tablet = {viewport: {width: 800, height: 1280}, hasTouch: true, isMobile: true, deviceScaleFactor: 1};
  const {page, problems} = await openPage("?program=spredix_en&seed=7", tablet);
  await untilWaiting(page, 0);
  const keypad = page.locator("#keypad");
  assert.equal(await keypad.isVisible(), true, "a coarse pointer shows the keypad");
  const picture = await box(page, "#screen");
  const keys = await box(page, "#keypad");
  assert.ok(keys.y >= picture.y + picture.height && keys.y + keys.height <= 1280 && picture.x >= 0 &&
            picture.x + picture.width <= 800, `keypad ${JSON.stringify(keys)} below picture ${JSON.stringify(picture)}`);
  if (screenshots) await page.screenshot({path: path.join(screenshots, "web-keypad.png")});

  for (let i = 0; i < TABLET_KEYS.length; ++i) {
    await untilWaiting(page, i);
    await assertCanvasShows(page, expected.screens[i], `before key ${i} (${JSON.stringify(TABLET_KEYS[i])})`);
    const label = KEYPAD_LABELS[TABLET_KEYS[i]] || TABLET_KEYS[i];
    await keypad.getByRole("button", {name: label, exact: true}).tap();
  }
  await untilWaiting(page, TABLET_KEYS.length);
  await assertCanvasShows(page, expected.end, "after the last key");
  assert.deepEqual((await state(page)).keyLog,
                   ["C20", "C20", "C20", "C31", "C0D", "C31", "C32", "C08", "C2D", "C2E", "C1B", "C31", "C30", "C0D"]);
  assert.deepEqual(problems, []);
  await page.close();
});

// The rule of both backends (ModifierTracker): a modifier alone counts at
// its release, and not when another key went down or the window lost the
// focus in between.
test("Shift, Ctrl or Alt counts as a key alone, and a chord's never does", {timeout: 60000}, async () => {
  const {page, problems} = await openPage("?program=spredix_en&seed=7", LAPTOP);
  await untilWaiting(page, 0);
  for (const chord of ["Control+l", "Control+t", "Alt+Enter", "Control+Shift+x", "Alt+F4"]) {
    await page.keyboard.press(chord);
  }
  // Alt held while the window loses the focus, as with Alt+Tab.
  await page.keyboard.down("Alt");
  await page.evaluate(() => window.dispatchEvent(new FocusEvent("blur")));
  await page.keyboard.up("Alt");
  const s = await state(page);
  assert.deepEqual([s.keyLog, s.waitingForKey, s.keysBeforeWait], [[], true, 0], "still the first help page");
  // The Shift of a capital letter: only the letter turns the page.
  await page.keyboard.press("Shift+A");
  await untilWaiting(page, 1);
  // Shift alone turns the page at its release, not at its press.
  await page.keyboard.down("Shift");
  await page.waitForTimeout(100);
  assert.equal((await state(page)).keysTaken, 1, "nothing at the press");
  await page.keyboard.up("Shift");
  await untilWaiting(page, 2);
  await page.keyboard.press("Control");
  await untilWaiting(page, 3);
  assert.deepEqual((await state(page)).keyLog, ["C41", "M", "M"]);
  assert.deepEqual(problems, []);
  await page.close();
});

test("keyboard: Ctrl+F6 hands the keys to the page, Enter on the picture gives them back", {timeout: 60000}, async () => {
  const {page, problems} = await openPage("?program=spredix_en&seed=7", LAPTOP);
  await untilWaiting(page, 0);
  assert.match(await page.locator("#chord").textContent(), /^Ctrl\+F6 or Ctrl\+M: the keys go to these buttons/);
  const ring = () => page.evaluate(() => {
    const style = getComputedStyle(document.getElementById("screen"));
    return [style.outlineStyle, style.outlineWidth];
  });
  assert.equal(await focused(page), "screen");
  assert.deepEqual(await ring(), ["solid", "3px"]);

  // The chord, its Ctrl included, gives the program nothing; the focus
  // lands on "about", and Space there ends nothing.
  await page.keyboard.press("Control+F6");
  assert.equal(await focused(page), "about-button");
  let s = await state(page);
  assert.deepEqual([s.keyLog, s.keysTaken, s.programHasKeys], [[], 0, false]);
  await page.keyboard.press(" ");
  assert.equal(await page.locator("#about").isVisible(), true);
  await page.keyboard.press(" ");
  assert.deepEqual([(await state(page)).exited, await page.locator("#about").isVisible()], [false, false]);

  // Tab and Shift+Tab move among the controls; Enter presses one.
  const visited = [];
  for (let i = 0; i < 12 && (await focused(page)) !== "fit"; ++i) {
    await page.keyboard.press("Shift+Tab");
    visited.push(await focused(page));
  }
  assert.equal(await focused(page), "fit", "Tab reaches the size buttons: " + visited);
  await page.keyboard.press("Shift+Tab");
  assert.equal(await focused(page), "whole");
  await page.keyboard.press("Enter");
  assert.deepEqual((await pictureLook(page)).pressed, ["whole"]);
  for (let i = 0; i < 12 && (await focused(page)) !== "screen"; ++i) await page.keyboard.press("Tab");
  assert.equal(await focused(page), "screen", "Tab reaches the picture");
  assert.deepEqual(await ring(), ["dashed", "3px"]);
  assert.deepEqual((await state(page)).keyLog, [], "no key reached the program meanwhile");

  // Enter on the picture gives the keys back and is not typed; then the
  // program has every key again, Tab included.
  await page.keyboard.press("Enter");
  s = await state(page);
  assert.deepEqual([s.keyLog, s.programHasKeys, s.waitingForKey], [[], true, true]);
  await page.keyboard.press("Tab");
  assert.deepEqual((await state(page)).keyLog, ["C09"]);
  assert.equal(await focused(page), "screen");
  await untilWaiting(page, 1);

  // Out again with the chord that needs no function key, and back with a
  // click; Ctrl alone still counts, on release.
  await page.keyboard.press("Control+m");
  assert.deepEqual([(await state(page)).programHasKeys, await focused(page)], [false, "about-button"]);
  await page.locator("#screen").click();
  await page.keyboard.press("Control");
  assert.deepEqual((await state(page)).keyLog, ["C09", "M"]);
  await untilWaiting(page, 2);
  assert.deepEqual(problems, []);
  await page.close();
});

// The picture as the accessibility tree has it: role, name, description.
async function pictureNode(page) {
  const cdp = await page.context().newCDPSession(page);
  const {root} = await cdp.send("DOM.getDocument", {depth: 0});
  const {nodeId} = await cdp.send("DOM.querySelector", {nodeId: root.nodeId, selector: "#screen"});
  const {nodes} = await cdp.send("Accessibility.getPartialAXTree", {nodeId, fetchRelatives: false});
  await cdp.detach();
  const value = (property) => (property ? String(property.value) : "");
  return {role: value(nodes[0].role), name: value(nodes[0].name), description: normalized(value(nodes[0].description))};
}

// Each step: the keys typed, then what the picture's description shows
// and what was read out (the lines joined by " / "). The help page, the
// menu, a prompt while typing and deleting, the answer taken, a drawn
// field of each choice and both statistics pages.
const ZERO_ROWS = /(0\.0 (%|percent).*){3}/;
const READER_STEPS = {
  spredix_en: [
    [[], /^RANDOM fill of a space\. \(1\/3\) press a key Is a random distribution of matter in space homogeneous\?/,
     /^RANDOM fill of a space\. \(1\/3\) press a key \/ /],
    [[" ", " ", " "], /RANDOM fill of a space\. 1 = random distribution 2 = homogeneous distribution .*Choice:$/,
     /^RANDOM fill of a space\. \/ 1 = random distribution \/ .* \/ Choice:$/],
    [["1"], /Choice: 1$/, /^1$/],
    [["2"], /Choice: 12$/, /^2$/],
    [["Backspace"], /Choice: 1$/, /^deleted 2$/],
    [["Enter"], /Choose nr\. of x-positions \(default=65, 10 thru 200\) :$/,
     /^Choice: 1 \/ Choose nr\. of x-positions \(default=65, 10 thru 200\) :$/],
    [["Escape", "1", "0", "Enter", "5", "Enter", "Enter"],
     /^The field is drawn: \d+ tosses, density 0\.25, on 50 positions, 10 by 5; press a key$/,
     /^The field is drawn: \d+ tosses, density 0\.25, on 50 positions, 10 by 5; press a key$/],
    [[" "], /^Fill stats\. about the 50 positions \( *\d+ tosses\) .*k = \d+ to 20: 0\.0 % press a key$/,
     /^Fill stats\. about the 50 positions .* \/ k = \d+ to 20: 0\.0 % \/ press a key$/],
    [[" ", "2", "Enter", "1", "0", "Enter", "5", "Enter", "1", "Enter"],
     /^The field is drawn: \d+ occupations of at most \d+, at a minimum distance of 1, on 50 positions; press a key$/,
     /The field is drawn: \d+ occupations of at most \d+, at a minimum distance of 1, on 50 positions; press a key$/],
    [[" "], /^Fill stats\. about the +\d+ occupations: .*number of positions : +50 .*equivalent distance :/,
     /^Fill stats\. about the +\d+ occupations: \/ number of positions : +50 \/ /],
  ],
  spredix_nl: [
    [[], /^RANDOM verdeling binnen een ruimte\. \(1\/3\) druk op een toets/, /^RANDOM verdeling binnen een ruimte\. \(1\/3\)/],
    [[" ", " ", " "], /1 = willekeurige verdeling .*Keuze :$/, /1 = willekeurige verdeling \/ .* \/ Keuze :$/],
    [["1"], /Keuze : 1$/, /^1$/],
    [["Backspace"], /Keuze :$/, /^1 gewist$/],
    [["1", "Enter"], /Kies aantal x-posities \(default=65, 10 tot 200\) :$/,
     /^Keuze : 1 \/ Kies aantal x-posities \(default=65, 10 tot 200\) :$/],
    [["1", "0", "Enter", "5", "Enter", "Enter"],
     /^Het veld is getekend: \d+ worpen, dichtheid 0\.25, op 50 posities, 10 bij 5; druk op een toets$/,
     /Het veld is getekend: \d+ worpen, dichtheid 0\.25, op 50 posities, 10 bij 5; druk op een toets$/],
    [[" "], /^Vulstatistiek van de 50 posities .*k = \d+ tot 20: 0\.0 percent druk op een toets$/,
     /\/ k = \d+ tot 20: 0\.0 percent \/ druk op een toets$/],
    [[" ", "2", "Enter", "1", "0", "Enter", "5", "Enter", "1", "Enter"],
     /^Het veld is getekend: \d+ bezettingen van hoogstens \d+, op een minimale afstand van 1, op 50 plaatsen; druk op een toets$/,
     /Het veld is getekend: \d+ bezettingen van hoogstens \d+, op een minimale afstand van 1, op 50 plaatsen;/],
    [[" "], /^Vulstatistiek van de +\d+ bezettingen/, /^Vulstatistiek van de +\d+ bezettingen/],
  ],
};

test("screen readers: the picture an application described by its text; what is read out, step by step",
     {timeout: 180000}, async () => {
  for (const [program, steps] of Object.entries(READER_STEPS)) {
    const {page, problems} = await openPage(`?program=${program}&seed=7`, LAPTOP);
    let typed = 0;
    await untilWaiting(page, 0);
    const node = await pictureNode(page);
    assert.equal(node.role, "application", program);
    // The name says how to give the keys to the page, in the page's language.
    assert.equal(node.name, program === "spredix_nl"
      ? "Het scherm van het programma; het neemt het toetsenbord tot Ctrl+F6 of Ctrl+M de toetsen aan de knoppen van de " +
        "pagina geeft"
      : "The program's screen; it takes the keyboard until Ctrl+F6 or Ctrl+M gives the keys to the page's buttons");
    for (const [keys, description, readOut] of steps) {
      for (const key of keys) {
        await untilWaiting(page, typed);
        await page.keyboard.press(key);
        ++typed;
      }
      await untilWaiting(page, typed);
      const what = `${program} after ${JSON.stringify(keys)}`;
      const {description: shown} = await pictureNode(page);
      assert.match(shown, description, what);
      assert.doesNotMatch(shown, ZERO_ROWS, what + ": the empty rows folded");
      assert.doesNotMatch(`${shown} ${(await state(page)).announced}`, /->/, what + ": the arrows as words");
      assert.match(normalized((await state(page)).announced.replaceAll("\n", " / ")), readOut, what);
      assert.doesNotMatch((await state(page)).announced, /Worp:|Toss/, what + ": no tosses one by one");
    }
    // Read out once: the live region empties itself, so that browse mode
    // finds the text only in the copy of the screen.
    await page.waitForFunction(() => document.querySelector("[aria-live=polite]").childElementCount === 0,
                               null, {timeout: 5000});
    assert.deepEqual(problems, []);
    await page.close();
  }
});
