// SPDX-License-Identifier: MIT
// From a student's statistics page to the dashboard's new chart: one
// student and the teacher's dashboard in headless Chromium on a real
// spredix_class (127.0.0.1, a free port, a database in a temporary
// folder). The student makes N runs one after another; for each, the time
// from the moment the student's page saw the statistics page (it then
// sends the run) to the moment the dashboard had drawn the chart that
// counts it (the server's live event, the summary and the chart fetched,
// the image decoded). Both pages read the same clock (Date.now()).
//
//   node bench/class_latency.mjs [N]     (N runs, 100 unless given)
//
// SPREDIX_SITE (build-web/site), SPREDIX_NATIVE_BUILD (build, with
// spredix_class and the programs), CHROMIUM (chromium on PATH).
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..");
const require = createRequire(path.join(root, "platform/web/page/package.json"));
const { chromium } = require("playwright-core");

const site = path.resolve(process.env.SPREDIX_SITE || path.join(root, "build-web/site"));
const native = path.resolve(process.env.SPREDIX_NATIVE_BUILD || path.join(root, "build"));
const browserPath = process.env.CHROMIUM || execFileSync("which", ["chromium"]).toString().trim();
const RUNS = Number(process.argv[2] || 100);
const WAIT_MS = 60000;
// A small field, so that each run's animation is short.
const EXPERIMENT = {program: "spredix_en", choice: 1, nx: 20, ny: 10, density: 0.25};

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "spredix-class-bench-"));
const server = spawn(path.join(native, "spredix_class"),
                     ["--db", path.join(scratch, "classes.sqlite"), "--listen", "127.0.0.1:0", "--site", site,
                      "--programs", native], {stdio: ["ignore", "pipe", "inherit"]});
let printed = "";
const [port, secret] = await new Promise((resolve, reject) => {
  server.stdout.on("data", (data) => {
    printed += data;
    const listening = printed.match(/listening on [\d.]+:(\d+)\n/);
    if (listening) resolve([listening[1], printed.match(/secret=([0-9a-f]{32})/)[1]]);
  });
  server.once("exit", (code) => reject(new Error("spredix_class ended with " + code)));
});
const base = `http://127.0.0.1:${port}`;
const browser = await chromium.launch({executablePath: browserPath, args: ["--disable-gpu", "--no-first-run"]});

try {
  const teacher = await (await browser.newContext({viewport: {width: 1024, height: 768}})).newPage();
  await teacher.goto(`${base}/teacher?secret=${secret}`);
  const code = await teacher.evaluate(async (experiment) => {
    const answer = await fetch("api/classes", {method: "POST", headers: {"Content-Type": "application/json"},
                                               body: JSON.stringify({name: "bench", experiments: [experiment]})});
    return (await answer.json()).code;
  }, EXPERIMENT);
  await teacher.reload();
  await teacher.waitForFunction((c) => window.spredixDashboard && window.spredixDashboard().code === c, code,
                                {timeout: WAIT_MS});

  const student = await (await browser.newContext({viewport: {width: 1024, height: 768}})).newPage();
  await student.goto(`${base}/?class=${code}`);
  await student.fill("#class-nickname", "bench");
  await student.click("#class-join button[type=submit]");
  await student.waitForSelector('#class-experiments button[data-experiment="0"]', {timeout: WAIT_MS});

  const latencies = [];
  for (let k = 1; k <= RUNS; ++k) {
    await student.click('#class-experiments button[data-experiment="0"]');
    // Turns the help pages (first run) and the finished picture until the
    // statistics page shows.
    for (;;) {
      await student.waitForFunction(() => {
        const s = window.spredixState();
        return s.running && s.waitingForKey && s.pictureCurrent;
      }, null, {polling: 10, timeout: WAIT_MS});
      const rows = await student.evaluate(() => (window.spredixState().text || "").split("\n"));
      const first = (rows.find((row) => row.trim() !== "") || "").trim();
      if (/^Fill stats/.test(first)) break;
      if (rows.some((row) => /->\s*3\s*=/.test(row))) {
        await student.waitForFunction(() => /-> Key/.test((window.spredixState().text || "").split("\n")[0]), null,
                                      {polling: 10, timeout: WAIT_MS});
        continue;
      }
      const taken = await student.evaluate(() => window.spredixState().keysTaken);
      await student.keyboard.press(" ");
      await student.waitForFunction((n) => window.spredixState().keysTaken > n, taken, {timeout: WAIT_MS});
    }
    await teacher.waitForFunction((n) => window.spredixDashboard().drawnRuns[0] === n, k, {polling: 5, timeout: WAIT_MS});
    const drawnAt = await teacher.evaluate(() => window.spredixDashboard().drawnAt[0]);
    const shownAt = await student.evaluate((n) => window.spredixClass().runs[n - 1].shownAt, k);
    latencies.push(drawnAt - shownAt);
    // The program's menu again, then the next run (at most 2 runs a second).
    await student.keyboard.press(" ");
  }
  latencies.sort((a, b) => a - b);
  const median = latencies[Math.floor((latencies.length - 1) / 2)];
  console.log(`statistics page to the dashboard's new chart over ${RUNS} runs: median ${median} ms, ` +
              `worst ${latencies[latencies.length - 1]} ms, best ${latencies[0]} ms`);
} finally {
  await browser.close();
  server.kill("SIGTERM");
  fs.rmSync(scratch, {recursive: true, force: true});
}
