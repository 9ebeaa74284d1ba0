// SPDX-License-Identifier: MIT
// A class in headless Chromium on one real spredix_class (a free loopback
// port, its SQLite file in a temporary folder, the built page): the
// teacher's dashboard and three students, each in a browser context of its
// own. They join with the code, run both of the class's experiments on the
// program's own screen, and the dashboard shows every run, its summary that
// of the native --runs over the same seeds. Then what must not get lost or
// counted twice: a forged run refused and shown so, a run finished while
// the server was down sent once it is back, a nickname with markup, a
// closed and an ended class; and the dashboard's second presses.
//
// SPREDIX_SCREENSHOTS=DIR also saves class-dashboard.png (1024x768) and
// class-student.png (a phone) there, for docs/; the server then listens on
// every interface, so that the dashboard shows the students' address and
// its QR code as in a classroom (the test still talks only to 127.0.0.1).
//
// SPREDIX_SITE: the built page; SPREDIX_NATIVE_BUILD: the native build with
// spredix_class and the three programs; CHROMIUM: the browser.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const require = createRequire(path.join(root, "platform/web/page/package.json"));
const { chromium } = require("playwright-core");

const site = path.resolve(process.env.SPREDIX_SITE || path.join(root, "build-web/site"));
const native = path.resolve(process.env.SPREDIX_NATIVE_BUILD || path.join(root, "build"));
const browserPath = process.env.CHROMIUM || execFileSync("which", ["chromium"]).toString().trim();
const screenshots = process.env.SPREDIX_SCREENSHOTS || "";
const WAIT_MS = 30000;  // the longest any step may take on a loaded machine

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "spredix-class-web-"));
const database = path.join(scratch, "classes.sqlite");
let browser;
let server = null;
let port = 0;
let secret = "";
const base = () => `http://127.0.0.1:${port}`;

// spredix_class on 127.0.0.1 (port 0 at first: a free one; the same one
// when started again), ready once it prints its "listening on" line.
async function startServer() {
  const child = spawn(path.join(native, "spredix_class"),
                      ["--db", database, "--listen", `${screenshots ? "0.0.0.0" : "127.0.0.1"}:${port}`, "--site", site,
                       "--programs", native],
                      {stdio: ["ignore", "pipe", "pipe"]});
  let printed = "";
  await new Promise((resolve, reject) => {
    child.stdout.on("data", (data) => {
      printed += data;
      const listening = printed.match(/listening on [\d.]+:(\d+)\n/);
      if (listening) {
        port = Number(listening[1]);
        secret = printed.match(/\/teacher\?secret=([0-9a-f]{32})/)[1];
        resolve();
      }
    });
    child.once("exit", (code) => reject(new Error(`spredix_class ended with ${code}: ${printed}`)));
  });
  child.stderr.resume();
  server = child;
}

async function stopServer() {
  if (server === null || server.exitCode !== null) return;
  const ended = new Promise((resolve) => server.once("exit", resolve));
  server.kill("SIGTERM");
  await ended;
  server = null;
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, "teacher.html")), `no page in ${site}: run tools/web.sh build`);
  await startServer();
  browser = await chromium.launch({
    executablePath: browserPath,
    args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--no-first-run", "--autoplay-policy=document-user-activation-required"],
  });
});

after(async () => {
  if (browser) await browser.close();
  await stopServer();
  fs.rmSync(scratch, {recursive: true, force: true});
});

// A page in a context of its own; the seeds it picks come from
// window.__seeds when a test sets it (the UUIDs stay random), so that the
// class's seeds are those of one native batch.
async function openContext(viewport) {
  const context = await browser.newContext({viewport});
  await context.addInitScript(() => {
    const real = crypto.getRandomValues.bind(crypto);
    crypto.getRandomValues = (array) => {
      if (array instanceof Uint32Array && array.length === 1 && window.__seeds && window.__seeds.length) {
        array[0] = window.__seeds.shift();
        return array;
      }
      return real(array);
    };
  });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  page.on("dialog", (dialog) => {
    problems.push("dialog: " + dialog.message());
    dialog.dismiss();
  });
  return {context, page, problems};
}

async function openDashboard(viewport = {width: 1024, height: 768}) {
  const teacher = await openContext(viewport);
  await teacher.page.goto(`${base()}/teacher?secret=${secret}`);
  assert.equal(new URL(teacher.page.url()).search, "", "the secret leaves the address");
  return teacher;
}

async function makeClass(teacher, name) {
  await teacher.page.waitForFunction(() => window.spredixDashboard && window.spredixDashboard().ready, null,
                                     {timeout: WAIT_MS});
  const before = await teacher.page.evaluate(() => window.spredixDashboard().code);
  await teacher.page.fill("#class-name", name);
  await teacher.page.click("#new-form button[type=submit]");
  await teacher.page.waitForFunction((c) => ![null, c].includes(window.spredixDashboard().code), before,
                                     {timeout: WAIT_MS});
  return teacher.page.evaluate(() => window.spredixDashboard().code);
}

async function join(code, nickname, viewport = {width: 390, height: 844}) {
  const student = await openContext(viewport);
  await student.page.goto(`${base()}/?class=${code}`);
  await student.page.waitForSelector("#class-join:not([hidden])", {timeout: WAIT_MS});
  assert.equal(await student.page.inputValue("#class-code"), code, "?class= fills the code");
  await student.page.fill("#class-nickname", nickname);
  await student.page.click("#class-join button[type=submit]");
  return student;
}

const bar = (student) => student.page.textContent("#class-status");
const screenRows = (page) => page.evaluate(() => (window.spredixState().text || "").split("\n"));

// Picks the class's experiment `index`, its seed `seed`.
async function pick(student, index, seed) {
  const {page} = student;
  await page.evaluate((s) => { window.__seeds = [s]; }, seed);
  await page.click(`#class-experiments button[data-experiment="${index}"]`);
  await page.waitForFunction((s) => window.spredixState().seed === s && window.spredixState().running, seed,
                             {timeout: WAIT_MS});
}

// Plays the student: turns the help pages when they show, watches the
// answers typed and the field fill, and turns the picture to the
// statistics page. Resolves to the statistics page's rows.
async function play(student) {
  const {page} = student;
  for (;;) {
    await page.waitForFunction(() => {
      const s = window.spredixState();
      return s.waitingForKey && s.pictureCurrent;
    }, null, {polling: 20, timeout: WAIT_MS});
    const rows = await screenRows(page);
    if (rows.some((row) => /->\s*3\s*=/.test(row))) {
      // The menu: the page types the answers; the next wait of ours is
      // the finished picture's.
      await page.waitForFunction(() => /-> (Key|Toets)/.test((window.spredixState().text || "").split("\n")[0]),
                                 null, {polling: 20, timeout: WAIT_MS});
      continue;
    }
    const first = rows.find((row) => row.trim() !== "") || "";
    if (/^(Fill stats|Vulstatistiek)/.test(first.trim())) return rows;
    if (/-> (Key|Toets)/.test(rows[0])) {
      const keys = await page.evaluate(() => window.spredixState().keysTaken);
      await page.keyboard.press(" ");
      await page.waitForFunction((n) => window.spredixState().keysTaken > n || !window.spredixState().waitingForKey,
                                 keys, {timeout: WAIT_MS});
      continue;
    }
    // A help page.
    const keys = await page.evaluate(() => window.spredixState().keysTaken);
    await page.keyboard.press(" ");
    await page.waitForFunction((n) => window.spredixState().keysTaken > n, keys, {timeout: WAIT_MS});
  }
}

async function untilSent(student, count) {
  await student.page.waitForFunction((n) => new RegExp(`: ${n}$`).test(
    document.getElementById("class-status").textContent), count, {timeout: WAIT_MS});
}

function nativeSummary(program, args) {
  const result = spawnSync(path.join(native, program), args, {encoding: "utf8"});
  assert.equal(result.status, 0, result.stderr);
  return result.stdout;
}

const withoutWallTime = (text) => text.split("\n").filter((line) => !/^(Wall time|Duur): /.test(line)).join("\n");

test("three students join and run both choices; the dashboard shows every run, its summary the batch's",
     {timeout: 600000}, async () => {
  const teacher = await openDashboard();
  const code = await makeClass(teacher, "4B");
  assert.match(code, /^\d{4,6}$/);
  const dashboard = teacher.page;
  assert.equal(await dashboard.textContent("#code"), code);

  const names = ["Ayşe K.", "Bram", "Chen Wei"];
  const students = [];
  for (const name of names) students.push(await join(code, name));
  for (const [i, student] of students.entries()) {
    await student.page.waitForFunction(() => !document.getElementById("class-joined").hidden, null,
                                       {timeout: WAIT_MS});
    assert.equal(await bar(student), `class ${code} · ${names[i]} · runs sent: 0`);
  }
  await dashboard.waitForFunction((n) => window.spredixDashboard().students.length === n, names.length,
                                  {timeout: WAIT_MS});
  assert.deepEqual(await dashboard.evaluate(() => window.spredixDashboard().students), names);

  // Seeds S, S+1, S+2 for choice 1 and T... for choice 2: the runs of one
  // native batch each. The first run of each student shows the help pages,
  // the second skips them.
  const firstSeed = [1000, 2000];
  for (const experiment of [0, 1]) {
    await Promise.all(students.map(async (student, i) => {
      await pick(student, experiment, firstSeed[experiment] + i);
      const rows = await play(student);
      assert.ok(rows.some((row) => row.trim() !== ""), "a statistics page");
      await untilSent(student, experiment + 1);
    }));
    await dashboard.waitForFunction((k) => window.spredixDashboard().drawnRuns[k] === 3, experiment,
                                    {timeout: WAIT_MS});
  }
  // The table takes the runs from the class's events, the summaries from
  // their own requests: either may be drawn first.
  await dashboard.waitForFunction(() => window.spredixDashboard().runs.length === 6, null, {timeout: WAIT_MS})
    .catch(() => {});
  const shown = await dashboard.evaluate(() => window.spredixDashboard());
  assert.equal(shown.runs.length, 6, "every run in the table");
  for (const experiment of [0, 1]) {
    const args = ["--runs", "3", "--seed", String(firstSeed[experiment]), "--choice", String(experiment + 1)];
    assert.equal(withoutWallTime(shown.summaries[experiment]), withoutWallTime(nativeSummary("spredix_en", args)),
                 `experiment ${experiment}: the class's summary is the batch's over the same seeds`);
  }
  // Each experiment's runs as CSV: the batch's columns and the nickname.
  const csv = await dashboard.evaluate(async () => {
    const link = document.querySelector("#downloads a");
    return (await (await fetch(link.href)).text()).trimEnd().split("\r\n");
  });
  assert.equal(csv.length, 4);
  assert.match(csv[0], /^seed,nickname,positions,tosses,share_0,/);
  assert.deepEqual(csv.slice(1).map((row) => row.split(",")[0]).sort(), ["1000", "1001", "1002"]);
  await dashboard.waitForFunction(() => Object.values(window.spredixDashboard().references).every((r) => r === "drawn"),
                                  null, {timeout: WAIT_MS * 4});
  // A reader hears the runs summed up, not one announcement per run.
  await dashboard.waitForFunction(() => /in all$/.test(window.spredixDashboard().announced), null, {timeout: WAIT_MS});

  // Every control of the dashboard takes the keyboard.
  const unreachable = await dashboard.evaluate(() => [...document.querySelectorAll("button, input, select, a")]
    .filter((e) => e.offsetParent !== null && e.tabIndex < 0).map((e) => e.outerHTML));
  assert.deepEqual(unreachable, []);

  if (screenshots) {
    await dashboard.screenshot({path: path.join(screenshots, "class-dashboard.png")});
    await students[0].page.screenshot({path: path.join(screenshots, "class-student.png")});
  }

  // Removing a run: a double-click does not confirm; a press of its own
  // after the first does, and undo brings it back.
  const remove = dashboard.locator("#runs tbody button").first();
  await remove.dblclick();
  assert.equal((await dashboard.evaluate(() => window.spredixDashboard().runs.filter((r) => r.removed))).length, 0,
               "a double-click removes nothing");
  await dashboard.waitForFunction(() => !document.querySelector("#runs button.confirm"), null, {timeout: WAIT_MS});
  await remove.click();
  await dashboard.waitForSelector("#runs button.confirm.armed", {timeout: WAIT_MS});
  await remove.click();
  await dashboard.waitForFunction(() => window.spredixDashboard().runs.some((r) => r.removed), null,
                                  {timeout: WAIT_MS});
  const removed = await dashboard.evaluate(() => window.spredixDashboard().runs.find((r) => r.removed));
  await dashboard.waitForFunction(() => document.activeElement.textContent === "undo", null, {timeout: WAIT_MS});
  assert.equal(await dashboard.evaluate(() => document.activeElement.dataset.run), removed.id, "undo at hand");
  await dashboard.waitForFunction((k) => window.spredixDashboard().drawnRuns[k] === 2, removed.experiment,
                                  {timeout: WAIT_MS});
  await dashboard.click(`#runs button[data-run="${removed.id}"]`);  // undo
  await dashboard.waitForFunction((k) => window.spredixDashboard().drawnRuns[k] === 3, removed.experiment,
                                  {timeout: WAIT_MS});

  // One switch hides the nicknames for the projector, in the list and the table.
  await dashboard.check("#hide-nicknames");
  await dashboard.waitForFunction(() => window.spredixDashboard().runs.every((r) => /^student \d+$/.test(r.nickname)),
                                  null, {timeout: WAIT_MS});
  assert.deepEqual(await dashboard.evaluate(() => window.spredixDashboard().students),
                   ["student 1", "student 2", "student 3"]);

  for (const student of students) assert.deepEqual(student.problems, []);
  assert.deepEqual(teacher.problems, []);
  await Promise.all([teacher, ...students].map(({context}) => context.close()));
});

test("a forged run is refused with its reason; markup in a nickname is refused and shown as text; the menu's own runs send nothing",
     {timeout: 300000}, async () => {
  const teacher = await openDashboard();
  const code = await makeClass(teacher, "forged");
  const markup = "<img src=x onerror=alert(1)>";
  const bad = await join(code, markup);
  await bad.page.waitForFunction(() => !document.getElementById("class-message").hidden, null, {timeout: WAIT_MS});
  assert.match(await bad.page.textContent("#class-message"), /nickname/);
  assert.equal(await bad.page.locator("#class img").count(), 0, "no markup made");
  assert.deepEqual(bad.problems, []);
  await bad.context.close();

  const student = await join(code, "Dana");
  await untilSent(student, 0);
  // A run whose figures were typed in by hand, in the outbox as a finished run is.
  await student.page.evaluate((c) => {
    const forged = {id: "8c1e1f3a-0b7d-4a52-9a8e-2f0d9c4b7a11", experiment: 1, seed: 7, state: "waiting", reason: "",
                    figures: {positions: 2600, required_distance: 3, max_occupancy: 336, by_tossing: 191,
                              by_filling_in: 18, total_occupancy: 210, equivalent_distance: 3.689521}};
    localStorage.setItem("spredix.class.runs." + c, JSON.stringify([forged]));
  }, code);
  await student.page.reload();
  await student.page.waitForSelector('#class-runs li[data-state="refused"]', {timeout: WAIT_MS});
  assert.match(await student.page.textContent("#class-runs"), /refused: total_occupancy is 209 in the run of seed 7/);
  await untilSent(student, 0);
  assert.deepEqual(await teacher.page.evaluate(() => window.spredixDashboard().runs), []);

  // After the class's run the program's menu is the student's: a run made
  // there by hand is no run of the class and sends nothing.
  await pick(student, 0, 99);
  await play(student);
  await untilSent(student, 1);
  const kept = await student.page.evaluate(() => window.spredixClass().runs.length);
  await student.page.keyboard.press(" ");
  await student.page.waitForFunction(() => /->\s*3\s*=/.test(window.spredixState().text || ""), null,
                                     {timeout: WAIT_MS});
  for (const key of ["1", "Enter", "Enter", "Enter", "Enter"]) await student.page.keyboard.press(key);
  const rows = await play(student);
  assert.match(rows.find((row) => row.trim() !== ""), /Fill stats/);
  assert.equal(await student.page.evaluate(() => window.spredixClass().runs.length), kept);
  assert.equal(await bar(student), `class ${code} · Dana · runs sent: 1`);
  await Promise.all([teacher, student].map(({context}) => context.close()));
});

test("a run finished while the server is down waits across a reload and is sent once it is back; a closed and an ended class",
     {timeout: 300000}, async () => {
  const teacher = await openDashboard({width: 1366, height: 768});
  const code = await makeClass(teacher, "restart");
  const student = await join(code, "Eve", {width: 1024, height: 768});
  await untilSent(student, 0);
  const {page} = student;

  // The server stops while the field fills; the statistics page comes
  // with no server to send to.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, {timeout: WAIT_MS});
  await pick(student, 0, 4242);
  await stopServer();
  await play(student);
  await page.waitForSelector('#class-runs li[data-state="waiting"]', {timeout: WAIT_MS});
  assert.match(await page.textContent("#class-message"), /cannot be reached/);
  // The page loaded again without the server (its service worker has it):
  // the run still waits.
  await page.reload();
  await page.waitForSelector('#class-runs li[data-state="waiting"]', {state: "attached", timeout: WAIT_MS});
  assert.equal(await bar(student), `class ${code} · Eve · runs sent: 0`);
  await startServer();
  await untilSent(student, 1);
  const stored = await (await fetch(`${base()}/api/classes/${code}`)).json();
  assert.equal(stored.experiments[0].runs, 1, "stored once");

  // Closed: the class says so and takes no run.
  await teacher.page.reload();
  await teacher.page.waitForFunction((c) => window.spredixDashboard && window.spredixDashboard().code === c, code,
                                     {timeout: WAIT_MS});
  await teacher.page.click("#open-button");
  await teacher.page.waitForFunction(() => document.getElementById("open-button").getAttribute("aria-pressed") === "false",
                                     null, {timeout: WAIT_MS});
  await page.click('#class-experiments button[data-experiment="1"]');
  await page.waitForFunction(() => /closed/.test(document.getElementById("class-message").textContent), null,
                             {timeout: WAIT_MS});

  // Ended (a second press): the student's runs stay on its page.
  const end = teacher.page.locator("#end-button");
  await end.click();
  await teacher.page.waitForSelector("#end-button.armed", {timeout: WAIT_MS});
  await end.click();
  await teacher.page.waitForFunction(() => window.spredixDashboard().ended, null, {timeout: WAIT_MS});
  await page.reload();
  await page.waitForFunction(() => /ended/.test(document.getElementById("class-message").textContent), null,
                             {timeout: WAIT_MS});
  assert.equal(await page.locator('#class-runs li[data-state="sent"]').count(), 1);
  await Promise.all([teacher, student].map(({context}) => context.close()));
});

test("in Dutch: the dashboard, a Dutch class's student bar; a wrong code said at once; experiments added and removed",
     {timeout: 300000}, async () => {
  const teacher = await openDashboard();
  const dashboard = teacher.page;
  await dashboard.waitForFunction(() => window.spredixDashboard && window.spredixDashboard().ready, null,
                                  {timeout: WAIT_MS});
  await dashboard.click('#language button[data-lang="nl"]');
  assert.equal(await dashboard.evaluate(() => document.documentElement.lang), "nl");
  assert.equal(await dashboard.textContent("#code-line span"), "klascode");
  const code = await makeClass(teacher, "3A");

  const wrong = await openContext({width: 820, height: 1180});
  await wrong.page.goto(`${base()}/`);
  await wrong.page.waitForSelector("#class-join:not([hidden])", {timeout: WAIT_MS});
  await wrong.page.fill("#class-code", "000000");
  await wrong.page.waitForFunction(() => /000000/.test(document.getElementById("class-message").textContent), null,
                                   {timeout: WAIT_MS});
  assert.equal(await wrong.page.getAttribute("#class-code", "aria-invalid"), "true");
  await wrong.context.close();

  const student = await join(code, "Fenna");
  await untilSent(student, 0);
  assert.equal(await bar(student), `klas ${code} · Fenna · runs verstuurd: 0`, "the class's language from the start");
  await pick(student, 0, 31337);
  await play(student);
  await untilSent(student, 1);
  assert.equal(await bar(student), `klas ${code} · Fenna · runs verstuurd: 1`);
  await dashboard.waitForFunction(() => window.spredixDashboard().drawnRuns[0] === 1, null, {timeout: WAIT_MS});
  assert.match((await dashboard.evaluate(() => window.spredixDashboard().summaries))[0], /^SPREDIX, veel runs/);

  await dashboard.selectOption("#add-choice", "2");
  await dashboard.fill("#add-nx", "20");
  await dashboard.fill("#add-ny", "10");
  await dashboard.fill("#add-last", "2");
  await dashboard.click("#add-form button[type=submit]");
  await dashboard.waitForFunction(() => document.querySelectorAll(".experiment").length === 3, null,
                                  {timeout: WAIT_MS});
  await dashboard.locator(".experiment").nth(2).locator(".remove-experiment").click();
  await dashboard.waitForSelector(".experiment.removed", {timeout: WAIT_MS});
  await student.page.reload();
  await student.page.waitForSelector('#class-experiments button[data-experiment="1"]', {timeout: WAIT_MS});
  assert.equal(await student.page.locator("#class-experiments button").count(), 2, "a removed experiment is not offered");
  assert.deepEqual([...teacher.problems, ...student.problems], []);
  await Promise.all([teacher, student].map(({context}) => context.close()));
});
