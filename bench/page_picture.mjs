// SPDX-License-Identifier: MIT
// What the picture rule costs the page a frame: on each screen, the draws
// of the first help page (the upload of the program's 640x480 picture and
// the scaling pass), timed on the page's thread, once as the page draws
// (the GPU's work left to run on) and once waiting for the GPU to finish;
// then the draws the page made during the tosses of choice 1 at 200 x 150,
// density 10.
//
//   node bench/page_picture.mjs [SITE]     (SITE: build-web/site, from tools/web.sh build)
//
// Needs Debian's chromium and the page's npm packages (tools/web.sh test
// installs them). Headless Chromium without a GPU draws WebGL in software
// (SwiftShader): a graphics card is much faster.
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";

import { serveSite } from "./static_site.mjs";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..");
const require = createRequire(path.join(root, "platform/web/page/package.json"));
const { chromium } = require("playwright-core");
const site = path.resolve(process.argv[2] || path.join(root, "build-web/site"));
const browserPath = process.env.CHROMIUM || execFileSync("which", ["chromium"]).toString().trim();

const SCREENS = [
  {name: "laptop 1366x768", viewport: {width: 1366, height: 768}, deviceScaleFactor: 1},
  {name: "full HD 1920x1080", viewport: {width: 1920, height: 1080}, deviceScaleFactor: 1},
  {name: "tablet 1024x768 at 2x", viewport: {width: 1024, height: 768}, deviceScaleFactor: 2, hasTouch: true, isMobile: true},
  {name: "phone 667x375 at 3x", viewport: {width: 667, height: 375}, deviceScaleFactor: 3, hasTouch: true, isMobile: true},
];
const DRAWS = 100;

const {server, base} = await serveSite(site);
const browser = await chromium.launch({executablePath: browserPath,
                                        args: ["--disable-gpu", "--disable-background-networking", "--no-first-run"]});

const waiting = (page) => page.waitForFunction(() => {
  const s = window.spredixState();
  return s.waitingForKey && s.pictureCurrent;
}, null, {polling: 20, timeout: 60000});

const ms = (v) => v.toFixed(2).padStart(7);
console.log(`${"screen".padEnd(24)} ${"picture".padEnd(11)} kind   draw ms  finished ms  choice 1: draws  ms each`);
for (const screen of SCREENS) {
  const context = await browser.newContext(screen);
  const page = await context.newPage();
  // From the start to the finished field, whose wait shows "dens.=": the
  // help pages, the menu and the prompts draw a few times, the tosses once
  // a display frame.
  await page.goto(base + "?program=spredix_en&seed=7&keys=" + encodeURIComponent("   1<Enter>200<Enter>150<Enter>10<Enter>"));
  await page.waitForFunction(() => /dens\.=/.test(window.spredixState().text || "") && window.spredixState().waitingForKey,
                             null, {polling: 50, timeout: 120000});
  const tosses = await page.evaluate(() => ({...window.spredixPicture.stats}));
  await waiting(page);
  const result = await page.evaluate((n) => {
    const picture = window.spredixPicture;
    const time = (finish) => {
      const start = performance.now();
      for (let i = 0; i < n; ++i) picture.draw(finish);
      return (performance.now() - start) / n;
    };
    time(true);  // warm up
    return {kind: picture.kind, size: `${picture.canvas.width}x${picture.canvas.height}`, draw: time(false), finished: time(true)};
  }, DRAWS);
  console.log(`${screen.name.padEnd(24)} ${result.size.padEnd(11)} ${result.kind.padEnd(5)} ${ms(result.draw)}  ${ms(result.finished)}` +
              `        ${String(tosses.draws).padStart(6)}  ${ms(tosses.draws ? tosses.ms / tosses.draws : 0)}`);
  await context.close();
}
await browser.close();
server.close();
