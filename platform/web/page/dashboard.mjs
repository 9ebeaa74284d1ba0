// SPDX-License-Identifier: MIT
// The teacher's dashboard (teacher.html, served at /teacher by the class
// server to the holder of the teacher's cookie): the class code and the
// students' address large, with its QR code; the students joined; for each
// experiment the class's summary and chart from the server, beside the
// chart of the same experiment over REFERENCE_RUNS runs of the batch (run
// here in a worker, batch_worker.js); the runs as a table with each
// experiment's CSV; and the controls: open or close the class to runs,
// hide the nicknames, add or remove an experiment, remove a run and undo
// it, end the class. Ending and removing a run take a second press of
// their own (second_press.mjs). The server's live events (SSE) redraw
// what changed; a polite live region sums the new runs up at most every
// ANNOUNCE_MS ("3 new runs, 28 in all").
//
// window.spredixDashboard() tells what is shown, for scripted visits.
import {request} from "./class_student.mjs";
import {createSecondPress} from "./second_press.mjs";

const REFERENCE_RUNS = 10000;
const REFERENCE_SEED = 1;
const REFERENCE_CHART = "/reference.bmp";
const ANNOUNCE_MS = 4000;
const LANGUAGE_KEY = "spredix.dashboard.language";

const LABELS = {
  en: {
    title: "SPREDIX: the class",
    codeLabel: "class code",
    addressLabel: "students' address",
    noAddress: "(this machine has no network address for the students)",
    controls: "Class controls",
    open: "open to runs: close",
    closed: "closed to runs: open",
    hideNicknames: "hide nicknames",
    end: "end the class",
    confirmEnd: "press again to end the class",
    ended: "The class has ended: its students and runs are deleted.",
    newClass: "A new class",
    className: "name of the class",
    make: "make the class",
    students: "students",
    experiments: "Experiments",
    addExperiment: "add an experiment",
    program: "program",
    choice: "choice",
    density: "density",
    distance: "min. distance",
    add: "add",
    runs: "runs",
    nickname: "nickname",
    experiment: "experiment",
    figures: "figures",
    remove: "remove",
    confirmRemove: "press again to remove",
    undo: "undo",
    removeExperiment: "remove this experiment",
    removedExperiment: "removed: takes no more runs",
    csv: (n) => `CSV of experiment ${n}`,
    heading: (n, e) => `${n}. ${e.program}, choice ${e.choice}: ${e.nx} x ${e.ny}, ` +
                       (e.choice === 1 ? `density ${e.density}` : `min. distance ${e.distance}`),
    runCount: (runs) => `${runs} runs`,
    classChart: (runs) => `The class: ${runs} runs`,
    referenceChart: `The batch: ${REFERENCE_RUNS} runs`,
    referenceWaiting: `the batch of ${REFERENCE_RUNS} runs is running\u2026`,
    noRuns: "no runs yet",
    newRuns: (n, all) => `${n} new ${n === 1 ? "run" : "runs"}, ${all} in all`,
    joinedNow: (name) => `${name} joined`,
    teacherOnly: "Open the teacher's link that the server printed.",
  },
  nl: {
    title: "SPREDIX: de klas",
    codeLabel: "klascode",
    addressLabel: "adres voor de leerlingen",
    noAddress: "(deze machine heeft geen netwerkadres voor de leerlingen)",
    controls: "Bediening van de klas",
    open: "open voor runs: sluiten",
    closed: "gesloten voor runs: openen",
    hideNicknames: "bijnamen verbergen",
    end: "de klas beëindigen",
    confirmEnd: "nog eens drukken om de klas te beëindigen",
    ended: "De klas is beëindigd: haar leerlingen en runs zijn gewist.",
    newClass: "Een nieuwe klas",
    className: "naam van de klas",
    make: "de klas maken",
    students: "leerlingen",
    experiments: "Experimenten",
    addExperiment: "een experiment toevoegen",
    program: "programma",
    choice: "keuze",
    density: "dichtheid",
    distance: "min. afstand",
    add: "toevoegen",
    runs: "runs",
    nickname: "bijnaam",
    experiment: "experiment",
    figures: "cijfers",
    remove: "weghalen",
    confirmRemove: "nog eens drukken om weg te halen",
    undo: "ongedaan maken",
    removeExperiment: "dit experiment weghalen",
    removedExperiment: "weggehaald: neemt geen runs meer",
    csv: (n) => `CSV van experiment ${n}`,
    heading: (n, e) => `${n}. ${e.program}, keuze ${e.choice}: ${e.nx} x ${e.ny}, ` +
                       (e.choice === 1 ? `dichtheid ${e.density}` : `min. afstand ${e.distance}`),
    runCount: (runs) => `${runs} runs`,
    classChart: (runs) => `De klas: ${runs} runs`,
    referenceChart: `De reeks: ${REFERENCE_RUNS} runs`,
    referenceWaiting: `de reeks van ${REFERENCE_RUNS} runs loopt\u2026`,
    noRuns: "nog geen runs",
    newRuns: (n, all) => `${n} ${n === 1 ? "nieuwe run" : "nieuwe runs"}, ${all} in totaal`,
    joinedNow: (name) => `${name} doet mee`,
    teacherOnly: "Open de link voor de leraar die de server toonde.",
  },
};

// The figures a row of the runs table shows.
const ROW_FIGURES = {1: ["share_0", "share_1", "share_2"], 2: ["total_occupancy", "equivalent_distance"]};

const $ = (id) => document.getElementById(id);

const call = (method, path, body = null) => request(method, path, {body});

// The chart of REFERENCE_RUNS runs of the batch, as a BMP file's bytes.
function referenceChart(experiment) {
  return new Promise((resolve) => {
    const worker = new Worker("batch_worker.js");
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      resolve(null);
    };
    worker.onmessage = (event) => {
      if (!("code" in event.data)) return;
      worker.terminate();
      resolve(event.data.code === 0 ? event.data.files[REFERENCE_CHART] : null);
    };
    const last = experiment.choice === 1 ? ["--density", String(experiment.density)]
                                         : ["--distance", String(experiment.distance)];
    worker.postMessage({load: experiment.program, wasm: null});
    worker.postMessage({batch: 1, read: [REFERENCE_CHART], args: [
      "--runs", String(REFERENCE_RUNS), "--seed", String(REFERENCE_SEED), "--choice", String(experiment.choice),
      "--nx", String(experiment.nx), "--ny", String(experiment.ny), ...last, "--plot", REFERENCE_CHART]});
  });
}

function storedLanguage() {
  try {
    const kept = localStorage.getItem(LANGUAGE_KEY);
    if (kept in LABELS) return kept;
  } catch (error) { /* the browser's */ }
  return (navigator.languages || []).some((l) => /^nl\b/i.test(l)) ? "nl" : "en";
}

function createDashboard() {
  let language = storedLanguage();
  let klass = null;
  let students = [];
  let runs = [];
  let ended = false;
  let events = null;
  let ready = false;  // the classes fetched at the start
  const cards = new Map();  // experiment index -> {element, summary, chart, reference, busy, again, drawnRuns}
  const announcer = $("announce");
  let announced = "";
  let unannounced = 0;
  let announceTimer = 0;

  const l = () => LABELS[language];

  function announce(lines) {
    announced = lines.join("\n");
    announcer.replaceChildren(...lines.map((text) => {
      const p = document.createElement("p");
      p.textContent = text;
      return p;
    }));
  }
  const secondPress = createSecondPress(announce);

  function showError(text) {
    $("error").hidden = !text;
    $("error").textContent = text || "";
  }

  // ------------------------------------------------------------ language

  function setLanguage(lang) {
    language = lang;
    try { localStorage.setItem(LANGUAGE_KEY, lang); } catch (error) { /* not kept */ }
    document.documentElement.lang = lang;
    document.title = l().title;
    for (const element of document.querySelectorAll("[data-t]")) element.textContent = l()[element.dataset.t];
    for (const element of document.querySelectorAll("[data-t-attr]")) {
      const [attribute, key] = element.dataset.tAttr.split(":");
      element.setAttribute(attribute, l()[key]);
    }
    for (const button of document.querySelectorAll("#language button")) {
      button.setAttribute("aria-pressed", String(button.dataset.lang === lang));
    }
    secondPress.clear();
    showClass();
    showRuns();
    for (const [index] of cards) showCard(index);
  }

  // ------------------------------------------------------------ the class

  function showClass() {
    const has = klass !== null && !ended;
    $("new-class").hidden = false;
    $("students-box").hidden = !has;
    $("add-box").hidden = !has;
    $("runs-box").hidden = !has;
    for (const id of ["open-button", "end-button"]) $(id).hidden = !has;
    $("hide-nicknames").parentElement.hidden = !has;
    $("code").textContent = has ? klass.code : ended ? "" : "----";
    if (!has) return;
    $("open-button").textContent = klass.open ? l().open : l().closed;
    $("open-button").setAttribute("aria-pressed", String(klass.open));
    $("hide-nicknames").checked = klass.hide_nicknames;
    for (const experiment of klass.experiments) {
      if (!cards.has(experiment.index)) makeCard(experiment);
      else cards.get(experiment.index).experiment = experiment;
      showCard(experiment.index);
    }
    showStudents();
  }

  function showStudents() {
    const present = students.filter((s) => !s.left);
    $("student-count").textContent = String(present.length);
    $("students").replaceChildren(...present.map((s) => {
      const item = document.createElement("li");
      item.textContent = s.nickname;  // as text: a nickname is never markup
      return item;
    }));
  }

  async function loadStudents() {
    if (!klass) return;
    const answer = await call("GET", `api/classes/${klass.code}/students`);
    if (answer.status === 200) students = answer.body.students;
    showStudents();
  }

  async function loadRuns() {
    if (!klass) return;
    const answer = await call("GET", `api/classes/${klass.code}/runs`);
    if (answer.status === 200) runs = answer.body.runs;
    showRuns();
  }

  // ------------------------------------------------------------ experiments

  function makeCard(experiment) {
    const element = document.createElement("article");
    element.className = "experiment";
    element.innerHTML = `<h2></h2><p class="meta"><span class="count"></span>
      <button type="button" class="remove-experiment"></button></p>
      <div class="charts"><figure class="class-chart"><img alt="" width="640" height="480" hidden>
      <figcaption></figcaption></figure>
      <figure class="reference-chart"><canvas width="640" height="480" role="img"></canvas>
      <figcaption></figcaption></figure></div>
      <pre class="summary" tabindex="0"></pre>`;
    $("experiments").append(element);
    const card = {experiment, element, summary: "", chartUrl: null, reference: null, busy: false, again: false,
                  drawnRuns: 0};
    cards.set(experiment.index, card);
    element.querySelector(".remove-experiment").addEventListener("click", async () => {
      const answer = await call("DELETE", `api/classes/${klass.code}/experiments/${experiment.index}`);
      if (answer.status !== 200) showError(answer.body ? answer.body.error : String(answer.status));
    });
    referenceChart(experiment).then((bytes) => {
      card.reference = bytes ? "drawn" : "failed";
      if (bytes) drawBmp(element.querySelector("canvas"), bytes);
      showCard(experiment.index);
    });
    redraw(experiment.index);
  }

  async function drawBmp(canvas, bytes) {
    const image = await createImageBitmap(new Blob([bytes], {type: "image/bmp"}));
    canvas.getContext("2d").drawImage(image, 0, 0);
    canvas.dataset.drawn = "true";
  }

  function showCard(index) {
    const card = cards.get(index);
    const e = card.experiment;
    const element = card.element;
    element.classList.toggle("removed", e.removed);
    element.querySelector("h2").textContent = l().heading(index + 1, e);
    element.querySelector(".count").textContent = e.removed ? l().removedExperiment : l().runCount(e.runs);
    const remove = element.querySelector(".remove-experiment");
    remove.hidden = e.removed;
    remove.textContent = l().removeExperiment;
    const img = element.querySelector(".class-chart img");
    img.hidden = card.chartUrl === null;
    img.alt = l().classChart(card.drawnRuns);
    element.querySelector(".class-chart figcaption").textContent =
      card.chartUrl === null ? l().noRuns : l().classChart(card.drawnRuns);
    element.querySelector(".reference-chart canvas").setAttribute("aria-label", l().referenceChart);
    element.querySelector(".reference-chart figcaption").textContent =
      card.reference === "drawn" ? l().referenceChart : card.reference === null ? l().referenceWaiting : "";
    element.querySelector(".summary").textContent = card.summary;
  }

  // The experiment's summary and chart, fetched again; a change that comes
  // while they are fetched fetches them once more after.
  async function redraw(index) {
    const card = cards.get(index);
    if (card.busy) {
      card.again = true;
      return;
    }
    card.busy = true;
    do {
      card.again = false;
      const base = `api/classes/${klass.code}/experiments/${index}`;
      const [summary, chart] = await Promise.all([call("GET", base + "/summary"), call("GET", base + "/chart.png")]);
      if (summary.status === 200 && chart.status === 200) {
        card.summary = await summary.answer.text();
        const url = URL.createObjectURL(await chart.answer.blob());
        const img = card.element.querySelector(".class-chart img");
        await new Promise((resolve) => {
          img.onload = img.onerror = resolve;
          img.src = url;
        });
        if (card.chartUrl) URL.revokeObjectURL(card.chartUrl);
        card.chartUrl = url;
        const match = card.summary.match(/^Runs: (\d+)/m);  // the summary's count, in both languages
        card.drawnRuns = match ? Number(match[1]) : 0;
      } else if (summary.status === 404) {
        card.summary = "";
        if (card.chartUrl) URL.revokeObjectURL(card.chartUrl);
        card.chartUrl = null;
        card.drawnRuns = 0;
      }
      card.drawnAt = Date.now();
      showCard(index);
    } while (card.again);
    card.busy = false;
  }

  // ------------------------------------------------------------ runs

  // The table keeps a row per run, made once and changed in place, so that
  // a run arriving moves neither the focus nor a "remove" waiting for its
  // second press.
  const rows = new Map();  // run id -> {row, cells, button}

  function makeRow(id) {
    const row = document.createElement("tr");
    const cells = [0, 1, 2, 3].map(() => row.insertCell());
    const button = document.createElement("button");
    button.type = "button";
    button.dataset.run = id;
    row.insertCell().append(button);
    button.addEventListener("click", (event) => {
      const run = runs.find((r) => r.id === id);
      if (!run) return;
      if (!run.removed) secondPress.press(button, event, l().confirmRemove, () => setRemoved(run, true));
      else setRemoved(run, false);
    });
    return {row, cells, button};
  }

  function showRuns() {
    const counted = runs.filter((r) => !r.removed).length;
    $("run-count").textContent = String(counted);
    const body = $("runs").tBodies[0];
    for (const [id, {row}] of rows) {
      if (!runs.some((r) => r.id === id)) {
        row.remove();
        rows.delete(id);
      }
    }
    for (const run of runs) {
      if (!rows.has(run.id)) {
        rows.set(run.id, makeRow(run.id));
        body.append(rows.get(run.id).row);
      }
      const {row, cells, button} = rows.get(run.id);
      row.classList.toggle("removed", run.removed);
      const experiment = klass && klass.experiments.find((e) => e.index === run.experiment);
      const figures = (ROW_FIGURES[experiment ? experiment.choice : 1] || [])
        .map((name) => `${name} ${run.figures[name]}`).join(", ");
      [run.nickname, String(run.experiment + 1), String(run.seed), figures].forEach((text, i) => {
        if (cells[i].textContent !== text) cells[i].textContent = text;
      });
      // A removal waiting for its second press keeps its words.
      if (!button.classList.contains("confirm")) button.textContent = run.removed ? l().undo : l().remove;
    }
    const links = klass ? klass.experiments.filter((e) => e.runs > 0).map((e) => {
      const link = document.createElement("a");
      link.href = `api/classes/${klass.code}/experiments/${e.index}/runs.csv`;
      link.download = `class-${klass.code}-${e.index + 1}.csv`;
      link.textContent = l().csv(e.index + 1);
      return link;
    }) : [];
    $("downloads").replaceChildren(...links);
  }

  async function setRemoved(run, removed) {
    const path = `api/classes/${klass.code}/runs/${run.id}` + (removed ? "" : "/restore");
    const answer = await call(removed ? "DELETE" : "POST", path);
    if (answer.status !== 200) return showError(answer.body ? answer.body.error : String(answer.status));
    await loadRuns();  // the same button, now "undo" or "remove" again, keeps the focus
  }

  // At most one announcement every ANNOUNCE_MS, of the runs since the last.
  function countNewRun() {
    ++unannounced;
    if (announceTimer) return;
    announceTimer = setTimeout(() => {
      announceTimer = 0;
      const all = runs.filter((r) => !r.removed).length;
      announce([l().newRuns(unannounced, all)]);
      unannounced = 0;
    }, ANNOUNCE_MS);
  }

  // ------------------------------------------------------------ live

  function listen() {
    if (events) events.close();
    events = new EventSource(`api/classes/${klass.code}/events`);
    let first = true;
    events.addEventListener("class", (event) => {
      klass = {...klass, ...JSON.parse(event.data)};
      showClass();
      if (first) {
        first = false;
        loadStudents();
        loadRuns();
        for (const [index] of cards) redraw(index);
      } else {
        loadStudents();
        loadRuns();
      }
    });
    events.addEventListener("student", () => loadStudents());
    events.addEventListener("run", (event) => {
      const data = JSON.parse(event.data);
      const experiment = klass.experiments.find((e) => e.index === data.experiment);
      if (experiment) experiment.runs = data.runs;
      if (!data.removed && !runs.some((r) => r.id === data.id)) countNewRun();
      if (cards.has(data.experiment)) redraw(data.experiment);
      loadRuns();
      showClass();
    });
    events.addEventListener("end", () => {
      events.close();
      endShown();
    });
    // After a lost connection the state is fetched again (the first event).
    events.addEventListener("error", () => { first = true; });
  }

  // Nothing of the class shown before.
  function forget() {
    for (const card of cards.values()) card.element.remove();
    cards.clear();
    runs = [];
    students = [];
    showRuns();
  }

  function endShown() {
    ended = true;
    klass = null;
    forget();
    showClass();
    showError(l().ended);
  }

  // ------------------------------------------------------------ controls

  for (const button of document.querySelectorAll("#language button")) {
    button.addEventListener("click", () => setLanguage(button.dataset.lang));
  }
  $("open-button").addEventListener("click", async () => {
    const answer = await call("PATCH", `api/classes/${klass.code}`, {open: !klass.open});
    if (answer.status === 200) {
      klass = {...klass, ...answer.body};
      showClass();
    } else {
      showError(answer.body ? answer.body.error : String(answer.status));
    }
  });
  $("hide-nicknames").addEventListener("change", async (event) => {
    const answer = await call("PATCH", `api/classes/${klass.code}`, {hide_nicknames: event.target.checked});
    if (answer.status !== 200) showError(answer.body ? answer.body.error : String(answer.status));
  });
  $("end-button").addEventListener("click", (event) => {
    secondPress.press($("end-button"), event, l().confirmEnd, async () => {
      const answer = await call("DELETE", `api/classes/${klass.code}`);
      if (answer.status === 204) endShown();
      else showError(answer.body ? answer.body.error : String(answer.status));
    });
  });
  $("add-choice").addEventListener("change", () => {
    const one = $("add-choice").value === "1";
    $("add-last-label").dataset.t = one ? "density" : "distance";
    $("add-last-label").textContent = one ? l().density : l().distance;
    $("add-last").value = one ? ".25" : "3";
  });
  $("add-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    const choice = Number($("add-choice").value);
    const experiment = {program: $("add-program").value, choice, nx: Number($("add-nx").value),
                        ny: Number($("add-ny").value)};
    experiment[choice === 1 ? "density" : "distance"] = Number($("add-last").value);
    const answer = await call("POST", `api/classes/${klass.code}/experiments`, experiment);
    showError(answer.status === 201 ? "" : answer.body ? answer.body.error : String(answer.status));
  });
  $("new-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    const program = language === "nl" ? "spredix_nl" : "spredix_en";
    const name = $("class-name").value.trim() || (language === "nl" ? "klas" : "class");
    const answer = await call("POST", "api/classes", {name, experiments: [
      {program, choice: 1, nx: 65, ny: 40, density: 0.25},
      {program, choice: 2, nx: 65, ny: 40, distance: 3},
    ]});
    if (answer.status !== 201) return showError(answer.body ? answer.body.error : String(answer.status));
    showError("");
    if (events) events.close();
    forget();
    ended = false;
    klass = answer.body;
    showClass();
    listen();
  });

  async function start() {
    setLanguage(language);
    const server = await call("GET", "api/server");
    if (server.status === 403) return showError(l().teacherOnly);
    if (server.status === 200) {
      const address = server.body.students_address;
      $("address").textContent = address || l().noAddress;
      $("address").classList.toggle("none", !address);
      if (address) {
        $("qr").src = "api/server/qr.svg";
        $("qr").alt = address;
        $("qr").hidden = false;
      }
    }
    const list = await call("GET", "api/classes");
    if (list.status !== 200) return showError(list.body ? list.body.error : String(list.status));
    // The class made last.
    klass = list.body.classes.length ? list.body.classes[list.body.classes.length - 1] : null;
    showClass();
    if (klass) listen();
    ready = true;
  }

  window.spredixDashboard = () => ({
    ready,
    code: klass ? klass.code : null,
    ended,
    runs: runs.map((r) => ({id: r.id, seed: r.seed, experiment: r.experiment, nickname: r.nickname, removed: r.removed})),
    students: students.filter((s) => !s.left).map((s) => s.nickname),
    summaries: Object.fromEntries([...cards].map(([index, card]) => [index, card.summary])),
    drawnRuns: Object.fromEntries([...cards].map(([index, card]) => [index, card.drawnRuns])),
    // When each experiment's chart was last drawn (ms since 1970).
    drawnAt: Object.fromEntries([...cards].map(([index, card]) => [index, card.drawnAt || 0])),
    references: Object.fromEntries([...cards].map(([index, card]) => [index, card.reference])),
    announced,
  });

  start();
}

createDashboard();
