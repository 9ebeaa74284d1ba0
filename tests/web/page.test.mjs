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
// SPREDIX_SCREENSHOTS=DIR also saves the pictures for docs/ (web-fit.png,
// web-whole.png, web-keypad.png and one for each classroom screen of the
// layout table) there.
//
// SPREDIX_SITE: the built page (build-web/site); SPREDIX_NATIVE_BUILD: the
// native build with spredix_en and spredix_nl (build); CHROMIUM: the browser
// (chromium on PATH). tools/web.sh test sets them.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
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

// An 8-bit PNG as RGBA bytes: with a palette, as the native build writes
// it, or RGB(A), as a canvas saves it.
const PNG_CHANNELS = {2: 3, 3: 1, 6: 4};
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
  assert.ok(header.depth === 8 && header.colourType in PNG_CHANNELS && header.interlace === 0, file);
  const {width, height} = header;
  const bpp = PNG_CHANNELS[header.colourType];
  const stride = width * bpp;
  const raw = zlib.inflateSync(Buffer.concat(compressed));
  const rgba = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const start = y * (stride + 1);
    const filter = raw[start];
    const line = Buffer.from(raw.subarray(start + 1, start + 1 + stride));
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? line[i - bpp] : 0;
      const b = previous[i];
      const c = i >= bpp ? previous[i - bpp] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + predictor) & 0xff;
    }
    for (let x = 0; x < width; ++x) {
      const pixel = palette ? palette.subarray(3 * line[x], 3 * line[x] + 3) : line.subarray(x * bpp, x * bpp + 3);
      const alpha = bpp === 4 ? line[x * bpp + 3] : 255;
      rgba.set([pixel[0], pixel[1], pixel[2], alpha], 4 * (y * width + x));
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

const screenshots = process.env.SPREDIX_SCREENSHOTS || "";
let server;
let base;
let browser;

// The built site on a local address, served as tools/web.sh serve does
// (tools/web_serve.py: the gzip-compressed copies with Content-Encoding).
// Resolves to the server's process, its address and its log: one
// {path, status, bytes} a request.
async function serveSite() {
  const child = spawn("python3", [path.join(root, "tools/web_serve.py"), site, "0"], {stdio: ["ignore", "pipe", "pipe"]});
  const log = [];
  let rest = "";
  child.stderr.on("data", (data) => {
    const lines = (rest + data).split("\n");
    rest = lines.pop();
    for (const line of lines) {
      const [file, status, bytes] = line.split(" ");
      log.push({path: file, status: Number(status), bytes: Number(bytes)});
    }
  });
  const address = await new Promise((resolve, reject) => {
    child.stdout.once("data", (data) => resolve(String(data).trim().replace("localhost", "127.0.0.1")));
    child.once("exit", (code) => reject(new Error("tools/web_serve.py ended with " + code)));
  });
  const close = () => new Promise((resolve) => {
    if (child.exitCode !== null) return resolve();
    child.once("exit", resolve);
    child.kill();
  });
  return {close, address, log};
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, "index.html")), `no page in ${site}: run tools/web.sh build`);
  server = await serveSite();
  base = server.address;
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
  if (server) await server.close();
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

// A guarded control pressed as two decisions: the second press once the
// control shows that a press counts as the second (class "armed").
async function pressTwice(page, selector, how = "click") {
  await page.locator(selector)[how]();
  await page.locator(selector + ".armed").waitFor({timeout: 5000});
  await page.locator(selector)[how]();
}

// Until the program waits for a key, with `keys` keys taken before the wait
// began and the picture on the canvas up to date.
async function untilWaiting(page, keys) {
  await page.waitForFunction((n) => {
    const s = window.spredixState();
    return s.waitingForKey && s.keysBeforeWait === n && s.pictureCurrent;
  }, keys, {polling: 20, timeout: 30000});
}

// The program's own 640x480 picture, as it draws it (the page shows it
// scaled on the page's canvas).
async function canvasRgba(page) {
  const base64 = await page.evaluate(() => {
    const canvas = window.spredixPicture.source;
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
  assert.equal(await page.locator("#sound").textContent(), "sound on");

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

// ------------------------------------------------------------ around the program

const LAPTOP = {viewport: {width: 1366, height: 768}};

async function pictureLook(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const r = canvas.getBoundingClientRect();
    return {x: r.left, y: r.top, width: r.width, height: r.height, right: r.right, bottom: r.bottom,
            deviceWidth: canvas.width, deviceHeight: canvas.height,
            pressed: [...document.querySelectorAll("#size button")].filter((b) => b.getAttribute("aria-pressed") === "true")
              .map((b) => b.dataset.size)};
  });
}

// Until the picture on the page has the given size in device pixels.
async function untilPictureSize(page, width, height) {
  await page.waitForFunction(([w, h]) => {
    const canvas = document.getElementById("screen");
    return canvas.width === w && canvas.height === h;
  }, [width, height], {polling: 20, timeout: 5000});
}

test("picture size: fit at first, whole by whole factors, remembered; full screen; narrow windows",
     {timeout: 60000}, async () => {
  const {page, problems} = await openPage("?program=spredix_en&seed=7", LAPTOP);
  await untilWaiting(page, 0);
  assert.equal(await page.locator("#keypad").isVisible(), false, "no keypad with a mouse and keyboard");

  // 1366x768 less the header: "fit" fills the height at 1.51, "whole" stays at 1x.
  const fit = await pictureLook(page);
  assert.deepEqual(fit.pressed, ["fit"]);
  assert.ok(fit.height > 1.5 * 480 && fit.bottom <= 768 && fit.right <= 1366 && fit.x >= 0,
            `fit fills the height: ${JSON.stringify(fit)}`);
  assert.ok(Math.abs(fit.width * 3 - fit.height * 4) < 4, "fit keeps the 4:3 shape");
  if (screenshots) await page.screenshot({path: path.join(screenshots, "web-fit.png")});

  await page.getByRole("button", {name: "whole"}).click();
  const whole = await pictureLook(page);
  assert.deepEqual([whole.width, whole.height, whole.deviceWidth, whole.pressed], [640, 480, 640, ["whole"]]);
  assert.equal(await focused(page), "screen", "a mouse click gives the keys back to the program");
  if (screenshots) await page.screenshot({path: path.join(screenshots, "web-whole.png")});

  // The choice is kept for the next visit; a value the page does not
  // know is "fit".
  await page.reload();
  await untilWaiting(page, 0);
  assert.deepEqual(await pictureLook(page), whole);
  await page.evaluate(() => localStorage.setItem("spredix.size", "sharp"));
  await page.reload();
  await untilWaiting(page, 0);
  assert.deepEqual((await pictureLook(page)).pressed, ["fit"]);
  await page.getByRole("button", {name: "whole"}).click();

  // Full screen: the stage alone, "fit" filling the height at 1366x768.
  await page.getByRole("button", {name: "full screen"}).click();
  await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === "stage");
  // The button's name follows the fullscreenchange event, which may come a little later.
  await page.getByRole("button", {name: "leave full screen"}).waitFor({timeout: 5000});
  await untilPictureSize(page, 640, 480);
  await page.evaluate(() => document.querySelector('#size [data-size="fit"]').click());
  await untilPictureSize(page, 1024, 768);
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForFunction(() => document.fullscreenElement === null);

  // Narrower than 640: the picture scales down, nothing is cut off, the
  // focus ring's margin kept at both sides.
  await page.setViewportSize({width: 400, height: 700});
  for (const choice of ["whole", "fit"]) {
    await page.evaluate((c) => document.querySelector(`#size [data-size="${c}"]`).click(), choice);
    await untilPictureSize(page, 392, 294);
    const narrow = await pictureLook(page);
    assert.ok(narrow.x === 4 && narrow.right === 396, `${choice} at 400 wide: ${JSON.stringify(narrow)}`);
  }
  assert.deepEqual(problems, []);
  await page.close();
});

// ------------------------------------------------------------ every classroom screen

const rule = path.join(native, "spredix_picture_rule");

// The picture rule's output (spredix_picture_rule) for a 640x480 RGBA
// screen at width x height.
function ruleOutput(rgba, width, height) {
  const dir = fs.mkdtempSync(path.join(scratch, "rule-"));
  fs.writeFileSync(path.join(dir, "in.rgba"), rgba);
  execFileSync(rule, ["scale", path.join(dir, "in.rgba"), String(WIDTH), String(HEIGHT),
                      path.join(dir, "out.rgba"), String(width), String(height)]);
  return fs.readFileSync(path.join(dir, "out.rgba"));
}

// What the page's canvas shows, as RGBA rows from the top.
async function shownRgba(page) {
  const base64 = await page.evaluate(() => {
    const data = window.spredixPicture.read();
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return Buffer.from(base64, "base64");
}

// The largest difference of a channel between two RGBA pictures, and where.
function largestDifference(actual, expected, width) {
  let most = 0;
  let at = 0;
  for (let i = 0; i < actual.length; ++i) {
    if ((i & 3) === 3) continue;
    const d = Math.abs(actual[i] - expected[i]);
    if (d > most) {
      most = d;
      at = i >> 2;
    }
  }
  return {most, x: at % width, y: Math.floor(at / width)};
}

async function assertShowsRule(page, screen, what) {
  const {deviceWidth, deviceHeight} = await pictureLook(page);
  const shown = await shownRgba(page);
  assert.equal(shown.length, deviceWidth * deviceHeight * 4, what + ": size");
  const d = largestDifference(shown, ruleOutput(screen, deviceWidth, deviceHeight), deviceWidth);
  assert.ok(d.most <= 1, `${what}: ${d.most} levels off the rule at (${d.x}, ${d.y}) of ${deviceWidth}x${deviceHeight}`);
}

// README's table: the screens of a classroom, the picture's least size in
// CSS pixels on each and where the keypad goes. "first touch": a touch
// laptop, whose keypad comes with the first touch.
const SCREENS = [
  {name: "tablet", width: 1024, height: 768, ratio: 2, touch: true, keypad: "beside", least: [640, 480],
   shot: "web-tablet.png"},
  {name: "large tablet", width: 1280, height: 800, ratio: 1.5, touch: true, keypad: "beside", least: [800, 600]},
  {name: "phone, landscape", width: 667, height: 375, ratio: 3, touch: true, keypad: "beside", least: [435, 326],
   shot: "web-phone-landscape.png"},
  {name: "phone, portrait", width: 375, height: 667, ratio: 3, touch: true, keypad: "below", least: [367, 275],
   shot: "web-phone-portrait.png"},
  {name: "touch laptop", width: 1366, height: 768, ratio: 1, touch: "first touch", keypad: "beside",
   least: [800, 600], shot: "web-touch-laptop.png"},
  {name: "laptop", width: 1366, height: 768, ratio: 1, touch: false, keypad: null, least: [960, 720]},
  {name: "full HD", width: 1920, height: 1080, ratio: 1, touch: false, keypad: null, least: [1380, 1035]},
  {name: "small screen", width: 800, height: 600, ratio: 1, touch: false, keypad: null, least: [740, 555]},
];

// A touch laptop has a touch screen, but its touchpad is the primary
// pointer: "(pointer: coarse)" does not match there, as it does in
// Chromium's touch emulation.
async function asTouchLaptop(page) {
  await page.addInitScript(() => {
    const matchMedia = window.matchMedia.bind(window);
    window.matchMedia = (query) => /pointer: *coarse/.test(query) ? {...matchMedia(query), matches: false} : matchMedia(query);
  });
}

async function layoutLook(page) {
  return page.evaluate(() => {
    const rect = (e) => { const r = e.getBoundingClientRect(); return {x: r.left, y: r.top, right: r.right, bottom: r.bottom}; };
    const keypad = document.getElementById("keypad");
    const keys = [...keypad.querySelectorAll("button")].map((b) => b.getBoundingClientRect());
    return {
      ratio: devicePixelRatio,
      scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
      picture: rect(document.getElementById("screen")),
      keypad: keypad.hidden ? null : rect(keypad),
      smallestKey: keypad.hidden ? null : [Math.min(...keys.map((k) => k.width)), Math.min(...keys.map((k) => k.height))],
      header: document.querySelector("header").getBoundingClientRect().height,
    };
  });
}

test("every classroom screen: picture sizes in device pixels, the keypad's place, no scroll, the rule's pixels",
     {timeout: 240000}, async (t) => {
  const expected = nativeScreens("spredix_en", 7, [" "]);
  for (const screen of SCREENS) {
    const {page, problems} = await openPage(null, {
      viewport: {width: screen.width, height: screen.height}, deviceScaleFactor: screen.ratio,
      hasTouch: screen.touch !== false, isMobile: screen.touch === true,
    });
    if (screen.touch === "first touch") await asTouchLaptop(page);
    await page.goto(base + "?program=spredix_en&seed=7");
    await untilWaiting(page, 0);
    if (screen.touch === "first touch") {
      assert.equal(await page.locator("#keypad").isVisible(), false, screen.name + ": no keypad before a touch");
      await page.locator("#screen").tap();
      await page.locator("#keypad").waitFor({timeout: 5000});
    }
    await page.waitForFunction(() => window.spredixState().pictureCurrent, null, {timeout: 5000});
    const look = await pictureLook(page);
    const layout = await layoutLook(page);
    const what = `${screen.name} ${screen.width}x${screen.height} at ${screen.ratio}x`;
    t.diagnostic(`${what}: picture ${look.width}x${look.height} CSS px, ${look.deviceWidth}x${look.deviceHeight} device px`);
    assert.equal(layout.ratio, screen.ratio, what);
    assert.ok(look.width >= screen.least[0] && look.height >= screen.least[1],
              `${what}: the picture is ${look.width}x${look.height}, not at least ${screen.least}`);
    // Each canvas pixel on one device pixel: its corner on a device pixel,
    // its size the canvas's (CSS lengths go in 1/64 px).
    const onDevicePixels = (v) => Math.abs(v * screen.ratio - Math.round(v * screen.ratio)) < 0.05;
    assert.ok(onDevicePixels(look.x) && onDevicePixels(look.y) &&
              Math.round(look.width * screen.ratio) === look.deviceWidth &&
              Math.round(look.height * screen.ratio) === look.deviceHeight,
              `${what}: ${look.deviceWidth}x${look.deviceHeight} canvas pixels at ${look.x},${look.y} in ` +
              `${look.width}x${look.height} CSS px`);
    assert.deepEqual(layout.scroll, [screen.width, screen.height], what + ": no scroll");
    assert.ok(layout.header < 40, `${what}: the header takes one row (${layout.header} px)`);
    const {picture, keypad} = layout;
    // The focus ring (3 px and 1 px apart) on the screen on every side.
    const RING = 4;
    assert.ok(picture.x >= RING && picture.y >= RING && picture.right <= screen.width - RING + 0.01 &&
              picture.bottom <= screen.height - RING + 0.01, `${what}: the picture and its ring within the screen`);
    if (screen.keypad === null) {
      assert.equal(keypad, null, what + ": no keypad");
    } else {
      assert.ok(keypad && keypad.x >= 0 && keypad.y >= 0 && keypad.right <= screen.width && keypad.bottom <= screen.height,
                `${what}: the keypad within the screen: ${JSON.stringify(keypad)}`);
      if (screen.keypad === "beside") assert.ok(keypad.x >= picture.right, `${what}: the keypad beside the picture`);
      else assert.ok(keypad.y >= picture.bottom, `${what}: the keypad below the picture`);
      assert.ok(layout.smallestKey[0] >= 44 && layout.smallestKey[1] >= 44, `${what}: keys of ${layout.smallestKey}`);
    }
    await assertShowsRule(page, expected.screens[0], what);
    if (screenshots && screen.shot) await page.screenshot({path: path.join(screenshots, screen.shot)});
    assert.deepEqual(problems, []);
    await page.close();
  }
});

// Projectors besides the classroom's screens, with the picture's least
// size there.
const PROJECTORS = [
  {name: "projector", width: 1024, height: 768, ratio: 1, touch: false, least: [960, 720],
   shot: "web-panel-projector.png"},
  {name: "projector, wide", width: 1280, height: 800, ratio: 1, touch: false, least: [1000, 750]},
];
const PANEL_SHOTS = {"large tablet": "web-panel-tablet.png"};

// "about" and "many runs" open over the picture, each scrolling in its own
// box: the picture stays where it was, whole, at every screen of the table
// and on the projectors; where the header folds them into its menu, they
// open from there, in view.
test("panels open over the picture and never move it", {timeout: 240000}, async (t) => {
  for (const screen of [...SCREENS, ...PROJECTORS]) {
    const what = `${screen.name} ${screen.width}x${screen.height}`;
    const {page, problems} = await openPage("?program=spredix_en&seed=7", {
      viewport: {width: screen.width, height: screen.height}, deviceScaleFactor: screen.ratio,
      hasTouch: screen.touch !== false, isMobile: screen.touch === true,
    });
    await untilWaiting(page, 0);
    const before = await pictureLook(page);
    assert.ok(before.width >= screen.least[0] && before.height >= screen.least[1], `${what}: ${JSON.stringify(before)}`);
    for (const [button, panel] of [["#about-button", "#about"], ["#batch-button", "#batch"]]) {
      const from = (await page.locator(button).isVisible()) ? "the row" : "the menu";
      if (from === "the menu") await page.locator("#menu-button").click();
      await page.locator(button).click();
      await page.locator(panel).waitFor({timeout: 5000});
      const look = await page.evaluate((selector) => {
        const element = document.querySelector(selector);
        const r = element.getBoundingClientRect();
        return {left: r.left, right: r.right, top: r.top, bottom: r.bottom, overflow: getComputedStyle(element).overflowY,
                scroll: [scrollX, scrollY, document.documentElement.scrollWidth, document.documentElement.scrollHeight],
                header: document.querySelector("header").getBoundingClientRect().bottom};
      }, panel);
      const where = `${what}: ${panel} from ${from}`;
      assert.deepEqual(await pictureLook(page), before, where + ": the picture moved");
      assert.deepEqual(look.scroll, [0, 0, screen.width, screen.height], where + ": the page scrolled");
      assert.ok(look.left >= 0 && look.right <= screen.width + 0.5 && look.top >= look.header - 0.5 &&
                look.bottom <= screen.height + 0.5, `${where}: in view: ${JSON.stringify(look)}`);
      assert.equal(look.overflow, "auto", where + ": its own scroll");
      const shot = panel === "#batch" && (PANEL_SHOTS[screen.name] || (screen.shot && screen.shot.startsWith("web-panel")
                                                                          ? screen.shot : null));
      if (screenshots && shot) {
        await startBatch(page, {choice: "1", runs: "200", seed: "5", scales: true});
        await batchResult(page);
        await page.locator("#batch-chart[data-drawn=true]").waitFor({timeout: 10000});
        await page.screenshot({path: path.join(screenshots, shot)});
      }
      await page.locator(panel + " .panel-close").click();
      await page.locator(panel).waitFor({state: "hidden", timeout: 5000});
      t.diagnostic(`${where}: over the picture, which stays ${before.width}x${before.height}`);
    }
    assert.deepEqual(problems, []);
    await page.close();
  }
});

// The page's copy of the rule's place (picture.js) against the rule itself.
test("the page places the picture as the rule does", {timeout: 30000}, async () => {
  const {page, problems} = await openPage("", LAPTOP);
  const spaces = [[640, 480], [639, 480], [1279, 959], [1280, 960], [1366, 768], [1024, 768], [1920, 1080],
                  [1329, 997], [1125, 1000], [2048, 1536], [375, 667], [300, 1000], [1, 1], [0, 0]];
  for (const mode of ["whole", "fit"]) {
    for (const [w, h] of spaces) {
      const [x, y, width, height] = execFileSync(rule, ["place", String(w), String(h), mode]).toString().trim().split(" ").map(Number);
      assert.deepEqual(await page.evaluate(([a, b, m]) => window.SpredixPicture.place(a, b, m), [w, h, mode]),
                       {x, y, width, height}, `${w}x${h} ${mode}`);
    }
  }
  assert.deepEqual(problems, []);
  await page.close();
});

// A page zoomed in counts its device pixels anew: at 200% the CSS window is
// half as large and each CSS pixel two device pixels, so the picture takes
// about as many device pixels as before, not a quarter of them. (Chromium's
// emulation changes the density alone without telling the page, as a move
// to another screen does: the page listens for that too.)
test("a zoomed page draws the picture at its device pixels", {timeout: 60000}, async () => {
  const expected = nativeScreens("spredix_en", 7, [" "]);
  const {page, problems} = await openPage("?program=spredix_en&seed=7", LAPTOP);
  await untilWaiting(page, 0);
  const before = await pictureLook(page);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Emulation.setDeviceMetricsOverride", {width: 683, height: 384, deviceScaleFactor: 2, mobile: false});
  // Until the layout has caught up: half the CSS pixels, each two device pixels.
  await page.waitForFunction(() => {
    const canvas = document.getElementById("screen");
    const width = canvas.getBoundingClientRect().width;
    return devicePixelRatio === 2 && width < 683 && width * 2 === canvas.width;
  }, null, {polling: 20, timeout: 15000});
  const after = await pictureLook(page);
  assert.ok(after.deviceWidth > 0.9 * before.deviceWidth, `${JSON.stringify(before)} then ${JSON.stringify(after)}`);
  assert.deepEqual([after.width * 2, after.height * 2], [after.deviceWidth, after.deviceHeight]);
  await page.waitForFunction(() => window.spredixState().pictureCurrent);
  await assertShowsRule(page, expected.screens[0], "at 200%");
  assert.deepEqual(problems, []);
  await page.close();
});

// Without WebGL the page draws in two steps on a 2D canvas: the whole
// factor exactly, a broken one close to the rule.
test("without WebGL: whole factors exact, fit close to the rule", {timeout: 60000}, async (t) => {
  const expected = nativeScreens("spredix_en", 7, [" "]);
  const {page, problems} = await openPage(null, LAPTOP);
  await page.addInitScript(() => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
      return /webgl/.test(type) ? null : getContext.call(this, type, ...rest);
    };
  });
  await page.goto(base + "?program=spredix_en&seed=7");
  await untilWaiting(page, 0);
  assert.equal(await page.evaluate(() => window.spredixPicture.kind), "2d");
  const {deviceWidth, deviceHeight} = await pictureLook(page);
  const shown = await shownRgba(page);
  const target = ruleOutput(expected.screens[0], deviceWidth, deviceHeight);
  let sum = 0;
  for (let i = 0; i < shown.length; ++i) if ((i & 3) !== 3) sum += Math.abs(shown[i] - target[i]);
  const mean = sum / (deviceWidth * deviceHeight * 3);
  t.diagnostic(`fit without WebGL at ${deviceWidth}x${deviceHeight}: ${mean.toFixed(2)} levels off the rule on average`);
  assert.ok(mean < 4, `fit without WebGL: ${mean.toFixed(2)} levels off the rule on average`);
  await page.setViewportSize({width: 1400, height: 1100});
  await page.getByRole("button", {name: "whole"}).click();
  await untilPictureSize(page, 1280, 960);
  await assertShowsRule(page, expected.screens[0], "whole without WebGL");
  assert.deepEqual(problems, []);
  await page.close();
});

// Where the header's row is too narrow, its last controls fold into a
// menu: they work from there, a choice or Esc closes it, and the page
// still does not scroll.
test("a narrow header folds its controls into a menu", {timeout: 60000}, async () => {
  const {page, problems} = await openPage(null, {viewport: {width: 667, height: 375}});
  await page.addInitScript(() => {
    const requestFrame = window.requestAnimationFrame.bind(window);
    window.frameRequests = 0;
    window.requestAnimationFrame = (callback) => { ++window.frameRequests; return requestFrame(callback); };
  });
  await page.goto(base + "?program=spredix_en&seed=7");
  await untilWaiting(page, 0);
  // Folded, the page lays itself out once, not again at every frame.
  await page.waitForTimeout(300);
  const frames = await page.evaluate(() => window.frameRequests);
  await page.waitForTimeout(1000);
  assert.ok(await page.evaluate((n) => window.frameRequests - n, frames) <= 1, "the layout runs again and again");
  const menuButton = page.getByRole("button", {name: "menu"});
  assert.equal(await menuButton.isVisible(), true);
  const whole = page.getByRole("button", {name: "whole"});
  assert.equal(await whole.isVisible(), false, "the size buttons are in the closed menu");
  assert.equal(await page.getByRole("button", {name: "stop"}).isVisible(), true, "stop stays in the row");
  await menuButton.click();
  assert.equal(await menuButton.getAttribute("aria-expanded"), "true");
  await whole.click();
  await page.waitForFunction(() => document.getElementById("header-menu").hidden);
  assert.equal(await whole.isVisible(), false, "a choice closes the menu");
  assert.deepEqual((await pictureLook(page)).pressed, ["whole"]);
  await menuButton.click();
  await page.keyboard.press("Escape");
  assert.equal(await page.getByRole("button", {name: "about"}).isVisible(), false, "Esc closes the menu");
  assert.equal(await focused(page), "menu-button");
  assert.deepEqual((await state(page)).keyLog, [], "no key reached the program");
  assert.deepEqual(await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.scrollHeight]),
                   [667, 375]);
  // Wide enough, everything but the long hint is back in the row, in its
  // order.
  await page.setViewportSize({width: 1366, height: 768});
  await page.waitForFunction(() => document.getElementById("size").parentElement.tagName === "HEADER", null,
                             {polling: 20, timeout: 5000});
  assert.equal(await whole.isVisible(), true);
  assert.deepEqual(await page.evaluate(() => [...document.querySelector("header").children].map((e) => e.id || e.tagName)),
                   ["H1", "chooser", "status", "stop", "again", "keypad-button", "size", "fullscreen", "sound",
                    "about-button", "batch-button", "seed", "menu-button", "header-menu"]);
  assert.deepEqual(await page.evaluate(() => [...document.getElementById("header-menu").children].map((e) => e.id)),
                   ["chord"]);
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

// The first minutes: the landing page in the language the address or the
// browser asks for, the fast program named for what a teacher sees.
const LANDINGS = [
  // address, browser's language, page's language, start of the landing text, the fast program's name
  ["", "en-US", "en", "A teaching program about randomness", "English, quick: no checks"],
  ["", "nl-NL", "nl", "Een lesprogramma over toeval", "English, snel: geen controles"],
  ["?lang=nl", "en-GB", "nl", "Een lesprogramma over toeval", "English, snel: geen controles"],
  ["?lang=en", "nl-BE", "en", "A teaching program about randomness", "English, quick: no checks"],
];

test("the landing page in the address's or the browser's language", {timeout: 60000}, async () => {
  for (const [query, locale, lang, intro, fast] of LANDINGS) {
    const what = `${query || "no address"} in a ${locale} browser`;
    const {page, problems} = await openPage(null, {...LAPTOP, locale});
    await page.goto(base + query);
    assert.equal(await page.evaluate(() => document.documentElement.lang), lang, what);
    assert.ok(normalized(await page.locator("#intro").textContent()).startsWith(intro), what);
    assert.equal(await page.locator('#chooser [data-program="spredix_en_fast"]').textContent(), fast, what);
    assert.equal(await page.getByRole("button", {name: lang === "nl" ? "uitleg" : "about"}).isVisible(), true, what);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

// Under a statistics page, a line says what the next keys do; it goes with
// the page.
const AFTER_STATISTICS = [
  ["spredix_en", "The next key goes back to the menu; an empty answer there (Enter alone) ends the program.", /-> Choice:/],
  ["spredix_nl", "De volgende toets gaat terug naar het menu; een leeg antwoord daar (alleen Enter) beëindigt het programma.",
   /-> Keuze :/],
];

test("a statistics page: the line about the next key and the empty answer", {timeout: 90000}, async () => {
  for (const [program, line, menu] of AFTER_STATISTICS) {
    const {page, problems} = await openPage(`?program=${program}&seed=7`, LAPTOP);
    const hint = page.locator("#after-statistics");
    for (let i = 0; i < CHOICE_1.length; ++i) {
      await untilWaiting(page, i);
      assert.equal(await hint.isVisible(), false, `${program} before key ${i}`);
      await page.keyboard.press(CHOICE_1[i]);
    }
    await untilWaiting(page, CHOICE_1.length);
    assert.equal(await hint.textContent(), line, program);
    assert.equal(await hint.isVisible(), true, program);
    assert.equal(await hint.evaluate((e) => {
      const r = e.getBoundingClientRect();
      return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === e;
    }), true, program + ": on top of the picture");
    await page.keyboard.press(" ");
    await untilWaiting(page, CHOICE_1.length + 1);
    assert.match((await state(page)).text, menu, program);
    assert.equal(await hint.isVisible(), false, program + ": gone at the menu");
    assert.deepEqual(problems, []);
    await page.close();
  }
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

  const bad = await openPage("?program=spredix_en&seed=3", LAPTOP);
  await untilWaiting(bad.page, 0);
  await bad.page.getByRole("button", {name: "about"}).click();
  const about = normalized(await bad.page.getByRole("region", {name: "About SPREDIX"}).textContent());
  // The notices of the program and of its font, with both licences whole.
  const copyright = (file) => fs.readFileSync(path.join(root, file), "utf8").match(/^Copyright .*[^,\n]/m)[0];
  for (const part of ["?program=spredix_nl", "&seed=N", "&keys=SCRIPT", "Ctrl+F6 or Ctrl+M", "Enter on the picture",
                      "F5, F11 and F12", "a second time, from 0.4 to 4 seconds after the first", "\"Break\" the one for Ctrl+Break",
                      "a key typed while a help page's tune plays still waits in the buffer and reaches the next read",
                      copyright("LICENSE"), copyright("formats/FONT-LICENSE.txt"), "MIT licence",
                      "SIL Open Font License 1.1", "Permission is hereby granted", "SIL OPEN FONT LICENSE Version 1.1"]) {
    assert.ok(about.includes(part), part);
  }
  assert.deepEqual([...problems, ...bad.problems], []);
  await bad.page.close();
});

// Bad addresses: each is named, and a program runs from its first help
// page, without the key script (program, seed as given or picked).
const BAD_ADDRESSES = [
  ["?program=xyz&seed=abc", 'There is no program "xyz" here: "English" runs instead. ' +
    'The seed "abc" is not a whole number from 0 to 4294967295: the page picked one itself.', "spredix_en", null],
  ["?seed=abc", 'The seed "abc" is not a whole number from 0 to 4294967295: the page picked one itself.', "spredix_en", null],
  ["?seed=4294967296&keys=%20", 'The seed "4294967296" is not a whole number from 0 to 4294967295: the page picked ' +
    "one itself.", "spredix_en", null, 1],
  ["?program=spredix_en&seed=1&keys=%3CFoo%3E", "The key script in the address was not understood (unknown key " +
    "<Foo>): the program runs without it.", "spredix_en", 1],
  ["?program=spredix_nl&seed=2&keys=%3Cwait%20abc%3E", "Het toetsenscript in het adres werd niet begrepen (<wait abc>: " +
    "expected a number of seconds from 0 to 86400): het programma loopt zonder.", "spredix_nl", 2],
  ["?program=spredix_en&seed=1&keys=ab%3C", 'The key script in the address was not understood ("<" without a closing ' +
    '">": <): the program runs without it.', "spredix_en", 1],
  ["?program=spredix_en&seed=5&keys=%20%00%20", "The key script in the address has a control character (U+0000) at " +
    "position 2: the program runs without it.", "spredix_en", 5],
  ["?keys=%20%0A", "The key script in the address has a control character (U+000A) at position 2: the program runs " +
    "without it.", "spredix_en", null],
];

test("bad addresses are named and the program runs without what was wrong", {timeout: 120000}, async () => {
  const {page, problems} = await openPage(null, LAPTOP);
  for (const [query, notice, program, seed, keysRun = 0] of BAD_ADDRESSES) {
    await page.goto(base + query);
    await untilWaiting(page, 0);  // the script's keys are not counted
    const s = await state(page);
    assert.deepEqual([s.program, s.exited, await page.locator("#notice").textContent()], [program, false, notice], query);
    if (seed !== null) assert.equal(s.seed, seed, query);
    const address = new URL(page.url());
    assert.deepEqual([address.searchParams.get("program"), address.searchParams.has("keys") && keysRun === 0],
                     [program, false], query);
    const language = program === "spredix_nl" ? "spredix_nl" : "spredix_en";
    const expected = nativeScreens(language, s.seed, [" "]);
    await assertCanvasShows(page, keysRun ? expected.end : expected.screens[0], query);
  }
  assert.deepEqual(problems, []);
  await page.close();
});

// While a program runs, nothing that ends it acts on one press.
test("stray taps: the running program chosen again goes on; stop and another program take a second press",
     {timeout: 90000}, async () => {
  const {page, problems} = await openPage("?program=spredix_en&seed=7", LAPTOP);
  await untilWaiting(page, 0);
  await page.keyboard.press(" ");
  await untilWaiting(page, 1);
  const english = page.getByRole("button", {name: "English", exact: true});
  await english.click();
  await page.waitForTimeout(300);
  let s = await state(page);
  assert.deepEqual([s.program, s.exited, s.keysTaken, s.waitingForKey], ["spredix_en", false, 1, true], "still page 2");

  // One press says what a second one does; it lapses after a few seconds.
  await page.locator("#stop").click();
  assert.equal(await page.locator("#stop").textContent(), "press again to stop");
  await page.waitForFunction(() => document.getElementById("stop").textContent === "stop", null, {timeout: 6000});
  await page.locator("#stop").click();
  await page.getByRole("button", {name: "Nederlands"}).click();
  assert.equal(await page.locator("#stop").textContent(), "stop", "another control's first press ends the first's");
  assert.equal(await page.locator('#chooser [data-program="spredix_nl"]').textContent(), "press again for Nederlands");
  s = await state(page);
  assert.deepEqual([s.program, s.exited, s.keysTaken], ["spredix_en", false, 1]);
  await page.locator('#chooser [data-program="spredix_nl"].armed').waitFor({timeout: 5000});
  await page.locator('#chooser [data-program="spredix_nl"]').click();
  await untilWaiting(page, 0);
  assert.equal((await state(page)).program, "spredix_nl");
  assert.equal(await page.locator('#chooser [data-program="spredix_nl"]').textContent(), "Nederlands");

  // "stop" stands apart from the sound control, with other controls between.
  const order = await page.evaluate(() => [...document.querySelectorAll("header button:not([hidden])")].map((b) => b.id));
  assert.ok(Math.abs(order.indexOf("stop") - order.indexOf("sound")) > 2, String(order));
  const [stop, sound] = [await box(page, "#stop"), await box(page, "#sound")];
  assert.ok(Math.abs(stop.x - sound.x) > 150 || Math.abs(stop.y - sound.y) > 40,
            `stop ${JSON.stringify(stop)} and sound ${JSON.stringify(sound)} apart`);

  // Ended, a program starts on one press.
  await pressTwice(page, "#stop");
  await page.waitForFunction(() => window.spredixState().exited, null, {timeout: 10000});
  await page.getByRole("button", {name: "English, snel: geen controles"}).click();
  await untilWaiting(page, 0);
  assert.equal((await state(page)).program, "spredix_en_fast");
  assert.deepEqual(problems, []);
  await page.close();
});

// The controls that end a run or start another, by gesture: only a second
// press that is a decision of its own (0.4 s or more after the first, a
// click, tap or key press of its own) acts; the second click of a
// double-click, a double-tap and a held Enter's key repeat leave the first
// press's "press again" standing. The keypad is not in the Enter row: a
// key typed on a keyboard hides it.
const GUARDED = [
  {control: "stop", selector: "#stop", done: () => window.spredixState().exited},
  {control: "another program", selector: '#chooser [data-program="spredix_nl"]',
   done: () => window.spredixState().program === "spredix_nl"},
  {control: "Break", selector: '#keypad [data-key="Cancel"]', done: () => window.spredixState().keyLog.includes("B")},
  {control: "repeat this run", selector: "#repeat", done: () => window.spredixMarker === undefined},
];
const GESTURES = [
  // gesture, acts
  ["click, then click once it counts", true],
  ["tap, then tap once it counts", true],
  ["double-click", false],
  ["double-tap", false],
  ["Enter held past the time a second press counts", false],
];

async function gesture(page, name, selector) {
  const control = page.locator(selector);
  const armed = () => page.locator(selector + ".armed").waitFor({timeout: 5000});
  if (name === "click, then click once it counts" || name === "tap, then tap once it counts") {
    const how = name.startsWith("click") ? "click" : "tap";
    await control[how]();
    await armed();
    await control[how]();
  } else if (name === "double-click") {
    await control.dblclick();
  } else if (name === "double-tap") {
    // Two taps 60 ms apart in the events' own time, whatever the machine's pace.
    const b = await control.boundingBox();
    const cdp = await page.context().newCDPSession(page);
    const at = Date.now() / 1000;
    const point = [{x: b.x + b.width / 2, y: b.y + b.height / 2}];
    for (const [type, after] of [["touchStart", 0], ["touchEnd", 0.02], ["touchStart", 0.06], ["touchEnd", 0.08]]) {
      await cdp.send("Input.dispatchTouchEvent", {type, touchPoints: type === "touchEnd" ? [] : point, timestamp: at + after});
    }
    await cdp.detach();
  } else {
    await page.keyboard.press("Control+F6");
    await control.focus();
    await page.keyboard.down("Enter");
    await armed();
    await page.keyboard.down("Enter");  // the key's repeat
    await page.keyboard.up("Enter");
  }
}

test("guarded controls by gesture: only a second press of its own acts", {timeout: 240000}, async (t) => {
  const {page, problems} = await openPage(null, {viewport: {width: 1920, height: 1080}, hasTouch: true, isMobile: true});
  for (const {control, selector, done} of GUARDED) {
    for (const [name, acts] of GESTURES) {
      if (control === "Break" && name.startsWith("Enter")) continue;
      const what = `${control}: ${name}`;
      await page.goto(base + "?program=spredix_en&seed=7");
      await untilWaiting(page, 0);
      await page.evaluate(() => { window.spredixMarker = true; });
      await gesture(page, name, selector);
      if (acts) {
        await page.waitForFunction(done, null, {polling: 20, timeout: 10000});
      } else {
        // The first press stands, and counts from now on: nothing acted.
        await page.locator(selector + ".armed").waitFor({timeout: 5000});
        assert.equal(await page.evaluate(done), false, what);
        assert.match(await page.locator(selector).textContent(), /press again/, what);
      }
      t.diagnostic(`${what}: ${acts ? "acts" : "asks again"}`);
    }
  }
  assert.deepEqual(problems, []);
  await page.close();
});

test("sound on and off, remembered; the keypad's Break breaks on a second press", {timeout: 90000}, async () => {
  const tablet = {viewport: {width: 800, height: 1280}, hasTouch: true, isMobile: true, deviceScaleFactor: 1};
  const {page, problems} = await openPage("?program=spredix_en&seed=7", tablet);
  await untilWaiting(page, 0);
  const sound = page.locator("#sound");
  const soundState = async () => [await sound.textContent(), await sound.getAttribute("aria-pressed"),
                                  (await state(page)).sound];
  // Suspended until a gesture, unless the browser already allows sound (as
  // on a rare start of the test's browser): then the control says it is on.
  if ((await state(page)).sound !== "running") {
    assert.deepEqual(await soundState(), ["click for sound", "false", "suspended"]);
    await sound.tap();
    await page.waitForFunction(() => window.spredixState().sound === "running", null, {timeout: 15000});
  }
  assert.deepEqual(await soundState(), ["sound on", "true", "running"]);
  await sound.tap();
  await page.waitForFunction(() => window.spredixState().sound === "suspended", null, {timeout: 15000});
  assert.deepEqual(await soundState(), ["sound off", "false", "suspended"]);
  // Off, a tune keeps its time: the next help page comes as before.
  const keypad = page.locator("#keypad");
  await keypad.getByRole("button", {name: "key", exact: true}).tap();
  await untilWaiting(page, 1);
  assert.equal((await state(page)).sound, "suspended", "a tap does not turn it on again");

  // Remembered: off from the start; a tap on it turns it on.
  await page.reload();
  await untilWaiting(page, 0);
  await keypad.getByRole("button", {name: "key", exact: true}).tap();
  await untilWaiting(page, 1);
  assert.deepEqual(await soundState(), ["sound off", "false", "suspended"]);
  await sound.tap();
  await page.waitForFunction(() => window.spredixState().sound === "running", null, {timeout: 15000});

  // Break: the program's own report after the second press.
  const breakKey = keypad.locator('[data-key="Cancel"]');
  assert.equal(await breakKey.textContent(), "Break");
  await breakKey.tap();
  assert.deepEqual([(await state(page)).keyLog.slice(-1), await breakKey.textContent()], [["C20"], "Break: press again"]);
  await page.locator('#keypad [data-key="Cancel"].armed').waitFor({timeout: 5000});
  await breakKey.tap();
  assert.deepEqual((await state(page)).keyLog.slice(-1), ["B"]);
  await page.waitForFunction(() => /\*Break\*/.test(window.spredixState().text || ""), null, {timeout: 10000});
  await endWithKeys(page);
  assert.equal((await state(page)).exitCode, 4);
  assert.deepEqual(problems, []);
  await page.close();
});

test("offline: the self-contained file from disk; the page without a network after one visit, with the programs opened",
     {timeout: 90000}, async (t) => {
  const english = nativeScreens("spredix_en", 7, [" "]);
  const file = await openPage(null, LAPTOP);
  await file.page.goto("file://" + path.join(site, "offline", "spredix_en.html") + "?seed=7");
  await untilWaiting(file.page, 0);
  await assertCanvasShows(file.page, english.screens[0], "the first help page from disk");
  await file.page.keyboard.press(" ");
  await untilWaiting(file.page, 1);
  await assertCanvasShows(file.page, english.end, "the second help page from disk");
  assert.deepEqual(await file.page.locator("#chooser button:visible").allTextContents(), ["English"]);
  const offline = fs.readFileSync(path.join(site, "offline", "spredix_en.html"), "utf8");
  for (const notice of ["Permission is hereby granted", "SIL OPEN FONT LICENSE Version 1.1"]) {
    assert.ok(offline.includes(notice), `the offline file without "${notice}"`);
  }
  assert.deepEqual(file.problems, []);
  await file.page.close();

  // A server of its own, closed after the first visit.
  const own = await serveSite();
  const {page, problems} = await openPage("?program=spredix_nl&seed=7", LAPTOP, own.address);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, {timeout: 30000});
  await untilWaiting(page, 0);
  const stored = () => page.evaluate(async () => {
    const names = await caches.keys();
    const files = [];
    for (const name of names) for (const request of await (await caches.open(name)).keys()) files.push(request.url);
    return files.map((url) => new URL(url).pathname.slice(1)).sort();
  });
  const PAGE_FILES = ["", "address.mjs", "batch_panel.mjs", "batch_plan.mjs", "batch_texts.mjs", "batch_worker.js",
                      "class.css", "class_api.mjs", "class_student.mjs", "keys.mjs", "layout.js", "main.mjs",
                      "page.mjs", "picture.js", "program_module.js", "reader.js", "screen_text.mjs", "second_press.mjs",
                      "settings.mjs", "sound.mjs", "style.css", "texts.mjs"];
  await page.waitForFunction(async () => {
    const store = await caches.open((await caches.keys())[0]);
    return (await store.match("spredix_nl.wasm")) !== undefined && (await store.match("spredix_nl.js")) !== undefined;
  }, null, {polling: 100, timeout: 30000});
  // The first visit: the page and the program opened, each compressed.
  assert.deepEqual(await stored(), [...PAGE_FILES, "spredix_nl.js", "spredix_nl.wasm"].sort());
  const fetched = own.log.filter((entry) => entry.status === 200);
  assert.deepEqual(fetched.filter((entry) => /spredix_en/.test(entry.path)), [], "no other program fetched");
  for (const name of ["spredix_nl.wasm", "spredix_nl.js", "page.mjs"]) {
    assert.ok(fetched.some((entry) => entry.path === "/" + name && entry.bytes === fs.statSync(path.join(site, name + ".gz")).size),
              name + " sent compressed: " + JSON.stringify(fetched));
  }
  const firstVisit = fetched.reduce((sum, entry) => sum + entry.bytes, 0);
  t.diagnostic(`a first visit transfers ${Math.ceil(firstVisit / 1024)} KiB in ${fetched.length} responses`);

  // Another program is kept once it has been opened.
  await pressTwice(page, '#chooser [data-program="spredix_en"]');
  await untilWaiting(page, 0);
  await page.waitForFunction(async () => {
    const store = await caches.open((await caches.keys())[0]);
    return (await store.match("spredix_en.wasm")) !== undefined && (await store.match("spredix_en.js")) !== undefined;
  }, null, {polling: 100, timeout: 30000});
  await page.context().setOffline(true);
  await own.close();
  await page.goto(own.address + "?program=spredix_en&seed=7");
  await untilWaiting(page, 0);
  await assertCanvasShows(page, english.screens[0], "the first help page offline");
  // The "many runs" worker and its module from the store too.
  await startBatch(page, {choice: "1", runs: "20", seed: "1"});
  assert.equal((await batchResult(page)).code, 0, "many runs offline");
  await page.goto(own.address + "?program=spredix_nl&seed=7");
  await untilWaiting(page, 0);
  // Never opened, the fast build is not there offline: offered greyed,
  // with the reason, and a press on it stops nothing.
  const fast = page.locator('#chooser [data-program="spredix_en_fast"]');
  await page.locator('#chooser [data-program="spredix_en_fast"].unavailable').waitFor({timeout: 10000});
  assert.deepEqual([await fast.getAttribute("aria-disabled"), await fast.getAttribute("title")],
                   ["true", "nog niet bewaard: open het een keer online"]);
  assert.equal(await page.locator('#chooser [data-program="spredix_en"]').getAttribute("aria-disabled"), "false");
  await fast.click({force: true});  // greyed, yet pressed
  assert.equal(await fast.textContent(), "nog niet bewaard: open het een keer online");
  await page.locator("#screen").click();
  await page.keyboard.press(" ");
  await untilWaiting(page, 1);
  const s = await state(page);
  assert.deepEqual([s.program, s.exited], ["spredix_nl", false], "the running program goes on");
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

// A chart on the page as RGBA, once it is drawn: the chart's canvas, or
// the image of the chart across scales.
async function chartRgba(page, id = "batch-chart") {
  await page.waitForFunction((id) => {
    const element = document.getElementById(id);
    if (element.tagName === "CANVAS") return element.dataset.drawn === "true";
    return !element.hidden && element.complete && element.naturalWidth > 0;
  }, id, {polling: 20, timeout: 10000});
  const base64 = await page.evaluate((id) => {
    const element = document.getElementById(id);
    let canvas = element;
    if (element.tagName !== "CANVAS") {
      canvas = document.createElement("canvas");
      canvas.width = element.naturalWidth;
      canvas.height = element.naturalHeight;
      canvas.getContext("2d").drawImage(element, 0, 0);
    }
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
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

// A page whose navigator tells of `cores` cores: the panel's workers.
async function openPageWithCores(cores, query) {
  const opened = await openPage(null, LAPTOP);
  await opened.page.addInitScript((n) => Object.defineProperty(Navigator.prototype, "hardwareConcurrency", {get: () => n}),
                                  cores);
  await opened.page.goto(base + query);
  return opened;
}

const wallTimeLine = (lines) => lines.find((line) => /^(Wall time|Duur): /.test(line));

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
  assert.match(await page.locator("#batch-chart").getAttribute("aria-label"),
               /^Chart of 200 runs of choice 1: the mean share of the positions selected k times/);
  await assertSameBatch(page, "spredix_en", {choice: "2", runs: "150", nx: "30", ny: "20", distance: "2", seed: "9"},
                        ["--runs", "150", "--choice", "2", "--nx", "30", "--ny", "20", "--distance", "2", "--seed", "9"],
                        "choice 2 on a smaller field");
  assert.equal(await page.locator("#batch-density").isVisible(), false, "the density is for choice 1");
  assert.match(await page.locator("#batch-chart").getAttribute("aria-label"), /^Chart of 150 runs of choice 2: a histogram/);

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
  // Runs on a large field, so that even many fast workers are far from
  // done when "stop" comes.
  await startBatch(page, {choice: "2", runs: "1000000", nx: "200", ny: "150", distance: "1", seed: ""});
  await page.waitForFunction(() => /running/.test(document.getElementById("batch-status").textContent),
                             null, {timeout: 10000});
  const english = nativeScreens("spredix_en", 7, [" ", " "]);
  // The panel lies over the picture's right part: a click on its left.
  await page.locator("#screen").click({position: {x: 20, y: 20}});
  for (let i = 0; i < 2; ++i) {
    await page.keyboard.press(" ");
    await untilWaiting(page, i + 1);
    assert.equal((await page.evaluate(() => window.spredixBatchState())).running, true, "still running");
  }
  await assertCanvasShows(page, english.end, "the third help page during the batch");
  await page.locator("#batch-cancel").click();
  const stopped = await batchResult(page);
  assert.deepEqual([stopped.stopped, stopped.code], [true, 4], "the Break code, as natively");
  assert.match(await page.locator("#batch-status").textContent(), /^stopped: the summary covers \d+ of the 1000000 runs$/);
  assert.equal(await page.locator("#batch-start").isVisible(), true);
  assert.deepEqual(problems, []);
  await page.close();
});

// A download's bytes.
async function download(page, selector) {
  const [file] = await Promise.all([page.waitForEvent("download"), page.locator(selector).click()]);
  return {name: file.suggestedFilename(), bytes: fs.readFileSync(await file.path())};
}

function nativeCsv(program, args) {
  const csv = path.join(fs.mkdtempSync(path.join(scratch, "csv-")), "runs.csv");
  const result = spawnSync(path.join(native, program), [...args, "--jobs", "1", "--csv", csv]);
  assert.equal(result.status, 0, result.stderr.toString());
  return fs.readFileSync(csv);
}

// The summary's lines that depend on the runs done, not on the runs asked.
const figureLines = (lines) => lines.filter((line) => !/^(Wall time|Runs|Interrupted): /.test(line));

test("many runs: progress and time left, stop gives the runs done, the result before greyed, CSV and PNG to save",
     {timeout: 180000}, async () => {
  const {page, problems} = await openPageWithCores(4, "?program=spredix_en&seed=7");
  await untilWaiting(page, 0);
  await page.getByRole("button", {name: "many runs"}).click();
  const panel = page.locator("#batch");
  await page.getByLabel("also a CSV file with a row for every run").check();

  // A finished batch: the CSV is the native program's, the PNG has its chart's pixels.
  const args = ["--runs", "300", "--choice", "1", "--nx", "40", "--ny", "30", "--density", "1.5", "--seed", "5"];
  await assertSameBatch(page, "spredix_en", {choice: "1", runs: "300", nx: "40", ny: "30", density: "1.5", seed: "5"},
                        args, "with a CSV");
  const csv = await download(page, "#batch-download-csv");
  assert.equal(csv.name, "spredix_en-choice1-40x30-density1.5-300runs-seed5.csv");
  assert.ok(csv.bytes.equals(nativeCsv("spredix_en", args)), "the CSV file is the native program's");
  assert.equal((await page.evaluate(() => window.spredixBatchState())).csvBytes, csv.bytes.length);
  const png = await download(page, "#batch-download-png");
  assert.equal(png.name, "spredix_en-choice1-40x30-density1.5-300runs-seed5.png");
  const saved = path.join(scratch, "saved-chart.png");
  fs.writeFileSync(saved, png.bytes);
  assertSameScreen(readPng(saved).rgba, nativeBatch("spredix_en", args).chart, "the saved chart");
  if (screenshots) await panel.screenshot({path: path.join(screenshots, "web-batch-done.png")});
  const earlier = await page.locator("#batch-summary").textContent();

  // A long batch: the runs done of the runs asked, the time left; the
  // result before stays, greyed and marked, until this one ends.
  await startBatch(page, {choice: "2", runs: "1000000", nx: "130", ny: "80", distance: "3", seed: "4"});
  await page.waitForFunction(() => /^[1-9]\d* of 1000000 runs, (\d+ min )?\d+ s left$/.test(
    document.getElementById("batch-progress-text").textContent), null, {polling: 50, timeout: 20000});
  const running = await page.evaluate(() => {
    const bar = document.getElementById("batch-progress");
    return {max: bar.max, value: bar.value, opacity: getComputedStyle(document.getElementById("batch-summary")).opacity};
  });
  assert.equal(running.max, 1000000);
  assert.ok(running.value > 0 && running.value < 1000000, String(running.value));
  assert.ok(Number(running.opacity) < 1, "the result before is greyed");
  assert.equal(await page.locator("#batch-earlier").textContent(), "The result of the batch before, until this one is done:");
  assert.equal(await page.locator("#batch-summary").textContent(), earlier);
  assert.equal(await page.locator("#batch-result").getAttribute("aria-busy"), "true");

  // Stop: the summary of the runs done from the first seed on, marked as
  // interrupted, as the native program gives it on Ctrl+C; the CSV holds
  // those runs. The runs of the 4 workers' last blocks after the first one
  // cut short are left out, so that the runs summed have consecutive
  // seeds: a few blocks' worth.
  await page.waitForFunction(() => window.spredixBatchState().progress[0] >= 2000, null, {polling: 50, timeout: 60000});
  const shown = (await page.evaluate(() => window.spredixBatchState())).progress[0];
  await page.locator("#batch-cancel").click();
  const stopped = await batchResult(page);
  assert.deepEqual([stopped.stopped, stopped.code, stopped.workers], [true, 4, 4], "the Break code, as natively");
  const interrupted = stopped.summary.find((line) => line.startsWith("Interrupted: "));
  const done = Number(/^Interrupted: the figures cover the first (\d+) of the 1000000 runs\.$/.exec(interrupted)[1]);
  assert.ok(done >= shown / 2 && done < 1000000, `${done} summed of ${shown} shown done`);
  assert.equal(await page.locator("#batch-status").textContent(), `stopped: the summary covers ${done} of the 1000000 runs`);
  const doneArgs = ["--runs", String(done), "--choice", "2", "--nx", "130", "--ny", "80", "--distance", "3", "--seed", "4"];
  const expected = nativeBatch("spredix_en", doneArgs);
  assert.deepEqual(figureLines(stopped.summary), figureLines(expected.lines), "the figures of the runs done");
  assert.equal(await page.locator("#batch-result").evaluate((e) => e.classList.contains("earlier")), false);
  assertSameScreen(await chartRgba(page), expected.chart, "the chart of the runs done");
  const stoppedCsv = await download(page, "#batch-download-csv");
  assert.ok(stoppedCsv.bytes.equals(nativeCsv("spredix_en", doneArgs)), "the CSV of the runs done");
  if (screenshots) await panel.screenshot({path: path.join(screenshots, "web-batch-stopped.png")});

  // The workers go on to the next batch as if new.
  await assertSameBatch(page, "spredix_en", {choice: "1", runs: "200", nx: "65", ny: "40", density: ".25", seed: "5"},
                        ["--runs", "200", "--choice", "1", "--seed", "5"], "after a stop");
  assert.deepEqual(problems, []);
  await page.close();
});

test("many runs over 1, 2 and 4 workers: the native program's summary, charts and CSV with one thread",
     {timeout: 240000}, async () => {
  const batches = [
    // The seeds pass 4294967295 and start again at 0.
    {fields: {choice: "1", runs: "300", nx: "40", ny: "30", density: "1.5", seed: "4294967200", scales: true},
     args: ["--runs", "300", "--choice", "1", "--nx", "40", "--ny", "30", "--density", "1.5", "--seed", "4294967200",
            "--scales"]},
    {fields: {choice: "2", runs: "150", nx: "30", ny: "20", distance: "2", seed: "9", scales: true},
     args: ["--runs", "150", "--choice", "2", "--nx", "30", "--ny", "20", "--distance", "2", "--seed", "9", "--scales"]},
    // Fewer runs than cores: a worker for each run.
    {fields: {choice: "2", runs: "3", nx: "65", ny: "40", distance: "3", seed: "5", scales: false},
     args: ["--runs", "3", "--choice", "2", "--seed", "5"]},
  ];
  for (const cores of [1, 2, 4]) {
    const {page, problems} = await openPageWithCores(cores, "?program=spredix_en&seed=7");
    await untilWaiting(page, 0);
    await page.getByRole("button", {name: "many runs"}).click();
    await page.getByLabel("also a CSV file with a row for every run").check();
    for (const {fields, args} of batches) {
      const what = `${cores} cores, choice ${fields.choice}, ${fields.runs} runs`;
      await assertSameBatch(page, "spredix_en", fields, args, what);
      const result = await page.evaluate(() => window.spredixBatchState());
      const workers = Math.min(cores, Number(fields.runs));
      assert.equal(result.workers, workers, what);
      assert.match(wallTimeLine(result.summary), new RegExp(`^Wall time: [0-9.]+ s, ${workers} thread${workers === 1 ? "" : "s"}$`), what);
      const csv = await download(page, "#batch-download-csv");
      assert.ok(csv.bytes.equals(nativeCsv("spredix_en", args)), what + ": the CSV file is the native program's");
    }
    if (cores === 2) {
      // Another program on the page: the panel's workers run that one.
      await pressTwice(page, '#chooser [data-program="spredix_nl"]');
      await untilWaiting(page, 0);
      await assertSameBatch(page, "spredix_nl",
                            {choice: "1", runs: "100", nx: "65", ny: "40", density: ".25", seed: "2", scales: false},
                            ["--runs", "100", "--choice", "1", "--seed", "2"], "spredix_nl after spredix_en");
    }
    assert.deepEqual(problems, []);
    await page.close();
  }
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
  // The chart across scales to save, its pixels the native program's.
  const scalesPng = await download(page, "#batch-download-scales-png");
  assert.equal(scalesPng.name, "spredix_en-choice2-65x40-distance3-200runs-seed5-across-scales.png");
  const savedScales = path.join(scratch, "saved-scales.png");
  fs.writeFileSync(savedScales, scalesPng.bytes);
  const nativeScales = nativeBatch("spredix_en", ["--runs", "200", "--choice", "2", "--distance", "3", "--seed", "5",
                                                  "--scales"]);
  assertSameScreen(readPng(savedScales).rgba, nativeScales.scalesChart, "the saved chart across scales");
  // The tables whole at every width of the panel: in a smaller type, or
  // scrolled inside their box.
  for (const width of [1920, 1280, 1024, 667, 375]) {
    await page.setViewportSize({width, height: 800});
    await page.waitForFunction(() => {
      const summary = document.getElementById("batch-summary");
      return summary.scrollWidth <= summary.clientWidth || parseFloat(summary.style.fontSize) === 9;
    }, null, {timeout: 5000});
    const fit = await page.evaluate(() => {
      const summary = document.getElementById("batch-summary");
      const panel = document.getElementById("batch").getBoundingClientRect();
      const box = summary.getBoundingClientRect();
      return {whole: summary.scrollWidth <= summary.clientWidth, scrolls: getComputedStyle(summary).overflowX === "auto",
              inside: box.left >= panel.left - 0.5 && box.right <= panel.right + 0.5 && panel.right <= innerWidth + 0.5};
    });
    assert.ok(fit.inside && (fit.whole || fit.scrolls), `at ${width} wide: ${JSON.stringify(fit)}`);
    if (width >= 1024) assert.ok(fit.whole, `the tables whole at ${width} wide`);
  }
  await page.setViewportSize(LAPTOP.viewport);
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
  assert.match(await page.locator("#batch-chart").getAttribute("aria-label"), /^Grafiek van 200 runs van keuze 2/);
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
