// SPDX-License-Identifier: MIT
// The class's runs without the page: what a run sends (its id, its
// figures from the batch's CSV), the key script that types a class's
// answers, and the outbox that keeps runs the server has not acknowledged
// (in the browser's storage, across reloads) and sends each of them again
// until the server answers. Nothing here touches the document, so the
// browser test and node share it.

// The figures of a run's statistics page, named as the batch's CSV
// columns, as the class server takes them.
export const FIGURES = {
  1: ["positions", "tosses", ...Array.from({length: 21}, (_, k) => "share_" + k)],
  2: ["positions", "required_distance", "max_occupancy", "by_tossing", "by_filling_in", "total_occupancy",
      "equivalent_distance"],
};

// A version 4 UUID from 16 random bytes.
export function runId(bytes) {
  const b = Array.from(bytes.slice(0, 16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = b.map((x) => x.toString(16).padStart(2, "0")).join("");
  return [hex.slice(0, 8), hex.slice(8, 12), hex.slice(12, 16), hex.slice(16, 20), hex.slice(20)].join("-");
}

// The answers to the prompts for an experiment, typed as a key script;
// with `skipHelp` it first turns the three help pages.
export function answerScript(experiment, skipHelp) {
  const last = experiment.choice === 1 ? experiment.density : experiment.distance;
  const answers = [experiment.choice, experiment.nx, experiment.ny, last].map((value) => String(value) + "<Enter>");
  return (skipHelp ? "   " : "") + answers.join("");
}

// The batch's options for the one run of `seed`, its CSV to `csvPath`.
export function batchArguments(experiment, seed, csvPath) {
  const last = experiment.choice === 1 ? ["--density", String(experiment.density)]
                                       : ["--distance", String(experiment.distance)];
  return ["--runs", "1", "--seed", String(seed), "--choice", String(experiment.choice),
          "--nx", String(experiment.nx), "--ny", String(experiment.ny), ...last, "--csv", csvPath];
}

// The figures of the one run in a batch's CSV, as numbers (the shortest
// text that gives the same double back, which JSON carries exactly); an
// error when the run ended in a run-time error.
export function figuresFromCsv(text, choice) {
  const [header, row] = text.split(/\r?\n/);
  if (!header || !row) return {error: "the batch gave no run"};
  const names = header.split(",");
  const values = row.split(",");
  const column = (name) => values[names.indexOf(name)];
  if (names.includes("error") && column("error")) return {error: column("error")};
  const figures = {};
  for (const name of FIGURES[choice]) {
    const value = Number(column(name));
    if (!Number.isFinite(value)) return {error: "no figure " + name + " in the batch's CSV"};
    figures[name] = value;
  }
  return {figures};
}

// Whether the statistics page on the screen is that of these figures:
// the counts its first line names. A run whose answers were typed over
// by hand shows others, and is not the class's run.
export function screenShows(rows, choice, figures) {
  const first = rows.find((row) => row.trim() !== "") || "";
  const numbers = (first.match(/\d+/g) || []).map(Number);
  const expected = choice === 1 ? [figures.positions, figures.tosses] : [figures.total_occupancy];
  return expected.every((value, i) => numbers[i] === value);
}

// How an answer to POST /api/runs ends a run's wait in the outbox:
// "sent" (stored, or stored before), "refused" (the server will never take
// it: its reason is shown), or "later" (the server could not answer or
// asks to wait: sent again).
export function outcome(status) {
  if (status === 200 || status === 201) return "sent";
  if (status === 0 || status === 429 || status >= 500 || status === 408) return "later";
  return "refused";
}

// The wait before the next try: doubling from FIRST_RETRY_MS to LAST_RETRY_MS.
export const FIRST_RETRY_MS = 1000;
export const LAST_RETRY_MS = 5000;
export const retryDelay = (tries) => Math.min(LAST_RETRY_MS, FIRST_RETRY_MS * 2 ** Math.max(0, tries - 1));

// The runs of one student, kept under `key` in `storage` (getItem and
// setItem): {id, experiment, seed, figures, state: "waiting"|"sent"|
// "refused", reason}. `post(body)` resolves to {status, body} (status 0
// when the server could not be reached); `schedule(fn, ms)` runs fn later;
// `changed(runs)` hears of every change.
export function createOutbox({storage, key, code, post, schedule, changed = () => {}}) {
  let runs = load();
  let sending = false;
  let tries = 0;
  let timer = null;

  function load() {
    try {
      const kept = JSON.parse(storage.getItem(key) || "[]");
      return Array.isArray(kept) ? kept : [];
    } catch (error) {
      return [];
    }
  }

  function save() {
    try { storage.setItem(key, JSON.stringify(runs)); } catch (error) { /* kept in memory only */ }
    changed(runs.slice());
  }

  // A finished run, kept before it is sent.
  function add(run) {
    if (runs.some((r) => r.id === run.id)) return;
    runs.push({...run, state: "waiting", reason: ""});
    save();
    return flush();
  }

  // Sends the waiting runs, oldest first, one at a time; stops at the first
  // that must wait, and tries again later.
  async function flush() {
    if (sending) return;
    sending = true;
    try {
      for (const run of runs) {
        if (run.state !== "waiting") continue;
        const answer = await post({id: run.id, code, experiment: run.experiment, seed: run.seed, figures: run.figures});
        const next = outcome(answer.status);
        if (next === "later") {
          retry();
          return;
        }
        run.state = next;
        run.reason = next === "refused" ? String((answer.body && answer.body.error) || "refused") : "";
        tries = 0;
        save();
      }
    } finally {
      sending = false;
    }
  }

  function retry() {
    if (timer !== null) return;
    ++tries;
    timer = schedule(() => {
      timer = null;
      flush();
    }, retryDelay(tries));
  }

  return {
    add,
    flush,
    runs: () => runs.slice(),
    sent: () => runs.filter((r) => r.state === "sent").length,
    waiting: () => runs.filter((r) => r.state === "waiting").length,
  };
}
