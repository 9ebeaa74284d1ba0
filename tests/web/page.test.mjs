// SPDX-License-Identifier: MIT
// The page in headless Chromium, checked against the native scripted mode:
// keys typed on the page while the program waits give, screen by screen,
// the same pixels as the same keys in a headless run with the same seed.
// Then what the page adds around the program: picture sizes, the keypad on
// touch screens, keyboard access, the text for screen readers, the page's
// language, seeds and address checks, offline use and idle wake-ups. And
// the "many runs" panel: the batch mode in a worker gives the native batch
// mode's summary and chart while the program on the page goes on.
//
// SPREDIX_SCREENSHOTS=DIR also saves the pictures for docs/ (web-sharp.png,
// web-fit.png, web-keypad.png) there.
//
// SPREDIX_SITE: the built page (build-web/site); SPREDIX_NATIVE_BUILD: the
// native build with spredix_en and spredix_nl (build); CHROMIUM: the browser
// (chromium on PATH). tools/web.sh test sets them.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const require = createRequire(path.join(root, "platform/web/page/package.json"));
const { chromium } = require("playwright-core");

const site = path.resolve(process.env.SPREDIX_SITE || path.join(root, "build-web/site"));
const native = process.env.SPREDIX_NATIVE_BUILD || path.join(root, "build");
const browserPath = process.env.CHROMIUM || execFileSync("which", ["chromium"]).toString().trim();

const WIDTH = 640;
const HEIGHT = 480;
const LIGHT_CYAN = [0x55, 0xff, 0xff];

// ------------------------------------------------------------ native runs

// An 8-bit palette PNG, as the native build writes it, as RGBA bytes.
function readPng(file) {
  const data = fs.readFileSync(file);
  let header = null;
  let palette = null;
  const compressed = [];
  for (let pos = 8; pos < data.length;) {
    const length = data.readUInt32BE(pos);
    const type = data.toString("latin1", pos + 4, pos + 8);
    const body = data.subarray(pos + 8, pos + 8 + length);
    if (type === "IHDR") {
      header = {width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8],
                colourType: body[9], interlace: body[12]};
    } else if (type === "PLTE") {
      palette = body;
    } else if (type === "IDAT") {
      compressed.push(body);
    }
    pos += 12 + length;
  }
  assert.deepEqual([header.depth, header.colourType, header.interlace], [8, 3, 0], file);
  const {width, height} = header;
  const raw = zlib.inflateSync(Buffer.concat(compressed));
  const rgba = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(width);
  for (let y = 0; y < height; ++y) {
    const start = y * (width + 1);
    const filter = raw[start];
    const line = Buffer.from(raw.subarray(start + 1, start + 1 + width));
    for (let x = 0; x < width; ++x) {
      const a = x > 0 ? line[x - 1] : 0;
      const b = previous[x];
      const c = x > 0 ? previous[x - 1] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[x] = (line[x] + predictor) & 0xff;
      const index = line[x];
      rgba.set([palette[3 * index], palette[3 * index + 1], palette[3 * index + 2], 255], 4 * (y * width + x));
    }
    previous = line;
  }
  return {width, height, rgba};
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "spredix-web-test-"));

// The key script for page keys: " ", "1", "Enter"...
const SCRIPT_NAMES = {"<": "lt", Escape: "Esc"};
function scriptKey(key) {
  if (key in SCRIPT_NAMES) return "<" + SCRIPT_NAMES[key] + ">";
  return key.length === 1 ? key : "<" + key + ">";
}

// The screens of a headless run: one at each wait for a key before each of
// the keys, and the last one when the run ends.
function nativeScreens(program, seed, keys) {
  const dir = fs.mkdtempSync(path.join(scratch, program + "-"));
  const script = keys.map((key, i) => `<snap s${i}>` + scriptKey(key)).join("");
  const result = spawnSync(path.join(native, program),
                           ["--headless", "--seed", String(seed), "--keys", script,
                            "--snap-dir", dir, "--dump-screen", path.join(dir, "end.png")]);
  assert.ok(result.status === 0 || result.status === 3, `${program} ended with ${result.status}: ${result.stderr}`);
  const screens = keys.map((_, i) => readPng(path.join(dir, `s${i}.png`)).rgba);
  return {screens, end: readPng(path.join(dir, "end.png")).rgba, status: result.status};
}

// ------------------------------------------------------------ the page

const TYPES = {".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm"};
const screenshots = process.env.SPREDIX_SCREENSHOTS || "";
let server;
let base;
let browser;

// The built site on a local address; resolves to the server and its address.
async function serveSite() {
  const siteServer = http.createServer((request, response) => {
    const name = new URL(request.url, "http://localhost").pathname;
    const file = path.join(site, name === "/" ? "index.html" : path.normalize(name));
    fs.readFile(file, (error, body) => {
      if (error || !file.startsWith(site)) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {"content-type": TYPES[path.extname(file)] || "application/octet-stream"}).end(body);
    });
  });
  await new Promise((resolve) => siteServer.listen(0, "127.0.0.1", resolve));
  return {siteServer, address: `http://127.0.0.1:${siteServer.address().port}/`};
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, "index.html")), `no page in ${site}: run tools/web.sh build`);
  ({siteServer: server, address: base} = await serveSite());
  browser = await chromium.launch({
    executablePath: browserPath,
    args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--no-first-run",
           // As a user's browser has it: sound only after a click or a key.
           "--autoplay-policy=document-user-activation-required"],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, {recursive: true, force: true});
});

// A page in a context of its own (its own storage and service worker).
async function openPage(query, contextOptions = {viewport: {width: 1400, height: 1100}}, address = base) {
  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  page.on("close", () => context.close().catch(() => {}));
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  if (query !== null) await page.goto(address + query);
  return {page, problems};
}

const state = (page) => page.evaluate(() => window.spredixState());
const box = (page, selector) => page.locator(selector).boundingBox();
const normalized = (text) => text.replace(/\s+/g, " ");
const focused = (page) => page.evaluate(() => document.activeElement && (document.activeElement.id ||
                                                                          document.activeElement.dataset.size));

// Until the program waits for a key, with `keys` keys taken before the wait
// began and the picture on the canvas up to date.
async function untilWaiting(page, keys) {
  await page.waitForFunction((n) => {
    const s = window.spredixState();
    return s.waitingForKey && s.keysBeforeWait === n && s.pictureCurrent;
  }, keys, {polling: 20, timeout: 30000});
}

async function canvasRgba(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return btoa(text);
  });
  return Buffer.from(base64, "base64");
}

function assertSameScreen(actual, expected, what) {
  assert.equal(actual.length, WIDTH * HEIGHT * 4, what + ": canvas size");
  let differing = 0;
  let first = -1;
  for (let i = 0; i < actual.length; i += 4) {
    if (actual.readUInt32LE(i) !== expected.readUInt32LE(i)) {
      if (first < 0) first = i / 4;
      ++differing;
    }
  }
  if (differing > 0) {
    const at = (buffer) => [...buffer.subarray(4 * first, 4 * first + 4)];
    assert.fail(`${what}: ${differing} pixels differ, the first at (${first % WIDTH}, ${Math.floor(first / WIDTH)}):` +
                ` page ${at(actual)}, scripted run ${at(expected)}`);
  }
}

// The canvas shows `expected` exactly. At an answer's prompt the text
// cursor blinks over the picture: the canvas is read again until it falls
// in the cursor's off phase (a quarter of a second), for two seconds at most.
async function assertCanvasShows(page, expected, what) {
  let actual = await canvasRgba(page);
  for (let tries = 0; tries < 40 && !actual.equals(expected); ++tries) {
    await page.waitForTimeout(50);
    actual = await canvasRgba(page);
  }
  assertSameScreen(actual, expected, what);
}

// The colours on the canvas in the two bottom pixel rows of cell (row,
// column), as "r,g,b" strings.
async function underlineColours(page, row, column) {
  return page.evaluate(([r, c]) => {
    const data = document.getElementById("screen").getContext("2d").getImageData((c - 1) * 8, r * 16 - 2, 8, 2).data;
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

// After a Break: the report takes a key once its short pause is over, so
// keys go in until the run has ended.
async function endWithKeys(page) {
  for (let i = 0; i < 50 && !(await state(page)).exited; ++i) {
    await page.keyboard.press("Enter");
    await page.waitForTimeout(100);
  }
}

// The help pages, the menu, choice 1 at the defaults, the finished picture
// and the statistics page.
const CHOICE_1 = [" ", " ", " ", "1", "Enter", "Enter", "Enter", "Enter", " "];

test("choice 1 at the defaults shows the scripted run's screens", {timeout: 180000}, async (t) => {
  const expected = nativeScreens("spredix_en", 7, CHOICE_1);
  assert.equal(expected.status, 3);
  assert.ok(hasColourInRow(expected.screens[0], 1, LIGHT_CYAN), "the first help page's header is light cyan");

  const {page, problems} = await openPage(null);
  const started = Date.now();
  await page.goto(base + "?program=spredix_en&seed=7");
  // The first help page's light cyan header on the canvas.
  await page.waitForFunction(() => {
    const canvas = document.getElementById("screen");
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

  // Whole device pixels per program pixel: 1400x1100 takes factor 2.
  const look = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const box = canvas.getBoundingClientRect();
    return [box.width, box.height, getComputedStyle(canvas).imageRendering];
  });
  assert.deepEqual(look, [2 * WIDTH, 2 * HEIGHT, "pixelated"]);

  // Stop: the program ends at its next look at the page, as after an
  // empty menu answer.
  await page.locator("#stop").click();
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
  assert.equal((await state(page)).sound, "suspended");
  assert.equal(await page.locator("#sound").isVisible(), true, "the hint to click for sound");
  await page.evaluate(() => {
    window.seenKeys = [];
    window.addEventListener("keydown", (e) => window.seenKeys.push(e.defaultPrevented));
  });
  const cdp = await page.context().newCDPSession(page);
  for (const [key, logged, prevented] of KEYS) {
    const before = (await state(page)).keyLog.length;
    await page.evaluate(() => { window.seenKeys = []; });
    if (key === "ë") {
      // What a layout with the letter gives; Playwright's own layout has none.
      await cdp.send("Input.dispatchKeyEvent", {type: "keyDown", key, text: key, unmodifiedText: key});
      await cdp.send("Input.dispatchKeyEvent", {type: "keyUp", key});
    } else {
      await page.keyboard.press(key);
    }
    const s = await state(page);
    assert.deepEqual(s.keyLog.slice(before), logged, key);
    const seen = await page.evaluate(() => window.seenKeys);
    assert.equal(seen[seen.length - 1], prevented, key + " prevented");
  }
  const s = await state(page);
  assert.equal(s.sound, "running", "a key turns the sound on");
  assert.equal(await page.locator("#sound").isVisible(), false);

  // Ctrl+C: the *Break* report, then any key ends the run with code 4.
  const before = (await state(page)).keyLog.length;
  await page.keyboard.press("Control+c");
  assert.deepEqual((await state(page)).keyLog.slice(before), ["B"]);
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
  assert.match(await page.locator("#chord").textContent(), /^Ctrl\+F6: de toetsen gaan naar deze knoppen/);
  assert.match(normalized(await page.getByRole("region", {name: "Tekst op het scherm"}).ariaSnapshot()),
               /RANDOM verdeling binnen een ruimte\. -> 1 = willekeurige verdeling .*-> 3 = omtrent SPREDIX/);

  await page.getByRole("button", {name: "English, fast build"}).click();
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

// ------------------------------------------------------------ around the program

const LAPTOP = {viewport: {width: 1366, height: 768}};

async function pictureLook(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const r = canvas.getBoundingClientRect();
    return {x: r.left, y: r.top, width: r.width, height: r.height, right: r.right, bottom: r.bottom,
            rendering: getComputedStyle(canvas).imageRendering,
            pressed: [...document.querySelectorAll("#size button")].filter((b) => b.getAttribute("aria-pressed") === "true")
              .map((b) => b.dataset.size)};
  });
}

test("picture size: sharp by whole factors, fit to the window, remembered; full screen; narrow windows",
     {timeout: 60000}, async () => {
  const {page, problems} = await openPage("?program=spredix_en&seed=7", LAPTOP);
  await untilWaiting(page, 0);
  assert.equal(await page.locator("#keypad").isVisible(), false, "no keypad with a mouse and keyboard");

  // 1366x768 leaves less than 960 pixels of height: "sharp" stays at 1x.
  const sharp = await pictureLook(page);
  assert.deepEqual([sharp.width, sharp.height, sharp.pressed], [640, 480, ["sharp"]]);
  if (screenshots) await page.screenshot({path: path.join(screenshots, "web-sharp.png")});

  await page.getByRole("button", {name: "fit"}).click();
  const fit = await pictureLook(page);
  assert.deepEqual(fit.pressed, ["fit"]);
  assert.equal(fit.rendering, "pixelated");
  assert.ok(fit.height > 1.4 * 480 && fit.bottom <= 768 && fit.right <= 1366 && fit.x >= 0,
            `fit fills the height: ${JSON.stringify(fit)}`);
  assert.ok(Math.abs(fit.width * 3 - fit.height * 4) < 4, "fit keeps the 4:3 shape");
  assert.equal(await focused(page), "screen", "a mouse click gives the keys back to the program");
  if (screenshots) await page.screenshot({path: path.join(screenshots, "web-fit.png")});

  // The choice is kept for the next visit.
  await page.reload();
  await untilWaiting(page, 0);
  assert.deepEqual(await pictureLook(page), fit);

  await page.getByRole("button", {name: "full screen"}).click();
  await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === "stage");
  // The button's name follows the fullscreenchange event, which may come a little later.
  await page.getByRole("button", {name: "leave full screen"}).waitFor({timeout: 5000});
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForFunction(() => document.fullscreenElement === null);

  // Narrower than 640: the picture scales down, nothing is cut off.
  await page.setViewportSize({width: 400, height: 700});
  for (const choice of ["sharp", "fit"]) {
    await page.getByRole("button", {name: choice}).click();
    const narrow = await pictureLook(page);
    assert.ok(narrow.x >= 0 && narrow.right <= 400 && narrow.width >= 360, `${choice} at 400 wide: ${JSON.stringify(narrow)}`);
  }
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
  assert.match(await page.locator("#chord").textContent(), /^Ctrl\+F6: the keys go to these buttons/);
  const ring = () => page.evaluate(() => {
    const style = getComputedStyle(document.getElementById("screen"));
    return [style.outlineStyle, style.outlineWidth];
  });
  assert.equal(await focused(page), "screen");
  assert.deepEqual(await ring(), ["solid", "3px"]);

  // The chord, its Ctrl included, gives the program nothing.
  await page.keyboard.press("Control+F6");
  assert.equal(await focused(page), "stop");
  let s = await state(page);
  assert.deepEqual([s.keyLog, s.keysTaken, s.programHasKeys], [[], 0, false]);

  // Tab and Shift+Tab move among the controls; Enter presses one.
  const visited = [];
  for (let i = 0; i < 12 && (await focused(page)) !== "fit"; ++i) {
    await page.keyboard.press("Tab");
    visited.push(await focused(page));
  }
  assert.equal(await focused(page), "fit", "Tab reaches the size buttons: " + visited);
  await page.keyboard.press("Enter");
  assert.deepEqual((await pictureLook(page)).pressed, ["fit"]);
  await page.keyboard.press("Shift+Tab");
  assert.equal(await focused(page), "sharp");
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

  // Out again, and back with a click; Ctrl alone still counts, on release.
  await page.keyboard.press("Control+F6");
  assert.equal((await state(page)).programHasKeys, false);
  await page.locator("#screen").click();
  await page.keyboard.press("Control");
  assert.deepEqual((await state(page)).keyLog, ["C09", "M"]);
  await untilWaiting(page, 2);
  assert.deepEqual(problems, []);
  await page.close();
});

// What the accessibility tree has of the screen's text and of the live region.
async function spoken(page) {
  const text = normalized(await page.getByRole("region", {name: "Text on the screen"}).ariaSnapshot());
  const live = await page.locator("[aria-live=polite]");
  return {text, live: normalized(await live.textContent()), liveTree: normalized(await live.ariaSnapshot())};
}

test("screen readers: help pages, menu, prompts and both statistics pages as text", {timeout: 90000}, async () => {
  const {page, problems} = await openPage("?program=spredix_en&seed=7", LAPTOP);
  let typed = 0;
  const press = async (...keys) => {
    for (const key of keys) {
      await untilWaiting(page, typed);
      await page.keyboard.press(key);
      ++typed;
    }
    await untilWaiting(page, typed);
    return spoken(page);
  };
  await untilWaiting(page, 0);
  let s = await spoken(page);
  assert.match(s.text, /RANDOM fill of a space\. \(1\/3\) -> Key\.\.\. Is a random distribution of matter in space homogeneous\?/);
  assert.match(s.liveTree, /paragraph: RANDOM fill of a space\. \(1\/3\) -> Key\.\.\./);
  s = await press(" ");
  assert.match(s.text, /\(2\/3\) -> Key\.\.\. 1\. Random distribution\./);
  s = await press(" ");
  assert.match(s.text, /\(3\/3\) -> Key\.\.\./);
  s = await press(" ");
  assert.match(s.text, /RANDOM fill of a space\. -> 1 = random distribution -> 2 = homogeneous distribution .*-> Choice:/);
  assert.match(s.live, /-> 1 = random distribution/);
  // What changed since the last wait: the answer as it is typed.
  s = await press("1");
  assert.equal(s.live, "-> Choice: 1");
  s = await press("Enter");
  assert.match(s.live, /^-> Choose nr\. of x-positions \(default=65, 10 thru 200\) :$/);
  s = await press("1", "0", "Enter", "5", "Enter", "Enter");
  assert.match(s.text, /-> Key\.\.\. +dens\.= 0\.25, +50 = +10 X +5 positions/);
  s = await press(" ");
  assert.match(s.text, /Fill stats\. about the 50 positions \( *\d+ tosses\) .*times selected .*-> Key\.\.\./);
  assert.match(s.live, /Fill stats\. about the 50 positions/);

  s = await press(" ", "2", "Enter", "1", "0", "Enter", "5", "Enter", "1", "Enter");
  assert.match(s.text, /-> Key\.\.\./);
  s = await press(" ");
  assert.match(s.text, /Fill stats\. about the +\d+ occupations: .*number of positions : +50 .*equivalent distance :/);
  assert.doesNotMatch(s.live, /Worp:/, "the tosses are not read out one by one");
  assert.deepEqual(problems, []);
  await page.close();
});

test("seeds: the page picks and shows one; a bad ?program= or ?seed= is named and the default runs",
     {timeout: 60000}, async () => {
  // A key script in the address, no seed: the run's picture is the one
  // that the seed the page shows gives in a scripted run.
  const keys = [" ", " ", " ", "1", "Enter", "1", "0", "Enter", "5", "Enter", "Enter"];
  const {page, problems} = await openPage("?program=spredix_en&keys=" + encodeURIComponent(keys.map(scriptKey).join("")),
                                          LAPTOP);
  await page.waitForFunction(() => {
    const s = window.spredixState();
    return s.waitingForKey && s.pictureCurrent && /dens\.=/.test(s.text || "");
  }, null, {polling: 20, timeout: 30000});
  const {seed} = await state(page);
  assert.ok(Number.isInteger(seed) && seed >= 0 && seed <= 4294967295, String(seed));
  assert.equal(await page.locator("#seed-text").textContent(), `seed ${seed}`);
  const repeat = new URL(await page.locator("#repeat").getAttribute("href"), base);
  assert.deepEqual([repeat.searchParams.get("program"), repeat.searchParams.get("seed"), repeat.searchParams.get("keys")],
                   ["spredix_en", String(seed), keys.map(scriptKey).join("")]);
  await assertCanvasShows(page, nativeScreens("spredix_en", seed, keys).end, "the picture of the shown seed");
  await page.close();

  const bad = await openPage("?program=xyz&seed=abc", LAPTOP);
  await untilWaiting(bad.page, 0);
  assert.equal(await bad.page.locator("#notice").textContent(),
               'There is no program "xyz" here: "English" runs instead. ' +
               'The seed "abc" is not a whole number from 0 to 4294967295: the page picked one itself.');
  assert.equal((await state(bad.page)).program, "spredix_en");
  assert.doesNotMatch(bad.page.url(), /xyz|abc/);
  await bad.page.locator("#stop").click();
  await bad.page.locator("#again").click();
  await untilWaiting(bad.page, 0);
  assert.equal((await state(bad.page)).exited, false, "start again runs");

  // A key script the program does not understand ends the run with its
  // error; "start again" runs without it.
  await bad.page.goto(base + "?program=spredix_en&seed=1&keys=" + encodeURIComponent("<nokey>"));
  await bad.page.waitForFunction(() => window.spredixState().exited, null, {polling: 20, timeout: 30000});
  assert.equal((await state(bad.page)).exitCode, 2);
  assert.match(await bad.page.locator("#notice").textContent(), /^The key script in the address was not understood \(.+\)/);
  await bad.page.locator("#again").click();
  await untilWaiting(bad.page, 0);
  assert.doesNotMatch(bad.page.url(), /keys=/);

  await bad.page.getByRole("button", {name: "about"}).click();
  const about = normalized(await bad.page.getByRole("region", {name: "About SPREDIX"}).textContent());
  for (const part of ["?program=spredix_nl", "&seed=N", "&keys=SCRIPT", "Ctrl+F6",
                      "a key typed while a help page's tune plays still waits in the buffer and reaches the next read"]) {
    assert.ok(about.includes(part), part);
  }
  assert.deepEqual([...problems, ...bad.problems], []);
  await bad.page.close();
});

test("offline: the self-contained file from disk, the page without a network after one visit",
     {timeout: 60000}, async () => {
  const english = nativeScreens("spredix_en", 7, [" "]);
  const file = await openPage(null, LAPTOP);
  await file.page.goto("file://" + path.join(site, "offline", "spredix_en.html") + "?seed=7");
  await untilWaiting(file.page, 0);
  await assertCanvasShows(file.page, english.screens[0], "the first help page from disk");
  await file.page.keyboard.press(" ");
  await untilWaiting(file.page, 1);
  await assertCanvasShows(file.page, english.end, "the second help page from disk");
  assert.deepEqual(await file.page.locator("#chooser button:visible").allTextContents(), ["English"]);
  assert.deepEqual(file.problems, []);
  await file.page.close();

  // A server of its own, closed after the first visit.
  const {siteServer, address} = await serveSite();
  const {page, problems} = await openPage("?program=spredix_nl&seed=7", LAPTOP, address);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, {timeout: 30000});
  await untilWaiting(page, 0);
  await page.context().setOffline(true);
  siteServer.closeAllConnections();
  await new Promise((resolve) => siteServer.close(resolve));
  await page.goto(address + "?program=spredix_en&seed=7");
  await untilWaiting(page, 0);
  await assertCanvasShows(page, english.screens[0], "the first help page offline");
  // The "many runs" worker and its module from the store too.
  await startBatch(page, {choice: "1", runs: "20", seed: "1"});
  assert.equal((await batchResult(page)).code, 0, "many runs offline");
  assert.deepEqual(problems, []);
  await page.close();
});

// ------------------------------------------------------------ many runs

// The native batch mode: its summary lines, stderr and exit code, and its
// chart as RGBA when it wrote one.
function nativeBatch(program, args) {
  const folder = fs.mkdtempSync(path.join(scratch, "batch-"));
  const chart = path.join(folder, "chart.png"), scalesChart = path.join(folder, "scales.png");
  const scales = args.includes("--scales") ? ["--plot-scales", scalesChart] : [];
  const result = spawnSync(path.join(native, program), [...args, "--jobs", "1", "--plot", chart, ...scales]);
  return {lines: result.stdout.toString().split("\n").slice(0, -1), error: result.stderr.toString().trim(),
          status: result.status, chart: fs.existsSync(chart) ? readPng(chart).rgba : null,
          scalesChart: fs.existsSync(scalesChart) ? readPng(scalesChart).rgba : null};
}

// The wall time differs from run to run.
const withoutWallTime = (lines) => lines.filter((line) => !/^(Wall time|Duur): /.test(line));

const BATCH_FIELDS = {runs: "#batch-runs", nx: "#batch-nx", ny: "#batch-ny", density: "#batch-density",
                      distance: "#batch-distance", seed: "#batch-seed"};

// Fills the panel's form (choice and fields given; the rest as they are)
// and starts the runs.
async function startBatch(page, fields) {
  if (await page.locator("#batch").isHidden()) await page.locator("#batch-button").click();
  await page.locator(`input[name="batch-choice"][value="${fields.choice}"]`).check();
  if ("scales" in fields) await page.locator("#batch-scales").setChecked(fields.scales);
  for (const [name, selector] of Object.entries(BATCH_FIELDS)) {
    if (name in fields) await page.locator(selector).fill(fields[name]);
  }
  await page.locator("#batch-start").click();
}

async function batchResult(page) {
  await page.waitForFunction(() => !window.spredixBatchState().running, null, {polling: 50, timeout: 60000});
  return page.evaluate(() => window.spredixBatchState());
}

// A chart on the page as RGBA, once the image has loaded.
async function chartRgba(page, id = "batch-chart") {
  await page.waitForFunction((id) => {
    const img = document.getElementById(id);
    return !img.hidden && img.complete && img.naturalWidth > 0;
  }, id, {polling: 20, timeout: 10000});
  const base64 = await page.evaluate((id) => {
    const img = document.getElementById(id);
    const canvas = document.createElement("canvas");
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const context = canvas.getContext("2d");
    context.drawImage(img, 0, 0);
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text);
  }, id);
  return Buffer.from(base64, "base64");
}

// The panel's runs against the native batch mode with the same arguments:
// the summary line by line and the chart pixel by pixel.
async function assertSameBatch(page, program, fields, args, what) {
  const expected = nativeBatch(program, args);
  assert.equal(expected.status, 0, expected.error);
  await startBatch(page, fields);
  const result = await batchResult(page);
  assert.equal(result.code, 0, result.error);
  assert.deepEqual(withoutWallTime(result.summary), withoutWallTime(expected.lines), what + ": summary");
  assert.equal(result.summary.length, expected.lines.length, what + ": the wall-time line");
  assert.deepEqual((await page.locator("#batch-summary").textContent()).split("\n"), result.summary, what);
  assertSameScreen(await chartRgba(page), expected.chart, what + ": chart");
  if (expected.scalesChart) {
    assertSameScreen(await chartRgba(page, "batch-scales-chart"), expected.scalesChart, what + ": chart across scales");
  } else {
    assert.equal(await page.locator("#batch-scales-chart").isHidden(), true, what + ": no chart across scales");
  }
}

test("many runs: the batch mode's summary and chart in a worker, the program live meanwhile",
     {timeout: 180000}, async () => {
  const {page, problems} = await openPage("?program=spredix_en&seed=7", LAPTOP);
  await untilWaiting(page, 0);
  await page.getByRole("button", {name: "many runs"}).click();
  assert.equal(await page.getByRole("region", {name: "Many runs"}).isVisible(), true);
  assert.equal(await page.locator("#batch-distance").isVisible(), false, "the distance is for choice 2");

  await assertSameBatch(page, "spredix_en", {choice: "1", runs: "200", seed: "5"},
                        ["--runs", "200", "--choice", "1", "--nx", "65", "--ny", "40", "--density", ".25", "--seed", "5"],
                        "choice 1 at the defaults");
  assert.match(await page.locator("#batch-status").textContent(), /^spredix_en: done in [0-9.]+ s$/);
  assert.match(await page.locator("#batch-chart").getAttribute("alt"),
               /^Chart of 200 runs of choice 1: the mean share of the positions selected k times/);
  await assertSameBatch(page, "spredix_en", {choice: "2", runs: "150", nx: "30", ny: "20", distance: "2", seed: "9"},
                        ["--runs", "150", "--choice", "2", "--nx", "30", "--ny", "20", "--distance", "2", "--seed", "9"],
                        "choice 2 on a smaller field");
  assert.equal(await page.locator("#batch-density").isVisible(), false, "the density is for choice 1");
  assert.match(await page.locator("#batch-chart").getAttribute("alt"), /^Chart of 150 runs of choice 2: a histogram/);

  // A bad value: the program's own error line, and no result.
  for (const [fields, args] of [[{choice: "2", runs: "10", nx: "30", ny: "20", distance: "25"},
                                 ["--runs", "10", "--choice", "2", "--nx", "30", "--ny", "20", "--distance", "25"]],
                                [{choice: "1", runs: "0x10", nx: "65", ny: "40"}, ["--runs", "0x10", "--choice", "1"]]]) {
    const expected = nativeBatch("spredix_en", args);
    assert.equal(expected.status, 2);
    await startBatch(page, fields);
    const result = await batchResult(page);
    assert.equal(result.code, 2);
    assert.equal(result.error, expected.error);
    assert.equal(await page.getByRole("alert").filter({hasText: "spredix_en: --"}).textContent(), expected.error);
    assert.equal(await page.locator("#batch-result").isHidden(), true);
  }

  // A long batch: the program takes its keys and draws its screens
  // meanwhile; "stop" ends the worker.
  await startBatch(page, {choice: "2", runs: "1000000", nx: "65", ny: "40", distance: "3", seed: ""});
  await page.waitForFunction(() => /running/.test(document.getElementById("batch-status").textContent),
                             null, {timeout: 10000});
  const english = nativeScreens("spredix_en", 7, [" ", " "]);
  await page.locator("#screen").click();
  for (let i = 0; i < 2; ++i) {
    await page.keyboard.press(" ");
    await untilWaiting(page, i + 1);
    assert.equal((await page.evaluate(() => window.spredixBatchState())).running, true, "still running");
  }
  await assertCanvasShows(page, english.end, "the third help page during the batch");
  await page.locator("#batch-cancel").click();
  const stopped = await batchResult(page);
  assert.deepEqual([stopped.stopped, stopped.code], [true, null]);
  assert.equal(await page.locator("#batch-status").textContent(), "stopped");
  assert.equal(await page.locator("#batch-start").isVisible(), true);
  assert.deepEqual(problems, []);
  await page.close();
});

test("many runs across scales: the tables and their chart under the scales switch, as natively",
     {timeout: 120000}, async () => {
  const {page, problems} = await openPage("?program=spredix_en&seed=7", LAPTOP);
  await untilWaiting(page, 0);
  await page.getByRole("button", {name: "many runs"}).click();
  const scales = page.getByRole("switch", {name: "scales: counts in cells and pair correlation"});
  assert.equal(await scales.isChecked(), false, "off at first");
  await assertSameBatch(page, "spredix_en", {choice: "2", runs: "200", seed: "5", distance: "3", scales: true},
                        ["--runs", "200", "--choice", "2", "--distance", "3", "--seed", "5", "--scales"],
                        "choice 2 at distance 3 across scales");
  assert.ok((await page.locator("#batch-summary").textContent()).includes("\nPair correlation g(r)"));
  assert.match(await page.locator("#batch-scales-chart").getAttribute("alt"),
               /^Chart across scales of 200 runs of choice 2: at the left/);
  // Off again: the earlier chart across scales goes.
  await assertSameBatch(page, "spredix_en", {choice: "1", runs: "100", seed: "5", scales: false},
                        ["--runs", "100", "--choice", "1", "--seed", "5"], "choice 1 without scales");
  assert.deepEqual(problems, []);
  await page.close();

  const dutch = await openPage("?program=spredix_nl&seed=7", LAPTOP);
  await untilWaiting(dutch.page, 0);
  await dutch.page.getByRole("button", {name: "veel runs"}).click();
  await assertSameBatch(dutch.page, "spredix_nl", {choice: "1", runs: "100", seed: "2", scales: true},
                        ["--runs", "100", "--choice", "1", "--seed", "2", "--scales"], "spredix_nl across scales");
  assert.equal(await dutch.page.getByRole("switch", {name: "schalen: tellingen in cellen en paarcorrelatie"})
    .isChecked(), true);
  assert.match(await dutch.page.locator("#batch-scales-chart").getAttribute("alt"), /^Grafiek over schalen van 100/);
  assert.deepEqual(dutch.problems, []);
  await dutch.page.close();
});

test("many runs in Dutch with spredix_nl, and from the self-contained file", {timeout: 120000}, async () => {
  const {page, problems} = await openPage("?program=spredix_nl&seed=7", LAPTOP);
  await untilWaiting(page, 0);
  await page.getByRole("button", {name: "veel runs"}).click();
  const panel = page.getByRole("region", {name: "Veel runs"});
  assert.equal(await panel.getByLabel("runs (1 tot 1000000)").inputValue(), "1000");
  assert.equal(await panel.getByLabel("Nx, x-posities (10 tot 200)").inputValue(), "65");
  assert.equal(await panel.getByRole("group", {name: "keuze"}).isVisible(), true);
  assert.equal(await panel.getByRole("button", {name: "starten"}).isVisible(), true);
  await assertSameBatch(page, "spredix_nl", {choice: "2", runs: "200", seed: "5"},
                        ["--runs", "200", "--choice", "2", "--seed", "5"], "spredix_nl, choice 2");
  assert.match(await page.locator("#batch-chart").getAttribute("alt"), /^Grafiek van 200 runs van keuze 2/);
  assert.match(await page.locator("#batch-status").textContent(), /^spredix_nl: klaar in/);
  assert.deepEqual(problems, []);
  await page.close();

  const file = await openPage(null, LAPTOP);
  await file.page.goto("file://" + path.join(site, "offline", "spredix_en.html") + "?seed=7");
  await untilWaiting(file.page, 0);
  await assertSameBatch(file.page, "spredix_en", {choice: "1", runs: "100", seed: "3", density: "2"},
                        ["--runs", "100", "--choice", "1", "--density", "2", "--seed", "3"], "from disk");
  assert.deepEqual(file.problems, []);
  await file.page.close();
});

test("idle: a wait for a key wakes the page only for its own timer", {timeout: 60000}, async (t) => {
  const {page, problems} = await openPage(null, LAPTOP);
  await page.addInitScript(() => {
    const setTimeoutOfPage = window.setTimeout;
    window.sleeps = [];
    window.setTimeout = function (callback, ms, ...rest) {
      window.sleeps.push(ms);
      return setTimeoutOfPage.call(window, callback, ms, ...rest);
    };
  });
  await page.goto(base + "?program=spredix_en&seed=7");
  await untilWaiting(page, 0);
  await page.evaluate(() => { window.sleeps = []; });
  await page.waitForTimeout(1000);
  const sleeps = await page.evaluate(() => window.sleeps);
  t.diagnostic(`${sleeps.length} wake-ups in a second of waiting, each after ${Math.min(...sleeps)} ms or more`);
  // A wait for a key without a time limit has no timer of its own: the
  // page sleeps until a key or a stop wakes it.
  assert.ok(sleeps.length <= 1, String(sleeps));
  assert.ok(sleeps.every((ms) => ms >= 1000), String(sleeps));
  assert.equal((await state(page)).waitingForKey, true);
  assert.deepEqual(problems, []);
  await page.close();
});
