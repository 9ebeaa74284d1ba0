// SPDX-License-Identifier: MIT
// The page in headless Chromium: the "many runs" panel. The batch mode in a
// worker gives the native batch mode's summary, chart and CSV while the
// program on the page goes on: progress and stop, 1 to 4 workers, the
// scales, spredix_nl, and the self-contained file.
//
// SPREDIX_SCREENSHOTS=DIR also saves web-batch-done.png and
// web-batch-stopped.png there, for docs/. The set-up: page_harness.mjs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  assertCanvasShows, assertSameScreen, base, batchResult, LAPTOP, native, nativeScreens, openPage, pressTwice,
  readPng, scratch, screenshots, serveSite, site, startBatch, untilWaiting
} from "./page_harness.mjs";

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
  // A worker that the machine runs less than the others holds up the runs
  // summed, however many the others do: the stop comes once they pass 2000.
  await page.waitForFunction(() => window.spredixBatchState().summed >= 2000, null, {polling: 50, timeout: 60000});
  const {progress: [shown], summed} = await page.evaluate(() => window.spredixBatchState());
  await page.locator("#batch-cancel").click();
  const stopped = await batchResult(page);
  assert.deepEqual([stopped.stopped, stopped.code, stopped.workers], [true, 4, 4], "the Break code, as natively");
  const interrupted = stopped.summary.find((line) => line.startsWith("Interrupted: "));
  const done = Number(/^Interrupted: the figures cover the first (\d+) of the 1000000 runs\.$/.exec(interrupted)[1]);
  assert.ok(done >= summed && done < 1000000, `${done} summed of ${shown} shown done, ${summed} before the stop`);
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

test("many runs in the SIMD build where the browser has wasm SIMD, else in the program's own: the same sums",
     {timeout: 180000}, async (t) => {
  // The counting's three ways: a dense field, few occupied positions, a
  // field of a handful.
  const batches = [
    {fields: {choice: "1", runs: "200", nx: "200", ny: "150", density: "1", seed: "11", scales: true},
     args: ["--runs", "200", "--choice", "1", "--nx", "200", "--ny", "150", "--density", "1", "--seed", "11", "--scales"]},
    {fields: {choice: "2", runs: "60", nx: "200", ny: "150", distance: "5", seed: "12", scales: true},
     args: ["--runs", "60", "--choice", "2", "--nx", "200", "--ny", "150", "--distance", "5", "--seed", "12", "--scales"]},
    {fields: {choice: "1", runs: "300", nx: "10", ny: "5", density: ".25", seed: "13", scales: true},
     args: ["--runs", "300", "--choice", "1", "--nx", "10", "--ny", "5", "--density", ".25", "--seed", "13", "--scales"]},
  ];
  const own = await serveSite();
  t.after(own.close);
  const simdFetched = () => own.log.filter((entry) => /_simd\./.test(entry.path)).map((entry) => entry.path);
  for (const simd of [true, false]) {
    const {page, problems} = await openPage(null, LAPTOP);
    await page.addInitScript(() => Object.defineProperty(Navigator.prototype, "hardwareConcurrency", {get: () => 2}));
    // As a browser without wasm SIMD: its probe does not validate.
    if (!simd) await page.addInitScript(() => { WebAssembly.validate = () => false; });
    const before = simdFetched().length;
    await page.goto(own.address + "?program=spredix_en&seed=7");
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, {timeout: 30000});
    await untilWaiting(page, 0);
    await page.getByRole("button", {name: "many runs"}).click();
    for (const {fields, args} of batches) {
      await assertSameBatch(page, "spredix_en", fields, args, `${simd ? "SIMD" : "no SIMD"}, choice ${fields.choice}, ` +
                            `${fields.nx}x${fields.ny}`);
    }
    const fetched = simdFetched().slice(before);
    if (simd) {
      assert.ok(fetched.includes("/spredix_en_simd.wasm"), "the SIMD build: " + JSON.stringify(fetched));
      // Kept by the service worker for use offline, once fetched.
      await page.waitForFunction(async () => {
        const store = await caches.open((await caches.keys())[0]);
        return (await store.match("spredix_en_simd.wasm")) !== undefined &&
               (await store.match("spredix_en_simd.js")) !== undefined;
      }, null, {polling: 100, timeout: 30000});
    } else {
      assert.deepEqual(fetched, [], "the program's own build");
    }
    assert.deepEqual(problems, []);
    await page.close();
  }
});
