// SPDX-License-Identifier: MIT
"use strict";
// The "many runs" panel: the batch mode of the program chosen on the page
// (--runs, README "Many runs") with the parameters of the form, run in a
// Web Worker (batch_worker.js) so that the program on the screen stays
// live. It shows the program's summary and its chart (a BMP file, as the
// browser build writes no PNG), with the "scales" switch on also the tables
// and the chart across scales, in the page's language, which it follows
// from <html lang>; a bad value shows the program's own one-line error.
//
// The self-contained page (offline/NAME.html) carries the worker's script
// and the module's script inline: the worker is then made from those texts.
//
// window.spredixBatchState() tells what the panel is doing, for scripted
// visits: running, code (main's exit code), summary (its lines), error.
(() => {
  const CHART = "/chart.bmp";
  const SCALES_CHART = "/scales.bmp";
  const embedded = window.spredixEmbedded || null;

  const LABELS = {
    en: {
      open: "many runs",
      title: "Many runs",
      intro: "The program chosen above makes many runs of one choice at once, without a screen, and sums " +
             "them up; the program on the screen keeps running meanwhile.",
      runs: "runs (1 to 1000000)",
      choice: "choice",
      choice1: "1: random distribution",
      choice2: "2: homogeneous distribution",
      nx: "Nx, x-positions (10 to 200)",
      ny: "Ny, y-positions (5 to 150)",
      density: "fill density (above 0, at most 10)",
      distance: "min. distance (1 to the smaller of Nx and Ny)",
      seed: "first seed (0 to 4294967295; empty: from the clock)",
      start: "run",
      cancel: "stop",
      running: (program, seconds) => `${program} running\u2026 ${seconds} s`,
      done: (program, seconds) => `${program}: done in ${seconds} s`,
      stopped: "stopped",
      failed: "the runs did not start",
      noWorker: "Many runs need the served page (tools/web.sh serve): this browser cannot start them from this file.",
      chart: (runs, choice) => choice === "1"
        ? `Chart of ${runs} runs of choice 1: the mean share of the positions selected k times, for k from 0 ` +
          "to 20, with bars of plus and minus 1 standard deviation, and the binomial expectation marked."
        : `Chart of ${runs} runs of choice 2: a histogram of the total occupancy, each bar split into the ` +
          "occupancy by tossing (white) and by filling in (cyan).",
      scales: "scales: counts in cells and pair correlation",
      scalesChart: (runs, choice) =>
        `Chart across scales of ${runs} runs of choice ${choice}: at the left, for each cell side from 1 to 32 ` +
        "with four whole cells or more, the variance of the counts in cells over their mean; at the right, for " +
        "each distance up to 20, the pair correlation; each mean a bar with plus and minus 1 standard error, " +
        "the value at random a red line.",
    },
    nl: {
      open: "veel runs",
      title: "Veel runs",
      intro: "Het programma dat hierboven gekozen is, doet in één keer veel runs van één keuze, zonder " +
             "scherm, en vat ze samen; het programma op het scherm loopt intussen door.",
      runs: "runs (1 tot 1000000)",
      choice: "keuze",
      choice1: "1: willekeurige verdeling",
      choice2: "2: gelijkmatige verdeling",
      nx: "Nx, x-posities (10 tot 200)",
      ny: "Ny, y-posities (5 tot 150)",
      density: "vuldichtheid (boven 0, hoogstens 10)",
      distance: "min. afstand (1 tot de kleinste van Nx en Ny)",
      seed: "eerste seed (0 tot 4294967295; leeg: van de klok)",
      start: "starten",
      cancel: "stoppen",
      running: (program, seconds) => `${program} loopt\u2026 ${seconds} s`,
      done: (program, seconds) => `${program}: klaar in ${seconds} s`,
      stopped: "gestopt",
      failed: "de runs zijn niet gestart",
      noWorker: "Veel runs hebben de pagina van een server nodig (tools/web.sh serve): deze browser kan ze " +
                "niet vanuit dit bestand starten.",
      chart: (runs, choice) => choice === "1"
        ? `Grafiek van ${runs} runs van keuze 1: het gemiddelde aandeel van de posities die k maal ` +
          "geselecteerd zijn, voor k van 0 tot 20, met staafjes van plus en min 1 standaardafwijking, en de " +
          "binomiale verwachting gemarkeerd."
        : `Grafiek van ${runs} runs van keuze 2: een histogram van de totale bezetting, elke staaf verdeeld in ` +
          "de bezetting door worpen (wit) en door opvullen (cyaan).",
      scales: "schalen: tellingen in cellen en paarcorrelatie",
      scalesChart: (runs, choice) =>
        `Grafiek over schalen van ${runs} runs van keuze ${choice}: links, voor elke celzijde van 1 tot 32 met ` +
        "vier of meer hele cellen, de variantie van de tellingen in cellen gedeeld door hun gemiddelde; rechts, " +
        "voor elke afstand tot 20, de paarcorrelatie; elk gemiddelde een staaf met plus en min 1 standaardfout, " +
        "de waarde bij toeval een rode lijn.",
    },
  };

  const $ = (id) => document.getElementById(id);
  const openButton = $("batch-button");
  const panel = $("batch");
  const form = $("batch-form");
  const startButton = $("batch-start");
  const cancelButton = $("batch-cancel");
  const status = $("batch-status");
  const errorLine = $("batch-error");
  const result = $("batch-result");
  const summaryText = $("batch-summary");
  const chart = $("batch-chart");
  const scalesSwitch = $("batch-scales");
  const scalesChart = $("batch-scales-chart");
  const choices = [...document.querySelectorAll('input[name="batch-choice"]')];

  let language = "en";
  let batch = null;  // the batch running or last run
  let chartUrl = null;
  let scalesChartUrl = null;
  let workerSource = null;  // the self-contained page's worker, as a Blob URL

  const labels = () => LABELS[language];
  const choice = () => choices.find((input) => input.checked).value;

  // ---------------------------------------------------------- language

  function setLanguage(lang) {
    language = lang in LABELS ? lang : "en";
    for (const element of panel.querySelectorAll("[data-batch-label]")) {
      element.textContent = labels()[element.dataset.batchLabel];
    }
    openButton.textContent = labels().open;
    showStatus();
  }

  new MutationObserver(() => setLanguage(document.documentElement.lang))
    .observe(document.documentElement, {attributes: true, attributeFilter: ["lang"]});

  // ---------------------------------------------------------- arguments

  function showChoiceFields() {
    $("batch-density-field").hidden = choice() !== "1";
    $("batch-distance-field").hidden = choice() !== "2";
  }

  // The form's values as the program's options, as typed: the program
  // checks them. An empty field leaves its option out (the default), but
  // for the runs, which the batch mode needs.
  function batchArguments() {
    const value = (id) => $(id).value.trim();
    const args = ["--runs", value("batch-runs"), "--choice", choice()];
    const optional = [["--nx", "batch-nx"], ["--ny", "batch-ny"], ["--seed", "batch-seed"],
                      choice() === "1" ? ["--density", "batch-density"] : ["--distance", "batch-distance"]];
    for (const [option, id] of optional) {
      if (value(id) !== "") args.push(option, value(id));
    }
    const scales = scalesSwitch.checked ? ["--scales", "--plot-scales", SCALES_CHART] : [];
    return [...args, "--jobs", "1", "--plot", CHART, ...scales];
  }

  function currentProgram() {
    const state = window.spredixState ? window.spredixState() : {};
    return state.program || (embedded ? embedded.program : "spredix_en");
  }

  // ---------------------------------------------------------- the worker

  // Served, the worker loads NAME.js and NAME.wasm itself; the
  // self-contained page gives it the module's script ahead of its own and
  // the wasm with the message.
  function makeWorker() {
    if (!embedded) return {worker: new Worker("batch_worker.js"), wasm: null};
    if (workerSource === null) {
      const module = $("spredix-module").textContent;
      const shared = $("spredix-program-module").textContent;
      const own = $("spredix-batch-worker").textContent;
      workerSource = URL.createObjectURL(new Blob([shared, "\n", module, "\n", own], {type: "text/javascript"}));
    }
    return {worker: new Worker(workerSource), wasm: self.spredixEmbeddedWasm()};
  }

  function finish(current, message) {
    if (current.finished) return;
    current.finished = true;
    clearInterval(current.timer);
    current.worker.terminate();
    current.seconds = Math.round((performance.now() - current.started) / 100) / 10;
    Object.assign(current, message);
    if (batch === current) showResult();
  }

  function start() {
    cancel();
    const program = currentProgram();
    const args = batchArguments();
    const current = {
      program, args, choice: choice(), runs: $("batch-runs").value.trim(), language,
      started: performance.now(), finished: false, stopped: false,
      code: null, summary: [], errors: [], chart: null, scalesChart: null,
    };
    let made;
    try {
      made = makeWorker();
    } catch (error) {
      errorLine.textContent = labels().noWorker;
      errorLine.hidden = false;
      return;
    }
    current.worker = made.worker;
    current.worker.onmessage = (event) => finish(current, event.data);
    current.worker.onerror = (event) => {
      event.preventDefault();
      finish(current, {code: -1, errors: [event.message || labels().failed]});
    };
    current.timer = setInterval(showStatus, 1000);
    batch = current;
    current.worker.postMessage({program, args, wasm: made.wasm}, made.wasm ? [made.wasm.buffer] : []);
    showStatus();
    if (document.activeElement === startButton || document.activeElement === document.body) cancelButton.focus();
  }

  function cancel() {
    if (batch === null || batch.finished) return;
    const current = batch;
    finish(current, {code: null, stopped: true});
  }

  // ---------------------------------------------------------- showing

  function showStatus() {
    const running = batch !== null && !batch.finished;
    startButton.hidden = running;
    cancelButton.hidden = !running;
    for (const input of form.querySelectorAll("input")) input.disabled = running;
    const l = labels();
    if (batch === null) {
      status.textContent = "";
    } else if (running) {
      status.textContent = l.running(batch.program, Math.floor((performance.now() - batch.started) / 1000));
    } else if (batch.stopped) {
      status.textContent = l.stopped;
    } else if (batch.code === 0) {
      status.textContent = l.done(batch.program, batch.seconds);
    } else {
      status.textContent = "";
    }
  }

  function showResult() {
    const current = batch;
    showStatus();
    if (document.activeElement === cancelButton || document.activeElement === document.body) startButton.focus();
    const failed = !current.stopped && current.code !== 0;
    errorLine.hidden = !failed;
    errorLine.textContent = failed ? (current.errors.join("\n") || labels().failed) : "";
    result.hidden = current.code !== 0;
    if (current.code !== 0) return;
    const l = LABELS[current.language];
    result.lang = current.language;
    summaryText.textContent = current.summary.join("\n");
    if (chartUrl) URL.revokeObjectURL(chartUrl);
    chartUrl = current.chart ? URL.createObjectURL(new Blob([current.chart], {type: "image/bmp"})) : null;
    chart.hidden = chartUrl === null;
    if (chartUrl) chart.src = chartUrl;
    chart.alt = l.chart(current.runs, current.choice);
    if (scalesChartUrl) URL.revokeObjectURL(scalesChartUrl);
    scalesChartUrl = current.scalesChart
      ? URL.createObjectURL(new Blob([current.scalesChart], {type: "image/bmp"})) : null;
    scalesChart.hidden = scalesChartUrl === null;
    if (scalesChartUrl) scalesChart.src = scalesChartUrl;
    scalesChart.alt = l.scalesChart(current.runs, current.choice);
  }

  window.spredixBatchState = () => ({
    running: batch !== null && !batch.finished,
    code: batch ? batch.code : null,
    stopped: batch ? batch.stopped : false,
    summary: batch ? batch.summary : [],
    error: errorLine.hidden ? "" : errorLine.textContent,
  });

  // ---------------------------------------------------------- controls

  openButton.addEventListener("click", () => {
    panel.hidden = !panel.hidden;
    openButton.setAttribute("aria-expanded", String(!panel.hidden));
    if (!panel.hidden) panel.scrollIntoView({block: "nearest"});
  });
  for (const input of choices) input.addEventListener("change", showChoiceFields);
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    start();
  });
  cancelButton.addEventListener("click", () => cancel());

  showChoiceFields();
  setLanguage(document.documentElement.lang);
})();
