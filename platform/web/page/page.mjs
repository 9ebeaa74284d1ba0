// SPDX-License-Identifier: MIT
// One page for the three programs. It loads a program's module (NAME.js and
// NAME.wasm), runs its main with the arguments from the page's address
// (address.mjs) and shows when it has ended. "start again" runs the same
// program again in a fresh module.
//
// Around the program: the picture's size ("whole" or "fit", full screen;
// picture.js scales it, layout.js lays the page out), who gets the keys and
// the on-screen keypad (keys.mjs), a text copy of the screen for screen
// readers (screen_text.mjs), the page in the program's language
// (texts.mjs), the sound control (sound.mjs), the seed of each run and a
// service worker that keeps the page for use without a network.
//
// createPage() returns what another part of the page may ask: the program
// on the screen, and the page's state for scripted visits (also
// window.spredixState()): the backend's state (waitingForKey, keysTaken,
// keysBeforeWait, pictureCurrent, sound, muted, keyLog, text) and the
// page's (program, running, exited, exitCode, seed, programHasKeys,
// announced: the lines last read out).
import {checkAddress, DEFAULT_PROGRAM, landingLanguage, LARGEST_SEED, programArguments, programLanguage, PROGRAMS,
        repeatAddress, validProgram} from "./address.mjs";
import {createKeys} from "./keys.mjs";
import {createScreenText} from "./screen_text.mjs";
import {CONFIRM_MS, createSecondPress} from "./second_press.mjs";
import {browserStorage, storedSize, storedSound, storeSize, storeSound} from "./settings.mjs";
import {createSound} from "./sound.mjs";
import {labelsFor} from "./texts.mjs";

const $ = (id) => document.getElementById(id);
// The event a panel over the picture sends when it opens (detail: the
// panel), so that the others close.
export const PANEL_OPENED = "spredix-panel-opened";

function pickSeed() {
  if (window.crypto && crypto.getRandomValues) return crypto.getRandomValues(new Uint32Array(1))[0];
  return Math.floor(Math.random() * (LARGEST_SEED + 1));
}

export function createPage() {
  // A self-contained copy of the page (offline/NAME.html) carries its one
  // program: the module's script and its wasm as base64.
  const embedded = window.spredixEmbedded || null;
  const params = new URLSearchParams(location.search);
  const storage = browserStorage();
  const serviceWorker = !embedded && "serviceWorker" in navigator && location.protocol !== "file:";
  const stage = $("stage");
  const canvas = $("screen");
  const about = $("about");
  const aboutButton = $("about-button");
  const fullscreenButton = $("fullscreen");
  const stopButton = $("stop");
  const againButton = $("again");
  const chooser = [...document.querySelectorAll("#chooser button")];
  const sizeButtons = [...document.querySelectorAll("#size button")];

  const factories = new Map();  // program -> promise of its module factory
  let run = null;               // the program running or last run
  let starts = 0;
  let language = "en";
  let notices = [];
  let size = storedSize(storage);
  let stored = new Set();  // the programs the service worker keeps
  const watchers = [];      // told of each run's screen at its waits and of its end
  const tell = (current, what) => { for (const watch of watchers) watch({seed: current.seed, program: current.program, ...what}); };

  const labels = () => labelsFor(language);
  const running = () => run !== null && !run.exited;
  const backend = () => (run && run.module && run.module.spredixWeb) || null;
  const programName = (program) => labels().programs[program];

  const picture = window.SpredixPicture.create(canvas);
  window.spredixPicture = picture;  // for scripted visits: the program's picture and what the page shows
  const layout = window.SpredixLayout.create({
    stage, canvas, keypad: $("keypad"), picture, menuButton: $("menu-button"), header: document.querySelector("header"),
    menu: $("header-menu"), mode: () => size,
  });
  const screenText = createScreenText({rowsElement: $("screen-rows"), announcer: $("announce"),
                                       reader: self.spredixReader});
  const secondPress = createSecondPress(screenText.announce);
  const keys = createKeys({
    canvas, aboutButton, menuButton: $("menu-button"), keypad: $("keypad"), keypadButton: $("keypad-button"), layout,
    running, labels, pressTwice: secondPress.press,
  });
  const sound = createSound({button: $("sound"), storage, web: backend, labels, changed: show,
                             stored: storedSound, store: storeSound});

  // ---------------------------------------------------------- language

  function setLanguage(lang) {
    language = lang;
    const l = labels();
    document.documentElement.lang = lang;
    document.title = l.title;
    for (const element of document.querySelectorAll("[data-label]")) {
      element.textContent = l[element.dataset.label];
    }
    for (const element of document.querySelectorAll("[data-label-attr]")) {
      const [attribute, key] = element.dataset.labelAttr.split(":");
      element.setAttribute(attribute, l[key]);
    }
    for (const button of chooser) {
      const program = button.dataset.program;
      button.textContent = l.programs[program];
      // The names of the programs in their own language, the others' in the page's.
      button.lang = program === "spredix_en_fast" ? lang : programLanguage(program);
    }
    for (const part of about.querySelectorAll("[data-lang]")) part.hidden = part.dataset.lang !== lang;
    about.setAttribute("aria-labelledby", lang === "nl" ? "about-title-nl" : "about-title");
    showFullscreenLabel();
    keys.showOwner();
    show();
  }

  // ---------------------------------------------------------- modules

  function loadFactory(program) {
    if (embedded) return Promise.resolve(window[program]);
    if (!factories.has(program)) {
      factories.set(program, new Promise((resolve, reject) => {
        const script = document.createElement("script");
        script.src = program + ".js";
        script.onload = () => resolve(window[program]);
        script.onerror = () => {
          factories.delete(program);
          reject(new Error("cannot load " + script.src));
        };
        document.head.appendChild(script);
      }));
    }
    return factories.get(program);
  }

  // ---------------------------------------------------------- picture size

  function setSize(choice) {
    size = choice;
    storeSize(storage, choice);
    showSize();
    layout.now();
  }

  function showSize() {
    for (const button of sizeButtons) button.setAttribute("aria-pressed", String(button.dataset.size === size));
  }

  function showFullscreenLabel() {
    fullscreenButton.textContent = document.fullscreenElement ? labels().leaveFullscreen : labels().fullscreen;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else {
      stage.requestFullscreen().catch(() => {});
    }
  }

  // ---------------------------------------------------------- the run

  function show() {
    const l = labels();
    const status = $("status");
    for (const button of chooser) {
      button.setAttribute("aria-pressed", String(run !== null && button.dataset.program === run.program));
      // Offline, a program the service worker does not keep cannot load.
      const unavailable = !available(button.dataset.program);
      button.classList.toggle("unavailable", unavailable);
      button.setAttribute("aria-disabled", String(unavailable));
      if (unavailable) button.title = l.notStored;
      else button.removeAttribute("title");
    }
    stopButton.hidden = !running();
    againButton.hidden = run === null || !run.exited;
    sound.show(running() ? backend() : null);
    if (!running()) secondPress.clear();
    canvas.classList.toggle("ended", run !== null && run.exited);
    if (!running()) showAfterStatistics(false);
    if (run === null) {
      status.textContent = "";
    } else if (!run.exited) {
      status.textContent = run.module ? "" : l.loading;
    } else {
      let text = run.exitCode === 0 ? l.ended : l.endedWithCode(run.exitCode);
      if (run.exitCode !== 0 && run.lastError) text += ": " + run.lastError;
      status.textContent = text;
    }
    $("seed").hidden = run === null;
    if (run !== null) {
      $("seed-text").textContent = l.seed(run.seed);
      $("repeat").href = repeatAddress(run);
    }
    const notice = $("notice");
    notice.hidden = notices.length === 0;
    notice.textContent = notices.map((text) => text(l)).join(" ");
    keys.showKeypad();
  }

  // Under a statistics page, what the next keys do: the program's own rule,
  // where a student sees it.
  function showAfterStatistics(shown) {
    const line = $("after-statistics");
    if (line.hidden === !shown) return;
    line.hidden = !shown;
  }

  function ended(current, code, error) {
    if (current.exited) return;
    current.exited = true;
    current.exitCode = code;
    if (error) current.lastError = error;
    if (code === 2 && current.keys !== null && params.get("keys") === current.keys && run === current) {
      // The program checks the key script (the page does not parse it):
      // named, then the same program runs without it, with the address's
      // seed or a new one.
      const why = current.lastError.replace(/^[^:]*: --keys: (line \d+: )?/, "");
      notices.push((l) => l.badKeys(why));
      params.delete("keys");
      history.replaceState(null, "", "?" + params.toString());
      current.resolveEnd();
      start(current.program);
      return;
    }
    if (run === current) {
      show();
      againButton.focus();
    }
    tell(current, {exited: true});
    current.resolveEnd();
  }

  async function stop() {
    const current = run;
    if (current === null || current.exited) return;
    current.stopping = true;
    const web = current.module && current.module.spredixWeb;
    if (web) web.stop();
    await current.end;
  }

  // Says on the program's button, for a while, why it does not start.
  function showUnavailable(program) {
    const button = chooser.find((b) => b.dataset.program === program);
    secondPress.clear();
    button.textContent = labels().notStored;
    screenText.announce([labels().notStored]);
    setTimeout(() => { button.textContent = labels().programs[program]; }, CONFIRM_MS);
  }

  async function start(program) {
    if (!validProgram(program, embedded)) return;
    const ticket = ++starts;
    // A running program goes on until the next one has loaded: one that
    // cannot load (offline, not stored) stops nothing.
    const loading = loadFactory(program);
    loading.catch(() => {});
    if (running()) {
      try {
        await loading;
      } catch (error) {
        if (ticket === starts) showUnavailable(program);
        return;
      }
    }
    if (ticket !== starts) return;  // chosen again meanwhile: the last choice runs
    await stop();
    if (ticket !== starts) return;
    const current = {
      program, module: null, stopping: false, exited: false, exitCode: null, lastError: "",
      seed: params.has("seed") ? Number(params.get("seed")) : pickSeed(),
      keys: params.has("keys") ? params.get("keys") : null,
    };
    current.end = new Promise((resolve) => { current.resolveEnd = resolve; });
    run = current;
    params.set("program", program);
    history.replaceState(null, "", "?" + params.toString());
    screenText.reset();
    $("intro").hidden = true;
    canvas.hidden = false;
    setLanguage(programLanguage(program));
    layout.now();
    keys.giveToProgram();
    try {
      const factory = await loading;
      const options = {
        canvas: picture.source,
        onPicture: () => picture.draw(),
        noInitialRun: true,
        print: (text) => console.log(text),
        printErr: (text) => {
          console.error(text);
          current.lastError = text;
        },
        onStatus: () => { if (run === current) show(); },
        onScreenText: (text, readOut) => {
          if (run !== current) return;
          screenText.show(text, readOut, language);
          if (readOut) showAfterStatistics(self.spredixReader.statisticsPage(text.split("\n"), language));
          if (readOut) tell(current, {rows: text.split("\n"), language});
        },
        onAbort: (what) => ended(current, -1, String(what)),
        spredixMuted: !sound.wanted(),
      };
      if (embedded) options.wasmBinary = self.spredixEmbeddedWasm();
      const module = await factory(options);
      if (current.stopping) {
        ended(current, 0);  // stopped while it was loading
        return;
      }
      current.module = module;
      keepProgram(program);
      show();
      if (keys.programHasKeys()) canvas.focus();
      const code = await self.spredixCallMain(module, program, programArguments(current));
      ended(current, code);
    } catch (error) {
      ended(current, -1, error && error.message ? error.message : String(error));
    }
  }

  function state() {
    const web = backend();
    return {
      ...(web ? web.state : {}),
      program: run ? run.program : null,
      running: run !== null && run.module !== null && !run.exited,
      exited: run !== null && run.exited,
      exitCode: run ? run.exitCode : null,
      seed: run ? run.seed : null,
      programHasKeys: keys.programHasKeys(),
      announced: screenText.announced(),
    };
  }

  // ---------------------------------------------------------- controls

  // A program chosen here runs for the person at the keyboard: a key script
  // from the address belongs to the run it came with. The seed stays.
  // The running program chosen again changes nothing; another one, while
  // a program runs, takes a second press.
  for (const button of chooser) {
    if (embedded && button.dataset.program !== embedded.program) button.hidden = true;
    button.addEventListener("click", (event) => {
      const program = button.dataset.program;
      if (running() && run.program === program) return;
      if (!available(program)) {
        showUnavailable(program);
        return;
      }
      const choose = () => {
        params.delete("keys");
        notices = [];
        start(program);
      };
      if (running()) secondPress.press(button, event, labels().confirmProgram(programName(program)), choose);
      else choose();
    });
  }
  stopButton.addEventListener("click", (event) => secondPress.press(stopButton, event, labels().confirmStop, () => stop()));
  // The link that repeats the run loads the page anew: while the run goes
  // on, a second press, as for "stop".
  const repeatLink = $("repeat");
  repeatLink.addEventListener("click", (event) => {
    if (!running()) return;
    event.preventDefault();
    secondPress.press(repeatLink, event, labels().confirmRepeat, () => location.assign(repeatLink.href));
  });
  againButton.addEventListener("click", () => { if (run) start(run.program); });
  $("sound").addEventListener("click", (event) => {
    sound.toggle();
    keys.afterClick(event);
  });
  for (const button of sizeButtons) {
    button.addEventListener("click", (event) => {
      setSize(button.dataset.size);
      keys.afterClick(event);
    });
  }
  fullscreenButton.hidden = !document.fullscreenEnabled;
  fullscreenButton.addEventListener("click", (event) => {
    toggleFullscreen();
    keys.afterClick(event);
  });
  document.addEventListener("fullscreenchange", showFullscreenLabel);
  function showAbout(shown) {
    about.hidden = !shown;
    aboutButton.setAttribute("aria-expanded", String(shown));
    if (shown) document.dispatchEvent(new CustomEvent(PANEL_OPENED, {detail: about}));
  }
  aboutButton.addEventListener("click", (event) => {
    showAbout(about.hidden);
    if (about.hidden) keys.afterClick(event);
  });
  $("about-close").addEventListener("click", (event) => {
    showAbout(false);
    keys.afterClick(event);
  });
  // One panel at a time over the picture.
  document.addEventListener(PANEL_OPENED, (event) => { if (event.detail !== about) showAbout(false); });

  if (serviceWorker) navigator.serviceWorker.register("sw.js").catch(() => {});

  // The service worker keeps a program once it has been opened (sw.js).
  function keepProgram(program) {
    if (!serviceWorker) return;
    navigator.serviceWorker.ready.then((registration) => {
      if (registration.active) registration.active.postMessage({keep: program});
    }).catch(() => {});
  }

  // Whether a program can start: online, or kept by the service worker
  // (the self-contained page carries its own).
  function available(program) {
    return !serviceWorker || navigator.onLine || stored.has(program);
  }

  async function findStored() {
    const kept = new Set();
    for (const program of PROGRAMS) {
      const files = await Promise.all([program + ".js", program + ".wasm"].map((file) => caches.match(file)));
      if (files.every(Boolean)) kept.add(program);
    }
    stored = kept;
    show();
  }

  if (serviceWorker) {
    for (const type of ["online", "offline"]) window.addEventListener(type, () => findStored().catch(() => {}));
    findStored().catch(() => {});
  }

  notices = checkAddress(params, embedded, programName);
  history.replaceState(null, "", "?" + params.toString());
  showSize();
  setLanguage(landingLanguage(params, navigator.languages));
  if (embedded && !params.has("program")) params.set("program", embedded.program);
  if (params.has("program")) start(params.get("program"));

  return {
    program: () => (run ? run.program : embedded ? embedded.program : DEFAULT_PROGRAM),
    state,
    // A run of `program` with this seed and key script (null: none), for
    // a class's runs; `watch(fn)` hears of each run's waits and its end.
    startRun: (program, seed, script) => {
      params.set("seed", String(seed));
      if (script === null) params.delete("keys"); else params.set("keys", script);
      notices = [];
      start(program);
    },
    watch: (fn) => watchers.push(fn),
    relayout: () => layout.now(),
    // The page's language before a program runs (the class's program's).
    landIn: (lang) => { if (run === null) setLanguage(lang); },
  };
}
