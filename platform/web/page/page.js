// SPDX-License-Identifier: MIT
"use strict";
// One page for the three programs. It loads a program's module (NAME.js and
// NAME.wasm), runs its main with the arguments from the page's address
// (?program=NAME&seed=N&keys=SCRIPT) and shows when it has ended. "start
// again" runs the same program again in a fresh module.
//
// Around the program: the picture's size ("whole" or "fit", full screen;
// picture.js scales it, layout.js lays the page out), an on-screen keypad
// for touch screens, a way out of the program's keys for keyboard users
// (Ctrl+F6), a text copy of the screen for screen readers, the page in the
// program's language, the seed of each run and a service worker that keeps
// the page for use without a network.
//
// window.spredixState() tells what the program is doing, for scripted
// visits: the backend's state (waitingForKey, keysTaken, keysBeforeWait,
// pictureCurrent, sound, keyLog, text) and the page's (program, running,
// exited, exitCode, seed, programHasKeys).
(() => {
  const PROGRAMS = ["spredix_nl", "spredix_en", "spredix_en_fast"];
  const DEFAULT_PROGRAM = "spredix_en";
  const LARGEST_SEED = 4294967295;
  // A self-contained copy of the page (offline/NAME.html) carries its one
  // program: the module's script and its wasm as base64.
  const embedded = window.spredixEmbedded || null;

  const LABELS = {
    en: {
      title: "SPREDIX: random fill of a space",
      chooser: "Program",
      sound: "click for sound",
      stop: "stop",
      again: "start again",
      size: "Picture size",
      whole: "whole",
      fit: "fit",
      menu: "menu",
      keypadButton: "keypad",
      fullscreen: "full screen",
      leaveFullscreen: "leave full screen",
      about: "about",
      repeat: "repeat this run",
      chord: "Ctrl+F6: the keys go to these buttons; click the picture or press Enter on it to give them back",
      canvas: "The program's screen; it takes the keyboard",
      canvasOutside: "The program's screen; press Enter to give it the keyboard",
      keypad: "Keys",
      key: "key",
      text: "Text on the screen",
      loading: "loading\u2026",
      ended: "program ended",
      endedWithCode: (code) => "program ended, exit code " + code,
      seed: (seed) => "seed " + seed,
      badProgram: (name, instead) => `There is no program "${name}" here: "${instead}" runs instead.`,
      badSeed: (seed) => `The seed "${seed}" is not a whole number from 0 to ${LARGEST_SEED}: the page picked one itself.`,
      badKeys: (error) => `The key script in the address was not understood (${error}): "start again" runs without it.`,
    },
    nl: {
      title: "SPREDIX: random verdeling binnen een ruimte",
      chooser: "Programma",
      sound: "klik voor geluid",
      stop: "stoppen",
      again: "opnieuw beginnen",
      size: "Grootte van het beeld",
      whole: "geheel",
      fit: "passend",
      menu: "menu",
      keypadButton: "toetsenblok",
      fullscreen: "volledig scherm",
      leaveFullscreen: "volledig scherm verlaten",
      about: "uitleg",
      repeat: "deze run herhalen",
      chord: "Ctrl+F6: de toetsen gaan naar deze knoppen; klik op het beeld of druk er Enter op om ze terug te geven",
      canvas: "Het scherm van het programma; het neemt het toetsenbord",
      canvasOutside: "Het scherm van het programma; druk op Enter om het het toetsenbord te geven",
      keypad: "Toetsen",
      key: "toets",
      text: "Tekst op het scherm",
      loading: "laden\u2026",
      ended: "programma beëindigd",
      endedWithCode: (code) => "programma beëindigd, afsluitcode " + code,
      seed: (seed) => "seed " + seed,
      badProgram: (name, instead) => `Er is hier geen programma "${name}": "${instead}" loopt in de plaats.`,
      badSeed: (seed) => `De seed "${seed}" is geen geheel getal van 0 tot ${LARGEST_SEED}: de pagina koos er zelf een.`,
      badKeys: (error) => `Het toetsenscript in het adres werd niet begrepen (${error}): "opnieuw beginnen" loopt zonder.`,
    },
  };

  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const stage = $("stage");
  const canvas = $("screen");
  const intro = $("intro");
  const status = $("status");
  const notice = $("notice");
  const soundButton = $("sound");
  const stopButton = $("stop");
  const againButton = $("again");
  const fullscreenButton = $("fullscreen");
  const aboutButton = $("about-button");
  const about = $("about");
  const seedLine = $("seed");
  const keypad = $("keypad");
  const screenRows = $("screen-rows");
  const announcer = $("announce");
  const chooser = [...document.querySelectorAll("#chooser button")];
  const sizeButtons = [...document.querySelectorAll("#size button")];
  const keypadButton = $("keypad-button");
  const menuButton = $("menu-button");

  const factories = new Map();  // program -> promise of its module factory
  let run = null;               // the program running or last run
  let starts = 0;
  let language = "en";
  let notices = [];

  const labels = () => LABELS[language];
  const programName = (program) => document.querySelector(`#chooser [data-program="${program}"]`).textContent;

  // ---------------------------------------------------------- address

  function validProgram(name) {
    return PROGRAMS.includes(name) && (!embedded || embedded.program === name);
  }

  function validSeed(text) {
    return /^[0-9]{1,10}$/.test(text) && Number(text) <= LARGEST_SEED;
  }

  // A bad ?program= or ?seed= is named in a notice and left out of the
  // address; the page goes on with the default.
  function checkAddress() {
    if (params.has("program") && !validProgram(params.get("program"))) {
      const bad = params.get("program");
      const instead = embedded ? embedded.program : DEFAULT_PROGRAM;
      notices.push((l) => l.badProgram(bad.slice(0, 60), programName(instead)));
      params.set("program", instead);
    }
    if (params.has("seed") && !validSeed(params.get("seed"))) {
      const bad = params.get("seed");
      notices.push((l) => l.badSeed(bad.slice(0, 60)));
      params.delete("seed");
    }
    history.replaceState(null, "", "?" + params.toString());
  }

  function pickSeed() {
    if (window.crypto && crypto.getRandomValues) return crypto.getRandomValues(new Uint32Array(1))[0];
    return Math.floor(Math.random() * (LARGEST_SEED + 1));
  }

  function programArguments(current) {
    const args = ["--seed", String(current.seed)];
    if (current.keys !== null) args.push("--keys", current.keys);
    return args;
  }

  function repeatAddress(current) {
    const repeat = new URLSearchParams({program: current.program, seed: String(current.seed)});
    if (current.keys !== null) repeat.set("keys", current.keys);
    return "?" + repeat.toString();
  }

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
    for (const part of about.querySelectorAll("[data-lang]")) part.hidden = part.dataset.lang !== lang;
    about.setAttribute("aria-labelledby", lang === "nl" ? "about-title-nl" : "about-title");
    showFullscreenLabel();
    showKeyOwner();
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

  // "fit" unless the browser keeps "whole" (once called "sharp") from an
  // earlier visit.
  const SIZE_KEY = "spredix.size";
  let size = "fit";
  try {
    if (["whole", "sharp"].includes(localStorage.getItem(SIZE_KEY))) size = "whole";
  } catch (e) { /* no storage: the default */ }

  const picture = window.SpredixPicture.create(canvas);
  window.spredixPicture = picture;  // for scripted visits: the program's picture and what the page shows
  const layout = window.SpredixLayout.create({
    stage, canvas, keypad, picture, menuButton, header: document.querySelector("header"),
    menu: $("header-menu"), mode: () => size,
  });

  function setSize(choice) {
    size = choice;
    try { localStorage.setItem(SIZE_KEY, choice); } catch (e) { /* not kept */ }
    for (const button of sizeButtons) button.setAttribute("aria-pressed", String(button.dataset.size === size));
    layout.now();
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

  // ---------------------------------------------------------- keys

  // The program has the keys while the picture (or nothing) has the focus,
  // unless Ctrl+F6 took them away; the picture gives them back when it is
  // clicked, or on Enter while it has the focus. Keys for the page's own
  // controls never reach the program, so that Tab moves among them.
  let programHasKeys = true;
  let physicalKeyboard = false;
  let touched = false;
  let keypadChoice = null;  // the keypad button's: true shown, false hidden; null: by touch and keys
  const coarsePointer = window.matchMedia ? matchMedia("(pointer: coarse)") : {matches: false};

  const isChord = (e) => e.key === "F6" && e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey;

  function focusOnPicture() {
    const active = document.activeElement;
    return active === canvas || active === null || active === document.body;
  }

  function showKeyOwner() {
    canvas.classList.toggle("outside", !programHasKeys);
    canvas.setAttribute("aria-label", programHasKeys ? labels().canvas : labels().canvasOutside);
  }

  function giveKeysToProgram() {
    programHasKeys = true;
    showKeyOwner();
    if (!canvas.hidden) canvas.focus();
  }

  function takeKeysFromProgram() {
    programHasKeys = false;
    showKeyOwner();
    const first = [stopButton, againButton, ...chooser].find((button) => button.offsetParent !== null);
    (first || menuButton).focus();
  }

  // Before the backend's own listener (registered later, on the same
  // window in the same phase): the page decides who gets the key.
  window.addEventListener("keydown", (event) => {
    if (event.isTrusted && !physicalKeyboard && keypadChoice === null) {
      physicalKeyboard = true;
      showKeypad();
    }
    if (event.target === window) return;  // the keypad's keys
    if (isChord(event)) {
      // The backend still sees F6 go down, and takes no key from it: the
      // Ctrl of the chord is then no Ctrl alone at its release.
      event.preventDefault();
      takeKeysFromProgram();
      return;
    }
    const toProgram = programHasKeys && focusOnPicture();
    if (toProgram) return;
    event.stopImmediatePropagation();  // the page's key: the browser acts on it
    if (event.target === canvas && event.key === "Enter") {
      event.preventDefault();
      giveKeysToProgram();
    }
  }, true);
  // Key releases all reach the backend: a Shift, Ctrl or Alt counts as a
  // key alone only when the backend also saw its press.

  canvas.addEventListener("pointerdown", () => giveKeysToProgram());

  // A control clicked with the mouse hands the keys back to the program if
  // it had them; one pressed from the keyboard (detail 0) keeps the focus.
  function afterClick(event) {
    if (event.detail > 0 && programHasKeys && run && !run.exited) canvas.focus();
  }

  // The keypad types through the backend's own key listener, as the
  // keyboard does; its buttons never take the focus.
  function sendKey(key) {
    window.dispatchEvent(new KeyboardEvent("keydown", {key, bubbles: true, cancelable: true}));
  }

  // On a touch screen without a keyboard, and from the first touch on a
  // touch laptop, until the keypad button hides it; a key typed on a
  // keyboard hides it too, until the next touch. A mouse never shows it.
  function showKeypad() {
    const touchScreen = coarsePointer.matches || touched;
    keypadButton.hidden = !touchScreen;
    keypadButton.setAttribute("aria-pressed", String(!keypad.hidden));
    const automatic = touchScreen && !physicalKeyboard;
    const wanted = (keypadChoice === null ? automatic : keypadChoice) && run !== null && !run.exited;
    if (keypad.hidden === !wanted) return;
    keypad.hidden = !wanted;
    keypadButton.setAttribute("aria-pressed", String(wanted));
    layout.now();
  }

  window.addEventListener("touchstart", () => {
    touched = true;
    physicalKeyboard = false;
    showKeypad();
  }, {capture: true, passive: true});

  keypadButton.addEventListener("click", (event) => {
    keypadChoice = keypad.hidden;
    showKeypad();
    afterClick(event);
  });

  for (const button of keypad.querySelectorAll("button")) {
    button.addEventListener("pointerdown", (event) => event.preventDefault());
    button.addEventListener("click", () => sendKey(button.dataset.key));
  }

  // ---------------------------------------------------------- screen text

  // The text copy of the screen follows the program's waits; the live
  // region reads out, at each wait for a key or an answer, the rows that
  // changed since the last of those.
  let readRows = [];

  function showScreenText(current, text, readOut) {
    if (run !== current) return;
    const rows = text.split("\n").slice(0, 30).map((row) => row.trimEnd());
    let last = rows.length;
    while (last > 0 && rows[last - 1] === "") --last;
    screenRows.textContent = rows.slice(0, last).join("\n");
    if (!readOut) return;
    const changed = rows.filter((row, i) => row !== "" && row !== readRows[i]);
    readRows = rows;
    if (changed.length > 0) {
      announcer.replaceChildren(...changed.map((row) => {
        const line = document.createElement("p");
        line.textContent = row.trim();
        return line;
      }));
    }
  }

  // ---------------------------------------------------------- the run

  function show() {
    const running = run !== null && !run.exited;
    const l = labels();
    for (const button of chooser) {
      button.setAttribute("aria-pressed", String(run !== null && button.dataset.program === run.program));
    }
    stopButton.hidden = !running;
    againButton.hidden = run === null || !run.exited;
    const web = run && run.module && run.module.spredixWeb;
    soundButton.hidden = !(running && web && web.state.sound === "suspended");
    canvas.classList.toggle("ended", run !== null && run.exited);
    if (run === null) {
      status.textContent = "";
    } else if (!run.exited) {
      status.textContent = run.module ? "" : l.loading;
    } else {
      let text = run.exitCode === 0 ? l.ended : l.endedWithCode(run.exitCode);
      if (run.exitCode !== 0 && run.lastError) text += ": " + run.lastError;
      status.textContent = text;
    }
    seedLine.hidden = run === null;
    if (run !== null) {
      $("seed-text").textContent = l.seed(run.seed);
      $("repeat").href = repeatAddress(run);
    }
    notice.hidden = notices.length === 0;
    notice.textContent = notices.map((text) => text(l)).join(" ");
    showKeypad();
  }

  function ended(current, code, error) {
    if (current.exited) return;
    current.exited = true;
    current.exitCode = code;
    if (error) current.lastError = error;
    if (code === 2 && current.keys !== null && params.get("keys") === current.keys) {
      // The key script is the only argument the page does not check itself.
      const why = current.lastError;
      notices.push((l) => l.badKeys(why));
      params.delete("keys");
      history.replaceState(null, "", "?" + params.toString());
    }
    if (run === current) {
      show();
      againButton.focus();
    }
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

  async function start(program) {
    if (!validProgram(program)) return;
    const ticket = ++starts;
    await stop();
    if (ticket !== starts) return;  // chosen again meanwhile: the last choice runs
    const current = {
      program, module: null, stopping: false, exited: false, exitCode: null, lastError: "",
      seed: params.has("seed") ? Number(params.get("seed")) : pickSeed(),
      keys: params.has("keys") ? params.get("keys") : null,
    };
    current.end = new Promise((resolve) => { current.resolveEnd = resolve; });
    run = current;
    params.set("program", program);
    history.replaceState(null, "", "?" + params.toString());
    readRows = [];
    screenRows.textContent = "";
    announcer.replaceChildren();
    intro.hidden = true;
    canvas.hidden = false;
    setLanguage(program === "spredix_nl" ? "nl" : "en");
    layout.now();
    giveKeysToProgram();
    try {
      const factory = await loadFactory(program);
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
        onScreenText: (text, readOut) => showScreenText(current, text, readOut),
        onAbort: (what) => ended(current, -1, String(what)),
      };
      if (embedded) options.wasmBinary = self.spredixEmbeddedWasm();
      const module = await factory(options);
      if (current.stopping) {
        ended(current, 0);  // stopped while it was loading
        return;
      }
      current.module = module;
      show();
      if (programHasKeys) canvas.focus();
      const code = await self.spredixCallMain(module, program, programArguments(current));
      ended(current, code);
    } catch (error) {
      ended(current, -1, error && error.message ? error.message : String(error));
    }
  }

  window.spredixState = () => {
    const web = run && run.module && run.module.spredixWeb;
    return {
      ...(web ? web.state : {}),
      program: run ? run.program : null,
      running: run !== null && run.module !== null && !run.exited,
      exited: run !== null && run.exited,
      exitCode: run ? run.exitCode : null,
      seed: run ? run.seed : null,
      programHasKeys,
    };
  };

  // ---------------------------------------------------------- controls

  // A program chosen here runs for the person at the keyboard: a key script
  // from the address belongs to the run it came with. The seed stays.
  for (const button of chooser) {
    if (embedded && button.dataset.program !== embedded.program) button.hidden = true;
    button.addEventListener("click", () => {
      params.delete("keys");
      notices = [];
      start(button.dataset.program);
    });
  }
  stopButton.addEventListener("click", () => stop());
  againButton.addEventListener("click", () => { if (run) start(run.program); });
  // Clicking the hint is the gesture that lets the backend turn the sound on.
  soundButton.addEventListener("click", () => giveKeysToProgram());
  for (const button of sizeButtons) {
    button.addEventListener("click", (event) => {
      setSize(button.dataset.size);
      afterClick(event);
    });
  }
  fullscreenButton.hidden = !document.fullscreenEnabled;
  fullscreenButton.addEventListener("click", (event) => {
    toggleFullscreen();
    afterClick(event);
  });
  document.addEventListener("fullscreenchange", showFullscreenLabel);
  aboutButton.addEventListener("click", (event) => {
    about.hidden = !about.hidden;
    aboutButton.setAttribute("aria-expanded", String(!about.hidden));
    if (!about.hidden) about.scrollIntoView({block: "nearest"});
    else afterClick(event);
  });

  if (!embedded && "serviceWorker" in navigator && location.protocol !== "file:") {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  }

  checkAddress();
  for (const button of sizeButtons) button.setAttribute("aria-pressed", String(button.dataset.size === size));
  setLanguage("en");
  if (embedded && !params.has("program")) params.set("program", embedded.program);
  if (params.has("program")) start(params.get("program"));
})();
