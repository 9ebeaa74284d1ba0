// SPDX-License-Identifier: MIT
// The class's runs without the page (platform/web/page/class_api.mjs):
// the key script and the batch's options of an experiment give, in the
// native program, the statistics page whose figures the run sends; the
// outbox sends each run until the server answers, once, and keeps what
// waits across a reload. The browser test runs them against the server.
//
// SPREDIX_NATIVE_BUILD: the native build with spredix_en and spredix_nl.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import * as api from "../../../platform/web/page/class_api.mjs";

const native = process.env.SPREDIX_NATIVE_BUILD || "";

test("run ids: version 4 UUIDs from the random bytes", () => {
  const CASES = [
    [new Uint8Array(16), "00000000-0000-4000-8000-000000000000"],
    [new Uint8Array(16).fill(255), "ffffffff-ffff-4fff-bfff-ffffffffffff"],
    [Uint8Array.from({length: 16}, (_, i) => i), "00010203-0405-4607-8809-0a0b0c0d0e0f"],
  ];
  for (const [bytes, id] of CASES) assert.equal(api.runId(bytes), id);
});

test("an experiment's key script and batch give the statistics page and the figures the run sends",
     {skip: native === "" && "SPREDIX_NATIVE_BUILD not set"}, () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "spredix-class-api-"));
  const CASES = [
    {program: "spredix_en", choice: 1, nx: 65, ny: 40, density: 0.25, seed: 7},
    {program: "spredix_nl", choice: 1, nx: 20, ny: 10, density: 2.5, seed: 4294967295},
    {program: "spredix_en", choice: 2, nx: 65, ny: 40, distance: 3, seed: 0},
    {program: "spredix_nl", choice: 2, nx: 30, ny: 25, distance: 1, seed: 123456789},
  ];
  try {
    for (const experiment of CASES) {
      const {seed} = experiment;
      const csvPath = path.join(scratch, "run.csv");
      const batch = spawnSync(path.join(native, experiment.program), api.batchArguments(experiment, seed, csvPath));
      assert.equal(batch.status, 0, String(batch.stderr));
      const {figures, error} = api.figuresFromCsv(fs.readFileSync(csvPath, "utf8"), experiment.choice);
      assert.equal(error, undefined);
      assert.deepEqual(Object.keys(figures), api.FIGURES[experiment.choice]);
      // The script's answers, then a key over the finished picture: the statistics page.
      const script = api.answerScript(experiment, true) + "<snap picture> <snap statistics>";
      const run = spawnSync(path.join(native, experiment.program),
                            ["--headless", "--seed", String(seed), "--keys", script, "--snap-dir", scratch]);
      assert.equal(run.status, 3, String(run.stderr));  // waits on the statistics page, the script done
      const rows = fs.readFileSync(path.join(scratch, "statistics.txt"), "utf8").split("\n");
      assert.ok(api.screenShows(rows, experiment.choice, figures), `${experiment.program} seed ${seed}: ${rows[0]}`);
      // A run typed over by hand shows other counts.
      const count = experiment.choice === 1 ? "tosses" : "total_occupancy";
      assert.ok(!api.screenShows(rows, experiment.choice, {...figures, [count]: figures[count] + 1}));
    }
  } finally {
    fs.rmSync(scratch, {recursive: true, force: true});
  }
});

test("the batch's CSV: a run-time error or a missing column is no figures", () => {
  const header = "seed,positions,tosses," + Array.from({length: 22}, (_, k) => k === 21 ? "share_above_20" : "share_" + k)
    .join(",") + ",error";
  const CASES = [
    [header + "\r\n7,2600,650," + "0,".repeat(22) + "Overflow\r\n", {error: "Overflow"}],
    ["seed,positions\r\n7,2600\r\n", {error: "no figure tosses in the batch's CSV"}],
    ["", {error: "the batch gave no run"}],
  ];
  for (const [text, expected] of CASES) assert.deepEqual(api.figuresFromCsv(text, 1), expected);
});

test("answers: stored or stored before is sent; the server down, busy or rate-limited is later; the rest refused", () => {
  const CASES = [[200, "sent"], [201, "sent"], [0, "later"], [429, "later"], [503, "later"], [500, "later"],
                 [400, "refused"], [401, "refused"], [403, "refused"], [404, "refused"], [409, "refused"],
                 [422, "refused"]];
  for (const [status, outcome] of CASES) assert.equal(api.outcome(status), outcome, String(status));
  assert.deepEqual([1, 2, 3, 4, 5, 10].map(api.retryDelay), [1000, 2000, 4000, 5000, 5000, 5000]);
});

// A browser's storage, and a server whose answers are given in turn.
function memoryStorage() {
  const items = new Map();
  return {getItem: (k) => (items.has(k) ? items.get(k) : null), setItem: (k, v) => items.set(k, String(v))};
}

function outboxWith(storage, answers) {
  const posted = [];
  const timers = [];
  const outbox = api.createOutbox({
    storage, key: "runs", code: "4821",
    post: async (body) => {
      posted.push(body);
      return answers.shift();
    },
    schedule: (fn, ms) => timers.push({fn, ms}),
  });
  return {outbox, posted, timers};
}

const RUN = {id: "8c1e1f3a-0b7d-4a52-9a8e-2f0d9c4b7a11", experiment: 0, seed: 7, figures: {positions: 2600}};

test("outbox: a run waits while the server is down, is kept across a reload and sent once, with its id", async () => {
  const storage = memoryStorage();
  const first = outboxWith(storage, [{status: 0, body: null}]);
  await first.outbox.add(RUN);
  assert.equal(first.outbox.waiting(), 1);
  assert.equal(first.timers.length, 1, "a try later");
  // The page loaded again: the run still waits, and goes when the server answers.
  const again = outboxWith(storage, [{status: 201, body: {}}]);
  assert.equal(again.outbox.waiting(), 1);
  await again.outbox.flush();
  assert.deepEqual(again.posted, [{...RUN, code: "4821"}]);
  assert.equal(again.outbox.sent(), 1);
  await again.outbox.flush();
  await again.outbox.add(RUN);
  assert.equal(again.posted.length, 1, "never sent twice");
  assert.equal(outboxWith(storage, []).outbox.waiting(), 0, "kept as sent");
});

test("outbox: a refused run keeps its reason and the runs after it still go", async () => {
  const {outbox, posted} = outboxWith(memoryStorage(), [
    {status: 422, body: {error: "share_3 is 12.5 in the run of seed 7, not 12.4"}}, {status: 201, body: {}}]);
  await outbox.add(RUN);
  await outbox.add({...RUN, id: "00000000-0000-4000-8000-000000000001", seed: 8});
  assert.deepEqual(outbox.runs().map((r) => [r.state, r.reason]),
                   [["refused", "share_3 is 12.5 in the run of seed 7, not 12.4"], ["sent", ""]]);
  assert.equal(posted.length, 2);
});
