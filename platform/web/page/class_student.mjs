// SPDX-License-Identifier: MIT
// The students' side of a class, on the page the class server serves
// (spredix_class): the class code (?class=CODE fills it) and a nickname
// join the class; the bar under the header then says "class CODE ·
// NICKNAME · runs sent: N" in the page's language, offers the class's
// experiments and a way to leave. Picking one runs the class's program
// with a seed from crypto.getRandomValues and types the experiment's
// answers: on the first run of a visit after the student has turned the
// help pages, later as a key script that turns them with blanks. When the
// run's statistics page is reached its figures are sent: the page computes
// them exactly as the server does, by the program's batch mode for that
// one run (--runs 1 --seed S --csv) in a worker (batch_worker.js), started
// with the run. Runs wait in the outbox (class_api.mjs) until the server
// takes or refuses them; a refused run shows its reason, a closed or ended
// class says so and the student's runs stay listed.
//
// On a host that is no class server (GET api/me answers no JSON) or from a
// file, nothing of this shows.
import {programLanguage} from "./address.mjs";
import {answerScript, batchArguments, createOutbox, figuresFromCsv, runId, screenShows} from "./class_api.mjs";

const SESSION_KEY = "spredix.class";
const HELP_SEEN_KEY = "spredix.class.help";  // in sessionStorage: the help pages shown this visit
const RUN_CSV = "/class-run.csv";
const CODE_CHECK_MS = 250;  // after the last digit typed, the code is looked up
const LOOK_AGAIN_MS = 5000;  // while the server cannot be reached

const LABELS = {
  en: {
    region: "Class",
    code: "class code",
    nickname: "nickname",
    join: "join",
    leave: "leave the class",
    again: "again",
    runs: "my runs",
    bar: (code, nickname, sent) => `class ${code} · ${nickname} · runs sent: ${sent}`,
    experiment: (e) => `choice ${e.choice}: ${e.nx} x ${e.ny}, ` +
                       (e.choice === 1 ? `density ${e.density}` : `min. distance ${e.distance}`),
    noClass: (code) => `No class has the code ${code}.`,
    badCode: "A class code has 4 to 6 digits.",
    noNickname: "Type a nickname.",
    closed: "The class is closed to new runs; your runs stay here.",
    ended: "The class has ended; your runs stay here.",
    unreachable: "The class server cannot be reached: finished runs wait here and are sent when it answers.",
    notFollowed: "This run did not take the class's answers: it is not sent.",
    pick: "Pick one of the class's experiments.",
    waiting: "waiting to be sent",
    sent: "sent",
    refused: (reason) => `refused: ${reason}`,
    run: (n, seed, state) => `run ${n}, seed ${seed}: ${state}`,
  },
  nl: {
    region: "Klas",
    code: "klascode",
    nickname: "bijnaam",
    join: "meedoen",
    leave: "de klas verlaten",
    again: "nog eens",
    runs: "mijn runs",
    bar: (code, nickname, sent) => `klas ${code} · ${nickname} · runs verstuurd: ${sent}`,
    experiment: (e) => `keuze ${e.choice}: ${e.nx} x ${e.ny}, ` +
                       (e.choice === 1 ? `dichtheid ${e.density}` : `min. afstand ${e.distance}`),
    noClass: (code) => `Geen klas heeft de code ${code}.`,
    badCode: "Een klascode heeft 4 tot 6 cijfers.",
    noNickname: "Typ een bijnaam.",
    closed: "De klas is gesloten voor nieuwe runs; je runs blijven hier staan.",
    ended: "De klas is afgelopen; je runs blijven hier staan.",
    unreachable: "De klasserver is niet bereikbaar: klare runs wachten hier en gaan weg zodra hij antwoordt.",
    notFollowed: "Deze run nam de antwoorden van de klas niet: hij wordt niet verstuurd.",
    pick: "Kies een van de experimenten van de klas.",
    waiting: "wacht op verzending",
    sent: "verstuurd",
    refused: (reason) => `geweigerd: ${reason}`,
    run: (n, seed, state) => `run ${n}, seed ${seed}: ${state}`,
  },
};

const $ = (id) => document.getElementById(id);

// A request to the class server: {status, body, answer}: body the JSON
// answer (else null), answer the fetch's Response; status 0 when the server
// could not be reached.
export async function request(method, path, {token = null, body = null} = {}) {
  const headers = {};
  if (token) headers.Authorization = "Bearer " + token;
  if (body !== null) headers["Content-Type"] = "application/json";
  try {
    const answer = await fetch(path, {method, headers, body: body === null ? null : JSON.stringify(body),
                                      cache: "no-store"});
    const type = answer.headers.get("Content-Type") || "";
    const parsed = type.startsWith("application/json") ? await answer.json().catch(() => null) : null;
    return {status: answer.status, body: parsed, answer};
  } catch (error) {
    return {status: 0, body: null, answer: null};
  }
}

function readJson(storage, key) {
  try {
    return JSON.parse(storage.getItem(key) || "null");
  } catch (error) {
    return null;
  }
}

// The figures of one run, from the program's batch mode in a worker.
function computeFigures(experiment, seed) {
  return new Promise((resolve) => {
    const worker = new Worker("batch_worker.js");
    const done = (result) => {
      worker.terminate();
      resolve(result);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      done({error: event.message || "the worker did not start"});
    };
    worker.onmessage = (event) => {
      const data = event.data;
      if (!("code" in data)) return;  // progress
      const csv = data.files && data.files[RUN_CSV];
      if (data.code !== 0 || !csv) return done({error: data.errors.join(" ") || "the batch did not run"});
      done(figuresFromCsv(new TextDecoder().decode(csv), experiment.choice));
    };
    worker.postMessage({load: experiment.program, wasm: null});
    worker.postMessage({batch: 1, args: batchArguments(experiment, seed, RUN_CSV), read: [RUN_CSV]});
  });
}

export async function createClass({page}) {
  if (location.protocol === "file:" || window.spredixEmbedded) return;
  const storage = window.localStorage;
  const params = new URLSearchParams(location.search);
  let session = readJson(storage, SESSION_KEY);  // {token, code, nickname}
  const probe = await request("GET", "api/me", {token: session && session.token});
  if (probe.body === null && !(session && probe.status === 0)) return;  // no class server here

  const region = $("class");
  const joinForm = $("class-join");
  const codeInput = $("class-code");
  const nicknameInput = $("class-nickname");
  const joined = $("class-joined");
  const bar = $("class-status");
  const experimentsBox = $("class-experiments");
  const againButton = $("class-again");
  const message = $("class-message");
  const runList = $("class-runs");
  const runsBox = $("class-runs-box");

  let language = "en";
  let klass = null;       // the class as GET api/classes/CODE gave it
  let state = "open";     // "open", "closed", "ended" or "unreachable"
  let note = null;        // a message of its own: (labels) => text
  let outbox = null;
  let current = null;     // the class's run on the screen: {experiment, seed, figures, typed, done}
  let lastExperiment = null;
  let shownExperiments = "";  // the experiments' buttons as made last

  const labels = () => LABELS[language];

  function showLabels() {
    for (const element of region.querySelectorAll("[data-class-label]")) {
      element.textContent = labels()[element.dataset.classLabel];
    }
    region.setAttribute("aria-label", labels().region);
    show();
  }

  function show() {
    const l = labels();
    region.hidden = false;
    joinForm.hidden = session !== null;
    joined.hidden = session === null;
    if (session) bar.textContent = l.bar(session.code, session.nickname, outbox ? outbox.sent() : 0);
    const runs = outbox ? outbox.runs() : [];
    runsBox.hidden = runs.length === 0;
    if (state !== "open" || runs.some((run) => run.state === "refused")) runsBox.open = true;
    runList.replaceChildren(...runs.map((run, i) => {
      const item = document.createElement("li");
      const what = run.state === "sent" ? l.sent : run.state === "refused" ? l.refused(run.reason) : l.waiting;
      item.textContent = l.run(i + 1, run.seed, what);
      item.dataset.state = run.state;
      return item;
    }));
    // The buttons made again only when the experiments or their words
    // change, so that the focus stays on the one a keyboard user is on.
    const usable = klass ? klass.experiments.filter((e) => !e.removed) : [];
    const names = usable.map((e) => e.index + " " + l.experiment(e)).join("\n");
    if (shownExperiments !== names) {
      shownExperiments = names;
      experimentsBox.replaceChildren(...usable.map((e) => {
        const button = document.createElement("button");
        button.type = "button";
        button.dataset.experiment = String(e.index);
        button.textContent = l.experiment(e);
        button.addEventListener("click", () => pick(e));
        return button;
      }));
    }
    for (const button of experimentsBox.children) button.disabled = state === "closed" || state === "ended";
    againButton.hidden = !(current && current.done && lastExperiment && state === "open");
    const text = note ? note(l) : state === "closed" ? l.closed : state === "ended" ? l.ended
               : state === "unreachable" ? l.unreachable : "";
    message.hidden = text === "";
    if (message.textContent !== text) message.textContent = text;
    page.relayout();
  }

  // ------------------------------------------------------------ joining

  // The class's state now; while the server cannot be reached, asked
  // again every LOOK_AGAIN_MS.
  let lookTimer = 0;
  async function lookUp(code) {
    const answer = await request("GET", "api/classes/" + encodeURIComponent(code));
    clearTimeout(lookTimer);
    if (answer.status === 200) {
      klass = answer.body;
      state = klass.open ? "open" : "closed";
    } else if (answer.status === 0) {
      state = "unreachable";
      lookTimer = setTimeout(() => { if (session && session.code === code) lookUp(code).then(show); }, LOOK_AGAIN_MS);
    } else {
      klass = null;
      state = "ended";
    }
    return answer;
  }

  let codeTimer = 0;
  async function checkCode() {
    const code = codeInput.value.trim();
    if (!/^\d{4,6}$/.test(code)) {
      note = code.length >= 6 || /\D/.test(code) ? (l) => l.badCode : null;
      return show();
    }
    const answer = await request("GET", "api/classes/" + code);
    if (codeInput.value.trim() !== code) return;
    note = answer.status === 404 ? (l) => l.noClass(code) : null;
    codeInput.setAttribute("aria-invalid", String(answer.status === 404));
    show();
  }

  codeInput.addEventListener("input", () => {
    clearTimeout(codeTimer);
    codeTimer = setTimeout(checkCode, CODE_CHECK_MS);
  });

  joinForm.addEventListener("submit", async (event) => {
    event.preventDefault();
    const code = codeInput.value.trim();
    const nickname = nicknameInput.value.trim();
    if (!/^\d{4,6}$/.test(code)) {
      note = (l) => l.badCode;
      return show();
    }
    if (nickname === "") {
      note = (l) => l.noNickname;
      return show();
    }
    const answer = await request("POST", "api/classes/" + code + "/students", {body: {nickname}});
    if (answer.status !== 201) {
      const reason = answer.body && answer.body.error;
      note = answer.status === 404 ? (l) => l.noClass(code) : answer.status === 0 ? (l) => l.unreachable
           : () => reason || String(answer.status);
      return show();
    }
    session = {token: answer.body.token, code: answer.body.code, nickname: answer.body.nickname};
    try { storage.setItem(SESSION_KEY, JSON.stringify(session)); } catch (error) { /* this visit only */ }
    note = null;
    await enter();
  });

  async function enter() {
    outbox = createOutbox({
      storage, key: SESSION_KEY + ".runs." + session.code, code: session.code,
      post: async (body) => {
        const answer = await request("POST", "api/runs", {token: session.token, body});
        if (answer.status === 403 && answer.body && /closed/.test(answer.body.error)) state = "closed";
        if (answer.status === 401) state = "ended";
        if (answer.status === 0) state = "unreachable";
        else if (state === "unreachable") lookUp(session.code).then(show);
        show();
        return answer;
      },
      schedule: (fn, ms) => setTimeout(fn, ms),
      changed: show,
    });
    await lookUp(session.code);
    const first = klass && klass.experiments.find((e) => !e.removed);
    if (first) page.landIn(programLanguage(first.program));
    show();
    outbox.flush();
    const button = experimentsBox.querySelector("button");
    if (button && !current) button.focus();
  }

  $("class-leave").addEventListener("click", async () => {
    if (session) await request("DELETE", "api/me", {token: session.token});
    try { storage.removeItem(SESSION_KEY); } catch (error) { /* nothing kept */ }
    session = null;
    klass = null;
    outbox = null;
    current = null;
    state = "open";
    note = null;
    show();
    codeInput.focus();
  });

  // ------------------------------------------------------------ runs

  async function pick(experiment) {
    await lookUp(session.code);
    if (state === "closed" || state === "ended") return show();  // unreachable: the run waits in the outbox
    note = null;
    lastExperiment = experiment;
    const seed = crypto.getRandomValues(new Uint32Array(1))[0];
    let helpSeen = false;
    try { helpSeen = sessionStorage.getItem(HELP_SEEN_KEY) === "yes"; } catch (error) { /* shown again */ }
    current = {experiment, seed, figures: computeFigures(experiment, seed), typed: helpSeen, done: false};
    try { sessionStorage.setItem(HELP_SEEN_KEY, "yes"); } catch (error) { /* shown again */ }
    page.startRun(experiment.program, seed, helpSeen ? answerScript(experiment, true) : null);
    show();
  }

  // The first run of a visit shows the help pages: at the menu the page
  // types the answers, as the keypad types keys.
  function typeAnswers(experiment) {
    const script = answerScript(experiment, false);
    for (const part of script.match(/<Enter>|./g)) {
      const key = part === "<Enter>" ? "Enter" : part;
      window.dispatchEvent(new KeyboardEvent("keydown", {key, bubbles: true, cancelable: true}));
      window.dispatchEvent(new KeyboardEvent("keyup", {key, bubbles: true, cancelable: true}));
    }
  }

  page.watch(async (what) => {
    const run = current;
    if (!run || run.done || what.seed !== run.seed || what.program !== run.experiment.program) return;
    if (what.exited) {
      run.done = true;
      return show();
    }
    if (!run.typed && what.rows.some((row) => /->\s*3\s*=/.test(row))) {
      run.typed = true;
      typeAnswers(run.experiment);
      return;
    }
    if (!self.spredixReader.statisticsPage(what.rows, what.language)) return;
    run.done = true;
    run.shownAt = Date.now();
    show();
    const computed = await run.figures;
    if (computed.error || !screenShows(what.rows, run.experiment.choice, computed.figures)) {
      note = computed.error ? () => computed.error : (l) => l.notFollowed;
      return show();
    }
    const bytes = crypto.getRandomValues(new Uint8Array(16));
    outbox.add({id: runId(bytes), experiment: run.experiment.index, seed: run.seed, figures: computed.figures,
                shownAt: run.shownAt});
  });

  // For scripted visits: the runs, each with the time (ms since 1970) its
  // statistics page showed.
  window.spredixClass = () => ({runs: outbox ? outbox.runs() : [], state});

  againButton.addEventListener("click", () => { if (lastExperiment) pick(lastExperiment); });
  window.addEventListener("online", () => { if (outbox) outbox.flush(); });

  new MutationObserver(() => {
    language = document.documentElement.lang in LABELS ? document.documentElement.lang : "en";
    showLabels();
  }).observe(document.documentElement, {attributes: true, attributeFilter: ["lang"]});
  language = document.documentElement.lang in LABELS ? document.documentElement.lang : "en";

  if (session && probe.status === 401) {
    // The token no longer works: the class ended. Its runs stay listed
    // until the student joins another class.
    outbox = createOutbox({storage, key: SESSION_KEY + ".runs." + session.code, code: session.code,
                           post: async () => ({status: 401, body: null}), schedule: () => null, changed: show});
    state = "ended";
    session = null;
    return showLabels();
  }
  if (params.has("class")) codeInput.value = params.get("class").slice(0, 6);
  showLabels();
  if (session) await enter();
  else if (codeInput.value) checkCode();
}
