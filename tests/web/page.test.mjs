// The page in headless Chromium, checked against the native scripted mode:
// keys typed on the page while the program waits give, screen by screen,
// the same pixels as the same keys in a headless run with the same seed.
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

const site = process.env.SPREDIX_SITE || path.join(root, "build-web/site");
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
function scriptKey(key) {
  return key.length === 1 ? (key === "<" ? "<lt>" : key) : "<" + key + ">";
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
let server;
let base;
let browser;

before(async () => {
  assert.ok(fs.existsSync(path.join(site, "index.html")), `no page in ${site}: run tools/web.sh build`);
  server = http.createServer((request, response) => {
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
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({
    executablePath: browserPath,
    args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--no-first-run"],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, {recursive: true, force: true});
});

async function openPage(query) {
  const page = await browser.newPage({viewport: {width: 1400, height: 1100}});
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  await page.goto(base + query);
  return {page, problems};
}

const state = (page) => page.evaluate(() => window.spredixState());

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

test("choice 1 at the defaults shows the scripted run's screens", {timeout: 180000}, async () => {
  const expected = nativeScreens("spredix_en", 7, CHOICE_1);
  assert.equal(expected.status, 3);
  assert.ok(hasColourInRow(expected.screens[0], 1, LIGHT_CYAN), "the first help page's header is light cyan");

  const {page, problems} = await openPage("?program=spredix_en&seed=7");
  for (let i = 0; i < CHOICE_1.length; ++i) {
    await untilWaiting(page, i);
    assertSameScreen(await canvasRgba(page), expected.screens[i], `before key ${i} (${JSON.stringify(CHOICE_1[i])})`);
    await page.keyboard.press(CHOICE_1[i]);
  }
  await untilWaiting(page, CHOICE_1.length);
  assertSameScreen(await canvasRgba(page), expected.end, "the statistics page");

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
  ["Shift+A", ["M", "C41"], true],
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
  ["Control+x", ["M"], false],
  ["Alt", ["M"], true],
  ["Control+NumLock", ["M", "P"], true],
];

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
  await page.keyboard.press("Control+c");
  assert.deepEqual((await state(page)).keyLog.slice(-2), ["M", "B"]);
  await endWithKeys(page);
  assert.equal((await state(page)).exitCode, 4);
  assert.match(await page.locator("#status").textContent(), /program ended, exit code 4/);

  // Start again: a fresh module from the first help page on.
  await page.locator("#again").click();
  await untilWaiting(page, 0);
  const again = await state(page);
  assert.equal(again.exited, false);
  assert.equal(again.keysTaken, 0);
  assertSameScreen(await canvasRgba(page), expected.screens[0], "the first help page after a new start");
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
  assert.equal(await page.locator("#status").textContent(), "program ended");
  assert.equal(await page.locator("#again").isVisible(), true);
  assertSameScreen(await canvasRgba(page), expected.end, "the last screen");

  await page.getByRole("button", {name: "English, fast build"}).click();
  await untilWaiting(page, 0);
  const fast = await state(page);
  assert.equal(fast.program, "spredix_en_fast");
  assert.match(page.url(), /program=spredix_en_fast&seed=3$/, "the seed stays, the key script goes");
  const english = nativeScreens("spredix_en", 3, [" "]);
  assertSameScreen(await canvasRgba(page), english.screens[0], "the fast build's first help page");

  // A fast build acts on Break while a service waits, as here for a key.
  await page.keyboard.press("Control+ScrollLock");
  assert.deepEqual((await state(page)).keyLog.slice(-2), ["M", "B"]);
  await endWithKeys(page);
  assert.equal((await state(page)).exitCode, 4);
  assert.deepEqual(problems, []);
  await page.close();
});
