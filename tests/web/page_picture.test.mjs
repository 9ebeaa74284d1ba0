// SPDX-License-Identifier: MIT
// The page in headless Chromium: the picture and the screens it is shown
// on. Its sizes ("fit", "whole", full screen, narrow windows), every
// classroom screen of the layout table in device pixels against the
// picture rule (spredix_picture_rule), the panels over the picture, a
// zoomed page, a page without WebGL and a header folded into a menu.
//
// SPREDIX_SCREENSHOTS=DIR also saves web-fit.png, web-whole.png, one for
// each classroom screen of the layout table and the "many runs" panel on a
// tablet and a projector there, for docs/. The set-up: page_harness.mjs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  asTouchLaptop, base, batchResult, focused, HEIGHT, LAPTOP, native, nativeScreens, openPage, pictureLook, scratch,
  screenshots, startBatch, state, untilWaiting, WIDTH
} from "./page_harness.mjs";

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
