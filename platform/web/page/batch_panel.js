// SPDX-License-Identifier: MIT
"use strict";
// The "many runs" panel: the batch mode of the program chosen on the page
// (--runs, README "Many runs") with the parameters of the form, run in a
// Web Worker (batch_worker.js) so that the program on the screen stays
// live. While the runs go on it shows the runs done of the runs asked and
// the time left, and greys the result of the batch before; "stop" ends the
// runs and shows the summary of those done, as Ctrl+C does natively. It
// shows the program's summary and its chart (a BMP file, as the browser
// build writes no PNG, drawn on a canvas), with the "scales" switch on also
// the tables and the chart across scales, in the page's language, which it
// follows from <html lang>, and offers the chart as a PNG file and, when
// asked for, the CSV file of every run, which the worker sends in parts so
// that no single string or buffer holds it. A bad value shows the
// program's own one-line error.
//
// The self-contained page (offline/NAME.html) carries the worker's script
// and the module's script inline: the worker is then made from those texts.
//
// window.spredixBatchState() tells what the panel is doing, for scripted
// visits: running, code (main's exit code), stopped, summary (its lines),
// error, progress ([done, runs]), csvBytes, seconds.
(() => {
  const CHART = "/chart.bmp";
  const SCALES_CHART = "/scales.bmp";
  const CSV = "/csv/runs.csv";  // in the worker's folder whose writes come out in parts
  const STOP_GRACE_MS = 5000;  // a worker that does not end after "stop" is ended
  const BREAK_CODE = 4;  // the exit code of a batch stopped with runs undone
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
      csv: "also a CSV file with a row for every run",
      start: "run",
      cancel: "stop",
      running: (program) => `${program} running\u2026`,
      progress: (done, runs, left) => `${done} of ${runs} runs` + (left === null ? "" : `, ${left} left`),
      progressName: "runs done",
      done: (program, seconds) => `${program}: done in ${seconds} s`,
      stopped: (done, runs) => `stopped: the summary covers ${done} of the ${runs} runs`,
      stoppedEarly: "stopped",
      earlier: "The result of the batch before, until this one is done:",
      downloadCsv: "CSV file",
      downloadPng: "chart (PNG)",
      downloads: "Save:",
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
      csv: "ook een CSV-bestand met een regel voor elke run",
      start: "starten",
      cancel: "stoppen",
      running: (program) => `${program} loopt\u2026`,
      progress: (done, runs, left) => `${done} van ${runs} runs` + (left === null ? "" : `, nog ${left}`),
      progressName: "runs klaar",
      done: (program, seconds) => `${program}: klaar in ${seconds} s`,
      stopped: (done, runs) => `gestopt: de samenvatting geldt voor ${done} van de ${runs} runs`,
      stoppedEarly: "gestopt",
      earlier: "Het resultaat van de vorige reeks, tot deze klaar is:",
      downloadCsv: "CSV-bestand",
      downloadPng: "grafiek (PNG)",
      downloads: "Opslaan:",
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
  const choices = [...document.querySelectorAll('input[name="batch-choice"]')];

  let language = "en";
  let batch = null;  // the batch running or last run
  let shown = null;  // the batch whose result is shown
  let scalesChartUrl = null;
  let workerSource = null;  // the self-contained page's worker, as a Blob URL

  const labels = () => LABELS[language];
  const choice = () => choices.find((input) => input.checked).value;
  // A batch that gave a summary: all its runs, or those done before "stop".
  const summed = (current) => current.code === 0 || (current.stopped && current.code === BREAK_CODE);

  // ---------------------------------------------------------- language

  function setLanguage(lang) {
    language = lang in LABELS ? lang : "en";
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
    if (csvBox.checked) args.push("--csv", CSV);
    const scales = scalesSwitch.checked ? ["--scales", "--plot-scales", SCALES_CHART] : [];
    return [...args, "--jobs", "1", "--plot", CHART, ...scales];
  }

  function currentProgram() {
    const state = window.spredixState ? window.spredixState() : {};
    return state.program || (embedded ? embedded.program : "spredix_en");
  }

  // The files' names say what they hold: program, choice, runs, first seed.
  function fileName(current, extension) {
    const seed = current.seed === "" ? "" : "-seed" + current.seed;
    return `${current.program}-choice${current.choice}-${current.runs}runs${seed}.${extension}`;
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
    clearTimeout(current.grace);
    current.worker.terminate();
    current.seconds = Math.round((performance.now() - current.started) / 100) / 10;
    Object.assign(current, message);
    if (summed(current) && current.csvParts) current.csv = new Blob(current.csvParts, {type: "text/csv"});
    current.csvParts = null;
    if (batch === current) showResult();
  }

  function receive(current, data) {
    if ("code" in data) {
      finish(current, data);
    } else if (data.csv) {
      // Each part a Blob of its own: the browser may keep them out of the
      // page's memory.
      current.csvParts.push(new Blob([data.csv]));
      current.csvBytes += data.csv.byteLength;
    } else {
      current.progress = data.progress;
    }
  }

  function start() {
    if (batch !== null && !batch.finished) return;
    const program = currentProgram();
    const args = batchArguments();
    const current = {
      program, args, choice: choice(), runs: $("batch-runs").value.trim(), seed: $("batch-seed").value.trim(),
      language, started: performance.now(), finished: false, stopped: false, progress: null,
      code: null, summary: [], errors: [], chart: null, scalesChart: null,
      csvParts: csvBox.checked ? [] : null, csvBytes: 0, csv: null,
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
    current.worker.onmessage = (event) => receive(current, event.data);
    current.worker.onerror = (event) => {
      event.preventDefault();
      finish(current, {code: -1, errors: [event.message || labels().failed]});
    };
    current.timer = setInterval(showStatus, 250);
    batch = current;
    errorLine.hidden = true;
    current.worker.postMessage({program, args, wasm: made.wasm}, made.wasm ? [made.wasm.buffer] : []);
    showStatus();
    if (document.activeElement === startButton || document.activeElement === document.body) cancelButton.focus();
  }

  // The worker ends the runs after the one under way and sends the
  // summary of those done; one that does not is ended without it.
  function cancel() {
    if (batch === null || batch.finished || batch.stopped) return;
    const current = batch;
    current.stopped = true;
    current.worker.postMessage({stop: true});
    current.grace = setTimeout(() => finish(current, {code: null}), STOP_GRACE_MS);
    showStatus();
  }

  // ---------------------------------------------------------- showing

  // "1 min 5 s", "12 s"; null until a few runs tell the pace.
  function timeLeft(current) {
    if (!current.progress || current.progress[0] === 0) return null;
    const [done, runs] = current.progress;
    const seconds = Math.ceil((performance.now() - current.started) / 1000 * (runs - done) / done);
    return seconds >= 60 ? `${Math.floor(seconds / 60)} min ${seconds % 60} s` : `${seconds} s`;
  }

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
      progressText.textContent = runs === null ? "" : l.progress(done, runs, timeLeft(batch));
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

  function showResult() {
    const current = batch;
    const failed = !current.stopped && !summed(current);
    errorLine.hidden = !failed;
    errorLine.textContent = failed ? (current.errors.join("\n") || labels().failed) : "";
    if (summed(current)) {
      // The runs done, as the summary counts them, for the status line.
      [current.runsDone, current.runsAsked] = current.progress || [0, 0];
      shown = current;
      const l = LABELS[current.language];
      result.lang = current.language;
      summaryText.textContent = current.summary.join("\n");
      chart.dataset.drawn = "false";
      chart.setAttribute("aria-label", l.chart(current.runs, current.choice));
      drawChart(current);
      if (scalesChartUrl) URL.revokeObjectURL(scalesChartUrl);
      scalesChartUrl = current.scalesChart
        ? URL.createObjectURL(new Blob([current.scalesChart], {type: "image/bmp"})) : null;
      scalesChart.hidden = scalesChartUrl === null;
      if (scalesChartUrl) scalesChart.src = scalesChartUrl;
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
    csvBytes: batch ? batch.csvBytes : 0,
    seconds: batch ? batch.seconds : null,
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
