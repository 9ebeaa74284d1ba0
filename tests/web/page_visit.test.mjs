// SPDX-License-Identifier: MIT
// The page in headless Chromium around the program: the landing page's
// language, the line under a statistics page, seeds and address checks,
// use offline (the self-contained file, and the page kept by its service
// worker) and idle wake-ups. The set-up: page_harness.mjs.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  assertCanvasShows, base, batchResult, CHOICE_1, LAPTOP, nativeScreens, normalized, openPage, pressTwice, root,
  scriptKey, serveSite, site, startBatch, state, untilWaiting
} from "./page_harness.mjs";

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

// The requests of a browser context, its service worker's among them, made
// from now on: settled() resolves once none is under way.
function requestsFrom(context) {
  const open = new Set();
  context.on("request", (request) => open.add(request));
  for (const end of ["requestfinished", "requestfailed"]) context.on(end, (request) => open.delete(request));
  const settled = () => new Promise((resolve) => {
    const check = () => {
      if (open.size > 0) return;
      for (const end of ["requestfinished", "requestfailed"]) context.off(end, check);
      resolve();
    };
    for (const end of ["requestfinished", "requestfailed"]) context.on(end, check);
    check();
  });
  return {settled};
}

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
  const requests = requestsFrom(page.context());
  await pressTwice(page, '#chooser [data-program="spredix_en"]');
  await untilWaiting(page, 0);
  await page.waitForFunction(async () => {
    const store = await caches.open((await caches.keys())[0]);
    return (await store.match("spredix_en.wasm")) !== undefined && (await store.match("spredix_en.js")) !== undefined;
  }, null, {polling: 100, timeout: 30000});
  // The worker may still fetch a program it keeps from the server: going
  // offline then would leave that fetch, and the store behind it, waiting.
  await requests.settled();
  await page.context().setOffline(true);
  await own.close();
  await page.goto(own.address + "?program=spredix_en&seed=7");
  await untilWaiting(page, 0);
  await assertCanvasShows(page, english.screens[0], "the first help page offline");
  // The "many runs" worker and its module from the store too: the
  // program's own build, as its SIMD build was never fetched.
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
