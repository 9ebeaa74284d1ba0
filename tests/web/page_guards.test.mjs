// SPDX-License-Identifier: MIT
// The page in headless Chromium: the controls that end a run or start
// another act only on a second press of its own (stray taps, each
// gesture), and the sound control beside the keypad's Break. The set-up:
// page_harness.mjs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { base, box, endWithKeys, LAPTOP, openPage, pressTwice, state, untilWaiting } from "./page_harness.mjs";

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
