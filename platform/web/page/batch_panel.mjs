// SPDX-License-Identifier: MIT
// The "many runs" panel: the batch mode of the program chosen on the page
// (--runs, README "Many runs") with the parameters of the form, run in Web
// Workers (batch_worker.js) so that the program on the screen stays live.
// The runs are spread over up to navigator.hardwareConcurrency workers:
// each takes the next block of consecutive seeds as it becomes free, and
// hands back the block's running sums and CSV rows (batch_plan.mjs); the
// blocks' sums, merged in seed order by the program itself (--from-sums),
// give the summary and the charts, the same for any number of workers.
// While the runs go on the panel shows the runs done of the runs asked and
// the time left, and greys the result of the batch before; "stop" ends the
// runs and shows the summary of those done from the first seed on, as
// Ctrl+C does natively. It shows the program's summary and its chart (a BMP
// file, as the browser build writes no PNG, drawn on a canvas), with the
// "scales" switch on also the tables and the chart across scales, in the
// page's language, which it follows from <html lang>, and offers the chart
// as a PNG file and, when asked for, the CSV file of every run, which the
// workers send in parts so that no single string or buffer holds it. A bad
// value shows the program's own one-line error.
//
// The self-contained page (offline/NAME.html) carries the worker's script
// and the module's script inline: the workers are then made from those texts.
//
// createPanel({currentProgram}) wires the panel; currentProgram() names the
// program on the page. window.spredixBatchState() tells what the panel is
// doing, for scripted visits: running, code (main's exit code), stopped,
// summary (its lines), error, progress ([done, runs]), summed (the runs
// of the blocks done from the first seed on, which a stop keeps at least),
// csvBytes, seconds, workers.
import {BATCH_LABELS, batchLabelsFor} from "./batch_texts.mjs";
import {donePrefix, experimentArguments, fileName, nextBlock, SEEDS, timeLeft} from "./batch_plan.mjs";
import {PANEL_OPENED} from "./page.mjs";

const CHART = "/chart.bmp";
const SCALES_CHART = "/scales.bmp";
const CSV = "/csv/runs.csv";  // in the worker's folder whose writes come out in parts
const SUMS = "/block.sums";  // a block's running sums (--sums)
const ALL_SUMS = "/blocks.sums";  // the blocks' sums in seed order (--from-sums)
const STOP_GRACE_MS = 5000;  // workers that do not end after "stop" are ended
const BREAK_CODE = 4;  // the exit code of a batch stopped with runs undone
const QUEUED = 2;  // runs of main posted to a worker: the one under way and the next
const SMALLEST_TABLE_PX = 9;  // the summary's type, at its smallest

export function createPanel({currentProgram}) {
  const embedded = window.spredixEmbedded || null;
  const $ = (id) => document.getElementById(id);
  const openButton = $("batch-button");
  const panel = $("batch");
  const form = $("batch-form");
  const startButton = $("batch-start");
  const cancelButton = $("batch-cancel");
  const status = $("batch-status");
  const progressBar = $("batch-progress");
  const progressText = $("batch-progress-text");
  const errorLine = $("batch-error");
  const result = $("batch-result");
  const earlierNote = $("batch-earlier");
  const summaryText = $("batch-summary");
  const chart = $("batch-chart");
  const csvLink = $("batch-download-csv");
  const pngLink = $("batch-download-png");
  const csvBox = $("batch-csv");
  const scalesSwitch = $("batch-scales");
  const scalesChart = $("batch-scales-chart");
  const scalesPngLink = $("batch-download-scales-png");
  const choices = [...document.querySelectorAll('input[name="batch-choice"]')];

  let language = "en";
  let batch = null;  // the batch running or last run
  let shown = null;  // the batch whose result is shown
  let scalesChartUrl = null;
  let workerSource = null;  // the self-contained page's worker, as a Blob URL
  let batchesStarted = 0;

  const labels = () => batchLabelsFor(language);
  const choice = () => choices.find((input) => input.checked).value;
  // A batch that gave a summary: all its runs, or those done before "stop".
  const summed = (current) => current.code === 0 || (current.stopped && current.code === BREAK_CODE);

  // ---------------------------------------------------------- language

  function setLanguage(lang) {
    language = lang in BATCH_LABELS ? lang : "en";
    for (const element of panel.querySelectorAll("[data-batch-label]")) {
      element.textContent = labels()[element.dataset.batchLabel];
    }
    openButton.textContent = labels().open;
    progressBar.setAttribute("aria-label", labels().progressName);
    showStatus();
  }

  new MutationObserver(() => setLanguage(document.documentElement.lang))
    .observe(document.documentElement, {attributes: true, attributeFilter: ["lang"]});

  // ---------------------------------------------------------- arguments

  function showChoiceFields() {
    $("batch-density-field").hidden = choice() !== "1";
    $("batch-distance-field").hidden = choice() !== "2";
  }

  // The form's values as typed; an empty field the program's default,
  // which the form shows at first.
  function formValues() {
    const value = (id) => $(id).value.trim();
    const given = (id) => value(id) || $(id).defaultValue;
    return {
      typed: {choice: choice(), nx: value("batch-nx"), ny: value("batch-ny"), density: value("batch-density"),
              distance: value("batch-distance"), scales: scalesSwitch.checked},
      field: {nx: given("batch-nx"), ny: given("batch-ny"), density: given("batch-density"),
              distance: given("batch-distance"), scales: scalesSwitch.checked},
    };
  }

  // As the page picks a seed for the program.
  function pickSeed() {
    if (window.crypto && crypto.getRandomValues) return crypto.getRandomValues(new Uint32Array(1))[0];
    return Math.floor(Math.random() * SEEDS);
  }

  // ---------------------------------------------------------- the workers

  // A worker that loads the program's module at once. Served, it loads
  // the files of the program's build for this browser itself (its SIMD
  // build where the browser has wasm SIMD); the self-contained page gives
  // it the module's script ahead of its own, and the wasm.
  function makeSlot(program) {
    let worker, wasm = null, build = program;
    if (!embedded) {
      worker = new Worker("batch_worker.js");
      build = self.spredixBatchBuild(program);
    } else {
      if (workerSource === null) {
        const module = $("spredix-module").textContent;
        const shared = $("spredix-program-module").textContent;
        const own = $("spredix-batch-worker").textContent;
        workerSource = URL.createObjectURL(new Blob([shared, "\n", module, "\n", own], {type: "text/javascript"}));
      }
      worker = new Worker(workerSource);
      wasm = self.spredixEmbeddedWasm();
    }
    // tasks: the runs of main posted and not yet ended, the first under
    // way; done and csv: its runs done and CSV parts so far.
    const slot = {worker, owner: null, tasks: [], done: 0, csv: [], broken: false};
    worker.onmessage = (event) => {
      if (slot.owner) receive(slot.owner, slot, event.data);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      if (slot.owner) finish(slot.owner, {code: -1, errors: [event.message || labels().failed]});
      else dropSlot(slot);
    };
    worker.postMessage({load: program, build, wasm}, wasm ? [wasm.buffer] : []);
    return slot;
  }

  // Workers with the module loaded, ready while the panel is open, so that
  // a batch starts at once: up to one per core, for the program the page
  // runs. A batch takes them and gives back those that ended cleanly.
  let pool = {program: null, slots: []};

  function dropSlot(slot) {
    slot.worker.terminate();
    pool.slots = pool.slots.filter((other) => other !== slot);
  }

  function fillPool(program) {
    if (pool.program !== program) {
      for (const slot of pool.slots.filter((slot) => slot.owner === null)) dropSlot(slot);
      pool = {program, slots: pool.slots};  // a batch still running ends its own
    }
    const cores = navigator.hardwareConcurrency || 1;
    while (pool.slots.length < cores) pool.slots.push(makeSlot(program));
  }

  function emptyPool() {
    for (const slot of pool.slots.filter((slot) => slot.owner === null)) dropSlot(slot);
  }

  // A run of main for a worker, after those it has: the check of the
  // form's values, a block of runs or the summary of the blocks.
  function post(current, slot, task, message) {
    slot.tasks.push(task);
    slot.worker.postMessage({batch: current.id, ...message});
  }

  // The form's values checked by the program itself: as the summary of no
  // block, which covers none of the runs asked for, so ends with the Break
  // code, or with the program's error.
  function postCheck(current, slot) {
    post(current, slot, {kind: "check"}, {
      args: ["--runs", current.runs, "--seed", current.seed, ...current.experiment, "--from-sums", ALL_SUMS],
      write: {[ALL_SUMS]: ""},
    });
  }

  function postBlock(current, slot, index) {
    const {first, count} = current.blocks[index];
    if (current.firstSent === null) current.firstSent = performance.now();
    post(current, slot, {kind: "block", index}, {
      args: ["--runs", String(count), "--seed", String((current.firstSeed + first) % SEEDS), ...current.experiment,
             ...current.csvArguments, "--jobs", "1", "--sums", SUMS],
      read: [SUMS],
    });
  }

  function postSummary(current, slot) {
    const prefix = donePrefix(current.results, current.blocks);
    current.results = null;
    current.blockCsv = prefix.csv;
    current.runsSummed = prefix.runs;
    const wallMs = current.firstSent === null ? 0 : Math.round(current.lastEnded - current.firstSent);
    const scales = scalesSwitch.checked ? ["--plot-scales", SCALES_CHART] : [];
    post(current, slot, {kind: "summary"}, {
      args: ["--runs", current.runs, "--seed", current.seed, ...current.experiment, ...current.csvArguments,
             "--jobs", String(current.slots.length), "--from-sums", ALL_SUMS, "--wall-ms", String(wallMs),
             "--plot", CHART, ...scales],
      write: {[ALL_SUMS]: prefix.sums.join("")},
      read: [CHART, SCALES_CHART],
    });
  }

  // Keeps QUEUED runs of main posted to each worker, so that none waits
  // for the page between two blocks; once no block is left (or after
  // "stop") and every worker has ended its last, sums the blocks up.
  function dispatch(current) {
    if (current.finished || current.summarising) return;
    for (const slot of current.slots) {
      while (slot.tasks.length < QUEUED && !current.stopped) {
        const index = nextBlock(current);
        if (index === null) break;
        postBlock(current, slot, index);
      }
    }
    const idle = current.slots.every((slot) => slot.tasks.length === 0);
    if (current.checked && idle && (current.stopped || current.handedOut === current.asked)) {
      current.summarising = true;
      postSummary(current, current.slots[0]);
    }
  }

  function showProgress(current) {
    if (current.asked === 0) return;
    const done = current.slots.reduce((sum, slot) => sum + slot.done, current.runsEnded);
    current.progress = [done, current.asked];
  }

  // The end of a worker's run of main.
  function ended(current, slot, data) {
    const task = slot.tasks.shift();
    if (task.kind === "summary") {
      current.csvParts = current.csvParts && [...slot.csv, ...current.blockCsv];
      finish(current, {code: data.code, summary: data.summary, errors: data.errors, chart: data.files[CHART],
                       scalesChart: data.files[SCALES_CHART], progress: [current.runsSummed, current.asked]});
      return;
    }
    const cutShort = task.kind === "block" && current.stopped && data.code === BREAK_CODE;
    const expected = task.kind === "check" ? BREAK_CODE : 0;
    if (data.code !== expected && !cutShort) {
      finish(current, {code: data.code, summary: data.summary, errors: data.errors});
      return;
    }
    if (task.kind === "check") {
      current.checked = true;
    } else {
      const runs = cutShort ? data.progress[0] : current.blocks[task.index].count;
      current.results[task.index] = {runs, sums: new TextDecoder().decode(data.files[SUMS]), csv: slot.csv};
      current.runsEnded += runs;
      current.lastEnded = performance.now();
      current.pace = runs / Math.max(1, data.ms);
    }
    slot.done = 0;
    slot.csv = [];
    showProgress(current);
    dispatch(current);
  }

  function receive(current, slot, data) {
    if ("code" in data) {
      slot.broken = data.code === -1;  // no module, or main threw: not for another batch
      ended(current, slot, data);
    } else if (data.csv) {
      // Each part a Blob of its own: the browser may keep them out of the
      // page's memory.
      slot.csv.push(new Blob([data.csv]));
      current.csvBytes += data.csv.byteLength;
    } else {
      slot.done = data.progress[0];
      showProgress(current);
    }
  }

  function finish(current, message) {
    if (current.finished) return;
    current.finished = true;
    clearInterval(current.timer);
    clearTimeout(current.grace);
    // A worker still running main (after an error, or one that did not
    // stop) is ended; the others go back to the pool.
    for (const slot of current.slots) {
      if (slot.tasks.length > 0 || slot.broken || pool.program !== current.program) dropSlot(slot);
      slot.owner = null;
    }
    if (panel.hidden) emptyPool();
    current.seconds = Math.round((performance.now() - current.started) / 100) / 10;
    Object.assign(current, message);
    current.csv = summed(current) && current.csvParts ? new Blob(current.csvParts, {type: "text/csv"}) : null;
    current.csvBytes = current.csv ? current.csv.size : 0;
    current.csvParts = null;
    current.blockCsv = null;
    if (batch === current) showResult();
  }

  function start() {
    if (batch !== null && !batch.finished) return;
    const runs = $("batch-runs").value.trim();
    const typedSeed = $("batch-seed").value.trim();
    const form = formValues();
    const current = {
      id: ++batchesStarted, program: currentProgram(), choice: choice(), runs, workers: 1,
      seed: typedSeed === "" ? String(pickSeed()) : typedSeed,
      experiment: experimentArguments(form.typed), ...form.field, csvArguments: csvBox.checked ? ["--csv", CSV] : [],
      language, started: performance.now(), finished: false, stopped: false, progress: null,
      code: null, summary: [], errors: [], chart: null, scalesChart: null,
      csvParts: csvBox.checked ? [] : null, csvBytes: 0, csv: null,
      slots: [], asked: 0, firstSeed: 0, blocks: [], handedOut: 0, pace: null, results: [], runsEnded: 0,
      runsSummed: 0, checked: false, summarising: false, firstSent: null, lastEnded: null, blockCsv: null,
    };
    // Blocks only for values the program takes: it names any other in the check.
    const plain = (text) => /^[0-9]+$/.test(text);
    if (plain(runs) && plain(current.seed)) {
      current.asked = Number(runs);
      current.firstSeed = Number(current.seed);
    }
    try {
      fillPool(current.program);
    } catch (error) {
      emptyPool();
      errorLine.textContent = labels().noWorker;
      errorLine.hidden = false;
      return;
    }
    const workers = Math.max(1, Math.min(pool.slots.length, current.asked));
    current.slots = pool.slots.slice(0, workers);
    current.workers = workers;
    for (const slot of current.slots) slot.owner = current;
    current.timer = setInterval(showStatus, 250);
    batch = current;
    errorLine.hidden = true;
    postCheck(current, current.slots[0]);
    dispatch(current);
    showStatus();
    if (document.activeElement === startButton || document.activeElement === document.body) cancelButton.focus();
  }

  // Every worker ends its block after the run under way, and the blocks
  // done are summed up; workers that do not end are ended without a summary.
  function cancel() {
    if (batch === null || batch.finished || batch.stopped) return;
    const current = batch;
    current.stopped = true;
    for (const slot of current.slots) slot.worker.postMessage({stop: current.id});
    current.grace = setTimeout(() => finish(current, {code: null}), STOP_GRACE_MS);
    dispatch(current);
    showStatus();
  }

  // ---------------------------------------------------------- showing

  function showStatus() {
    const running = batch !== null && !batch.finished;
    startButton.hidden = running;
    cancelButton.hidden = !running;
    cancelButton.disabled = running && batch.stopped;
    for (const input of form.querySelectorAll("input")) input.disabled = running;
    progressBar.hidden = !running;
    progressText.hidden = !running;
    result.classList.toggle("earlier", running && shown !== null);
    earlierNote.hidden = !(running && shown !== null);
    result.setAttribute("aria-busy", String(running));
    const l = labels();
    if (running) {
      const [done, runs] = batch.progress || [0, null];
      if (runs === null) {
        progressBar.removeAttribute("value");
      } else {
        progressBar.max = runs;
        progressBar.value = done;
      }
      progressText.textContent = runs === null ? "" : l.progress(done, runs, timeLeft(batch.progress, performance.now() - batch.started));
    }
    // The status line is read out when it changes: not the counts.
    let text = "";
    if (batch === null) {
      text = "";
    } else if (running) {
      text = l.running(batch.program);
    } else if (batch.stopped && summed(batch)) {
      text = l.stopped(batch.runsDone, batch.runsAsked);
    } else if (batch.stopped) {
      text = l.stoppedEarly;
    } else if (batch.code === 0) {
      text = l.done(batch.program, batch.seconds);
    }
    if (status.textContent !== text) status.textContent = text;
  }

  function drawChart(current) {
    const context = chart.getContext("2d");
    context.clearRect(0, 0, chart.width, chart.height);
    if (pngLink.href) URL.revokeObjectURL(pngLink.href);
    pngLink.removeAttribute("href");
    pngLink.hidden = true;
    if (!current.chart) return;
    createImageBitmap(new Blob([current.chart], {type: "image/bmp"})).then((image) => {
      if (shown !== current) return;
      context.drawImage(image, 0, 0);
      chart.toBlob((png) => {
        if (shown !== current || !png) return;
        pngLink.href = URL.createObjectURL(png);
        pngLink.download = fileName(current, "png");
        pngLink.hidden = false;
        chart.dataset.drawn = "true";
      }, "image/png");
    });
  }

  // The chart across scales as a PNG file, as the chart.
  function offerScalesPng(current) {
    if (scalesPngLink.href) URL.revokeObjectURL(scalesPngLink.href);
    scalesPngLink.removeAttribute("href");
    scalesPngLink.hidden = true;
    if (!current.scalesChart) return;
    createImageBitmap(new Blob([current.scalesChart], {type: "image/bmp"})).then((image) => {
      if (shown !== current) return;
      const canvas = document.createElement("canvas");
      canvas.width = image.width;
      canvas.height = image.height;
      canvas.getContext("2d").drawImage(image, 0, 0);
      canvas.toBlob((png) => {
        if (shown !== current || !png) return;
        scalesPngLink.href = URL.createObjectURL(png);
        scalesPngLink.download = fileName(current, "png", true);
        scalesPngLink.hidden = false;
      }, "image/png");
    });
  }

  // The summary's tables whole in the panel's width: in a smaller type down
  // to SMALLEST_TABLE_PX, below which the box scrolls.
  function fitSummary() {
    summaryText.style.fontSize = "";
    const wide = summaryText.scrollWidth;
    const room = summaryText.clientWidth;
    if (wide <= room || room === 0) return;
    const size = parseFloat(getComputedStyle(summaryText).fontSize);
    summaryText.style.fontSize = Math.max(SMALLEST_TABLE_PX, Math.floor(size * room / wide * 10) / 10) + "px";
  }
  new ResizeObserver(() => fitSummary()).observe(panel);

  function showResult() {
    const current = batch;
    const failed = !current.stopped && !summed(current);
    errorLine.hidden = !failed;
    errorLine.textContent = failed ? (current.errors.join("\n") || labels().failed) : "";
    if (summed(current)) {
      // The runs done, as the summary counts them, for the status line.
      [current.runsDone, current.runsAsked] = current.progress || [0, 0];
      shown = current;
      const l = batchLabelsFor(current.language);
      result.lang = current.language;
      summaryText.textContent = current.summary.join("\n");
      result.hidden = false;
      fitSummary();
      chart.dataset.drawn = "false";
      chart.setAttribute("aria-label", l.chart(current.runs, current.choice));
      drawChart(current);
      if (scalesChartUrl) URL.revokeObjectURL(scalesChartUrl);
      scalesChartUrl = current.scalesChart
        ? URL.createObjectURL(new Blob([current.scalesChart], {type: "image/bmp"})) : null;
      scalesChart.hidden = scalesChartUrl === null;
      if (scalesChartUrl) scalesChart.src = scalesChartUrl;
      offerScalesPng(current);
      scalesChart.alt = l.scalesChart(current.runs, current.choice);
      if (csvLink.href) URL.revokeObjectURL(csvLink.href);
      csvLink.hidden = current.csv === null;
      if (current.csv) {
        csvLink.href = URL.createObjectURL(current.csv);
        csvLink.download = fileName(current, "csv");
      } else {
        csvLink.removeAttribute("href");
      }
    } else if (!current.stopped) {
      shown = null;
    }
    result.hidden = shown === null;
    showStatus();
    if (document.activeElement === cancelButton || document.activeElement === document.body) startButton.focus();
  }

  window.spredixBatchState = () => ({
    running: batch !== null && !batch.finished,
    code: batch ? batch.code : null,
    stopped: batch ? batch.stopped : false,
    summary: batch ? batch.summary : [],
    error: errorLine.hidden ? "" : errorLine.textContent,
    progress: batch ? batch.progress : null,
    summed: !batch ? 0 : batch.results ? donePrefix(batch.results, batch.blocks).runs : batch.runsSummed,
    csvBytes: batch ? batch.csvBytes : 0,
    seconds: batch ? batch.seconds : null,
    workers: batch ? batch.slots.length : 0,
  });

  // ---------------------------------------------------------- controls

  function showPanel(shown) {
    if (panel.hidden === !shown) return;
    panel.hidden = !shown;
    openButton.setAttribute("aria-expanded", String(shown));
    if (shown) document.dispatchEvent(new CustomEvent(PANEL_OPENED, {detail: panel}));
    try {
      if (panel.hidden) emptyPool(); else fillPool(currentProgram());
    } catch (error) {
      emptyPool();  // no workers from here: "run" says so
    }
    if (shown) fitSummary();
  }
  openButton.addEventListener("click", () => showPanel(panel.hidden));
  $("batch-close").addEventListener("click", () => showPanel(false));
  document.addEventListener(PANEL_OPENED, (event) => { if (event.detail !== panel) showPanel(false); });
  for (const input of choices) input.addEventListener("change", showChoiceFields);
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    start();
  });
  cancelButton.addEventListener("click", () => cancel());

  showChoiceFields();
  setLanguage(document.documentElement.lang);
}
