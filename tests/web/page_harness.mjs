// SPDX-License-Identifier: MIT
// What the page's browser tests (tests/web/page_*.test.mjs) share: the
// native scripted runs the page is checked against, and the page served
// and opened in headless Chromium. Each test file that imports this module
// gets, before its first test, a server of its own on a free loopback
// port, a Chromium of its own and a scratch folder of its own, and closes
// them after its last: the files can run at the same time.
//
// SPREDIX_SITE: the built page (build-web/site); SPREDIX_NATIVE_BUILD: the
// native build with spredix_en and spredix_nl (build); CHROMIUM: the browser
// (chromium on PATH). tools/web.sh test sets them. SPREDIX_SCREENSHOTS=DIR:
// the test files save pictures for docs/ there.
import { after, before } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

export const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const require = createRequire(path.join(root, "platform/web/page/package.json"));
const { chromium } = require("playwright-core");

export const site = path.resolve(process.env.SPREDIX_SITE || path.join(root, "build-web/site"));
export const native = process.env.SPREDIX_NATIVE_BUILD || path.join(root, "build");
const browserPath = process.env.CHROMIUM || execFileSync("which", ["chromium"]).toString().trim();

export const WIDTH = 640;
export const HEIGHT = 480;

// ------------------------------------------------------------ native runs

// An 8-bit PNG as RGBA bytes: with a palette, as the native build writes
// it, or RGB(A), as a canvas saves it.
const PNG_CHANNELS = {2: 3, 3: 1, 6: 4};
export function readPng(file) {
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

export const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "spredix-web-test-"));

// The key script for page keys: " ", "1", "Enter"...
const SCRIPT_NAMES = {"<": "lt", Escape: "Esc"};
export function scriptKey(key) {
  if (key in SCRIPT_NAMES) return "<" + SCRIPT_NAMES[key] + ">";
  return key.length === 1 ? key : "<" + key + ">";
}

// The screens of a headless run: one at each wait for a key before each of
// the keys, and the last one when the run ends.
export function nativeScreens(program, seed, keys) {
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

export const screenshots = process.env.SPREDIX_SCREENSHOTS || "";
let server;
export let base;
let browser;

// The built site on a local address, served as tools/web.sh serve does
// (tools/web_serve.py: the gzip-compressed copies with Content-Encoding).
// Resolves to the server's process, its address and its log: one
// {path, status, bytes} a request.
export async function serveSite() {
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
export async function openPage(query, contextOptions = {viewport: {width: 1400, height: 1100}}, address = base) {
  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  page.on("close", () => context.close().catch(() => {}));
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  if (query !== null) await page.goto(address + query);
  return {page, problems};
}

export const state = (page) => page.evaluate(() => window.spredixState());
export const box = (page, selector) => page.locator(selector).boundingBox();
export const normalized = (text) => text.replace(/\s+/g, " ");
export const focused = (page) => page.evaluate(() => document.activeElement && (document.activeElement.id ||
                                                                          document.activeElement.dataset.size));

// A guarded control pressed as two decisions: the second press once the
// control shows that a press counts as the second (class "armed").
export async function pressTwice(page, selector, how = "click") {
  await page.locator(selector)[how]();
  await page.locator(selector + ".armed").waitFor({timeout: 5000});
  await page.locator(selector)[how]();
}

// Until the program waits for a key, with `keys` keys taken before the wait
// began and the picture on the canvas up to date.
export async function untilWaiting(page, keys) {
  try {
    await page.waitForFunction((n) => {
      const s = window.spredixState();
      return s.waitingForKey && s.keysBeforeWait === n && s.pictureCurrent;
    }, keys, {polling: 20, timeout: 30000});
  } catch (error) {
    // What the page had come to, for the report.
    const now = await page.evaluate(() => JSON.stringify({address: location.href, state: window.spredixState ?
      window.spredixState() : null, status: document.getElementById("status")?.textContent})).catch(String);
    throw new Error(`${error.message}\nwaiting for a key wait after ${keys} keys: ${now}`);
  }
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

export function assertSameScreen(actual, expected, what) {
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
export async function assertCanvasShows(page, expected, what) {
  let actual = await canvasRgba(page);
  for (let tries = 0; tries < 40 && !actual.equals(expected); ++tries) {
    await page.waitForTimeout(50);
    actual = await canvasRgba(page);
  }
  assertSameScreen(actual, expected, what);
}

// After a Break: the report takes a key once its short pause is over, so
// keys go in until the run has ended.
export async function endWithKeys(page) {
  for (let i = 0; i < 50 && !(await state(page)).exited; ++i) {
    await page.keyboard.press("Enter");
    await page.waitForTimeout(100);
  }
}

// The help pages, the menu, choice 1 at the defaults, the finished picture
// and the statistics page.
export const CHOICE_1 = [" ", " ", " ", "1", "Enter", "Enter", "Enter", "Enter", " "];

export const LAPTOP = {viewport: {width: 1366, height: 768}};

export async function pictureLook(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const r = canvas.getBoundingClientRect();
    return {x: r.left, y: r.top, width: r.width, height: r.height, right: r.right, bottom: r.bottom,
            deviceWidth: canvas.width, deviceHeight: canvas.height,
            pressed: [...document.querySelectorAll("#size button")].filter((b) => b.getAttribute("aria-pressed") === "true")
              .map((b) => b.dataset.size)};
  });
}

// A touch laptop has a touch screen, but its touchpad is the primary
// pointer: "(pointer: coarse)" does not match there, as it does in
// Chromium's touch emulation.
export async function asTouchLaptop(page) {
  await page.addInitScript(() => {
    const matchMedia = window.matchMedia.bind(window);
    window.matchMedia = (query) => /pointer: *coarse/.test(query) ? {...matchMedia(query), matches: false} : matchMedia(query);
  });
}

const BATCH_FIELDS = {runs: "#batch-runs", nx: "#batch-nx", ny: "#batch-ny", density: "#batch-density",
                      distance: "#batch-distance", seed: "#batch-seed"};

// Fills the panel's form (choice and fields given; the rest as they are)
// and starts the runs.
export async function startBatch(page, fields) {
  if (await page.locator("#batch").isHidden()) await page.locator("#batch-button").click();
  await page.locator(`input[name="batch-choice"][value="${fields.choice}"]`).check();
  if ("scales" in fields) await page.locator("#batch-scales").setChecked(fields.scales);
  for (const [name, selector] of Object.entries(BATCH_FIELDS)) {
    if (name in fields) await page.locator(selector).fill(fields[name]);
  }
  await page.locator("#batch-start").click();
}

export async function batchResult(page) {
  await page.waitForFunction(() => !window.spredixBatchState().running, null, {polling: 50, timeout: 60000});
  return page.evaluate(() => window.spredixBatchState());
}
