// SPDX-License-Identifier: MIT
// The page's "many runs" panel against the native batch mode: each workload
// timed as the panel shows it (from "run" to the summary, in headless
// Chromium) on a page told of 1 and of 4 cores (navigator.hardwareConcurrency,
// so 1 and 4 workers), and as a whole native process with one thread and
// the same arguments, best of a few tries each. Then the page's memory
// after a batch with a CSV of 100,000 rows, which the panel keeps as a
// download, with 4 workers.
//
//   node bench/web_batch.mjs [TRIES]
//
// The machine's cores and load are printed first: on a shared machine the
// 4 workers may not get 4 cores.
//
// SPREDIX_SITE (build-web/site), SPREDIX_NATIVE_BUILD (build), CHROMIUM
// (chromium on PATH) as for the browser test; SPREDIX_BENCH_WORKLOADS a
// comma-separated subset of the workload names below.
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

import { serveSite } from "./static_site.mjs";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..");
const require = createRequire(path.join(root, "platform/web/page/package.json"));
const { chromium } = require("playwright-core");

const site = path.resolve(process.env.SPREDIX_SITE || path.join(root, "build-web/site"));
const native = process.env.SPREDIX_NATIVE_BUILD || path.join(root, "build");
const browserPath = process.env.CHROMIUM || execFileSync("which", ["chromium"]).toString().trim();
const tries = Number(process.argv[2] || 3);

const WORKLOADS = {
  "choice1-200x150": {runs: "10000", choice: "1", nx: "200", ny: "150", density: ".25"},
  "choice1-65x40": {runs: "10000", choice: "1", nx: "65", ny: "40", density: ".25"},
  "choice2-200x150-d1": {runs: "1000", choice: "2", nx: "200", ny: "150", distance: "1"},
  "choice2-200x150-d3": {runs: "1000", choice: "2", nx: "200", ny: "150", distance: "3"},
  // With the counts in cells and the pair correlation (--scales).
  "choice1-200x150-scales": {runs: "10000", choice: "1", nx: "200", ny: "150", density: "1", scales: true},
  "choice2-200x150-d1-scales": {runs: "1000", choice: "2", nx: "200", ny: "150", distance: "1", scales: true},
};
const wanted = (process.env.SPREDIX_BENCH_WORKLOADS || Object.keys(WORKLOADS).join(",")).split(",");

function nativeArguments(w) {
  const args = ["--runs", w.runs, "--choice", w.choice, "--nx", w.nx, "--ny", w.ny, "--seed", "1", "--jobs", "1"];
  const scales = w.scales ? ["--scales"] : [];
  return w.choice === "1" ? [...args, "--density", w.density, ...scales] : [...args, "--distance", w.distance, ...scales];
}

function nativeSeconds(w) {
  const started = process.hrtime.bigint();
  const result = spawnSync(path.join(native, "spredix_en"), nativeArguments(w));
  if (result.status !== 0) throw new Error(result.stderr.toString());
  return Number(process.hrtime.bigint() - started) / 1e9;
}

const {server, base} = await serveSite(site);

// A profile folder of its own, by which its processes are found.
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "spredix-bench-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: browserPath,
  args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--no-first-run", "--enable-precise-memory-info"],
});

async function panelSeconds(page, w, extra = {}) {
  // A page in the background would have its timers slowed down.
  await page.bringToFront();
  await page.locator(`input[name="batch-choice"][value="${w.choice}"]`).check();
  await page.locator("#batch-scales").setChecked(!!w.scales);
  const fields = {runs: w.runs, nx: w.nx, ny: w.ny, seed: "1", ...extra};
  if (w.choice === "1") fields.density = w.density; else fields.distance = w.distance;
  for (const [name, value] of Object.entries(fields)) {
    const input = page.locator("#batch-" + name);
    if (await input.count()) await input.fill(value);
  }
  const started = Date.now();
  await page.locator("#batch-start").click();
  await page.waitForFunction(() => !window.spredixBatchState().running, null, {polling: 10, timeout: 600000});
  const state = await page.evaluate(() => window.spredixBatchState());
  if (state.code !== 0) throw new Error(state.error);
  return (Date.now() - started) / 1000;
}

// A page whose navigator tells of `cores` cores, the panel open.
async function pageWithCores(cores) {
  const page = await context.newPage();
  await page.addInitScript((n) => Object.defineProperty(Navigator.prototype, "hardwareConcurrency", {get: () => n}),
                           cores);
  await page.goto(base + "?program=spredix_en&seed=7");
  await page.locator("#batch-button").click();
  return page;
}

const one = await pageWithCores(1);
const four = await pageWithCores(4);
const best = (values) => Math.min(...values);
const seconds = (value) => value.toFixed(2).padStart(10);
const ratio = (value) => value.toFixed(2).padStart(12);
console.log(`${os.cpus().length} cores, load average ${os.loadavg().map((l) => l.toFixed(2)).join(" ")}`);
console.log("workload              native s  1 worker s  4 workers s  1 w./native  1 w./4 w.");
for (const name of wanted) {
  const w = WORKLOADS[name];
  const alone = [], spread = [], nat = [];
  for (let i = 0; i < tries; ++i) {
    alone.push(await panelSeconds(one, w));
    spread.push(await panelSeconds(four, w));
    nat.push(nativeSeconds(w));
  }
  const [a, f, n] = [best(alone), best(spread), best(nat)];
  console.log(`${name.padEnd(20)} ${seconds(n)}  ${seconds(a)}   ${seconds(f)} ${ratio(a / n)} ${ratio(a / f)}`);
}
await one.close();
const page = four;

// Memory: the page's JavaScript heap and the resident memory of all the
// browser's processes, before and after 100,000 runs whose CSV the panel
// keeps for saving.
function browserResident() {
  const pids = new Set();
  for (const pid of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(profile)) pids.add(Number(pid));
    } catch (error) { /* ended meanwhile */ }
  }
  let grew = true;
  while (grew) {
    grew = false;
    for (const line of execFileSync("ps", ["-eo", "pid=,ppid="]).toString().trim().split("\n")) {
      const [pid, ppid] = line.trim().split(/\s+/).map(Number);
      if (pids.has(ppid) && !pids.has(pid)) {
        pids.add(pid);
        grew = true;
      }
    }
  }
  let kib = 0;
  for (const pid of pids) {
    try {
      kib += Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
    } catch (error) { /* ended meanwhile */ }
  }
  return kib * 1024;
}
const memory = async () => {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const heap = await page.evaluate(() => performance.memory.usedJSHeapSize);
  await cdp.detach();
  return {heap, resident: browserResident()};
};
const mb = (bytes) => (bytes / 1e6).toFixed(1) + " MB";
await page.locator("#batch-csv").check();
const before = await memory();
const took = await panelSeconds(page, {runs: "100000", choice: "1", nx: "65", ny: "40", density: ".25"});
const afterwards = await memory();
const size = await page.evaluate(() => window.spredixBatchState().csvBytes);
console.log(`100,000 runs with their CSV (${mb(size)}) in ${took.toFixed(1)} s: page heap ${mb(before.heap)} ` +
            `before, ${mb(afterwards.heap)} after; browser resident ${mb(before.resident)} before, ` +
            `${mb(afterwards.resident)} after`);
await context.close();
fs.rmSync(profile, {recursive: true, force: true});
server.close();
