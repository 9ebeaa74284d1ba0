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
// pictureCurrent, sound, muted, keyLog, text) and the page's (program,
// running, exited, exitCode, seed, programHasKeys, announced: the lines
// last read out).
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
      soundOn: "sound on",
      soundOff: "sound off",
      stop: "stop",
      confirmStop: "press again to stop",
      confirmProgram: (name) => `press again for ${name}`,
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
      chord: "Ctrl+F6 or Ctrl+M: the keys go to these buttons; click the picture or press Enter on it to give them back",
      canvas: "The program's screen; it takes the keyboard",
      canvasOutside: "The program's screen; press Enter to give it the keyboard",
      keypad: "Keys",
      key: "key",
      breakKey: "Break",
      confirmBreak: "Break: press again",
      text: "Text on the screen",
      loading: "loading\u2026",
      ended: "program ended",
      endedWithCode: (code) => "program ended, exit code " + code,
      seed: (seed) => "seed " + seed,
      badProgram: (name, instead) => `There is no program "${name}" here: "${instead}" runs instead.`,
      badSeed: (seed) => `The seed "${seed}" is not a whole number from 0 to ${LARGEST_SEED}: the page picked one itself.`,
      badKeys: (error) => `The key script in the address was not understood (${error}): the program runs without it.`,
      controlInKeys: (code, at) => `The key script in the address has a control character (${code}) at position ${at}: ` +
                                   "the program runs without it.",
    },
    nl: {
      title: "SPREDIX: random verdeling binnen een ruimte",
      chooser: "Programma",
      sound: "klik voor geluid",
      soundOn: "geluid aan",
      soundOff: "geluid uit",
      stop: "stoppen",
      confirmStop: "nog eens drukken om te stoppen",
      confirmProgram: (name) => `nog eens drukken voor ${name}`,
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
      chord: "Ctrl+F6 of Ctrl+M: de toetsen gaan naar deze knoppen; klik op het beeld of druk er Enter op om ze terug te geven",
      canvas: "Het scherm van het programma; het neemt het toetsenbord",
      canvasOutside: "Het scherm van het programma; druk op Enter om het het toetsenbord te geven",
      keypad: "Toetsen",
      key: "toets",
      breakKey: "Break",
      confirmBreak: "Break: nog eens",
      text: "Tekst op het scherm",
      loading: "laden\u2026",
      ended: "programma beëindigd",
      endedWithCode: (code) => "programma beëindigd, afsluitcode " + code,
      seed: (seed) => "seed " + seed,
      badProgram: (name, instead) => `Er is hier geen programma "${name}": "${instead}" loopt in de plaats.`,
      badSeed: (seed) => `De seed "${seed}" is geen geheel getal van 0 tot ${LARGEST_SEED}: de pagina koos er zelf een.`,
      badKeys: (error) => `Het toetsenscript in het adres werd niet begrepen (${error}): het programma loopt zonder.`,
      controlInKeys: (code, at) => `Het toetsenscript in het adres heeft een stuurteken (${code}) op positie ${at}: ` +
                                   "het programma loopt zonder.",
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
  const programNames = new Map(chooser.map((button) => [button.dataset.program, button.textContent]));
  const programName = (program) => programNames.get(program);

  // ---------------------------------------------------------- address

  function validProgram(name) {
    return PROGRAMS.includes(name) && (!embedded || embedded.program === name);
  }

  function validSeed(text) {
    return /^[0-9]{1,10}$/.test(text) && Number(text) <= LARGEST_SEED;
  }

  // The first control character in a key script, as "U+0000" and its
  // position from 1, or null. An address cannot carry a line end that a
  // keys file could (where it is ignored): any of them is a mistake.
  function controlCharacter(script) {
    const at = script.search(/[\u0000-\u001f\u007f-\u009f]/);
    if (at < 0) return null;
    return {code: "U+" + script.charCodeAt(at).toString(16).toUpperCase().padStart(4, "0"), at: at + 1};
  }

  // A bad ?program=, ?seed= or &keys= is named in a notice and left out of
  // the address; the page goes on with the default. An address that names
  // no program but a seed or keys starts the default program.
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
    const control = params.has("keys") ? controlCharacter(params.get("keys")) : null;
    if (control) {
      notices.push((l) => l.controlInKeys(control.code, control.at));
      params.delete("keys");
    }
    if (!params.has("program") && (notices.length > 0 || params.has("seed") || params.has("keys"))) {
      params.set("program", embedded ? embedded.program : DEFAULT_PROGRAM);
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

  // Ctrl+F6, or Ctrl+M for keyboards whose function keys need Fn; the
  // letter by its place too, for layouts without a Latin M.
  const isChord = (e) => (e.key === "F6" || e.key === "m" || e.key === "M" || e.code === "KeyM") &&
                         e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey;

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

  // The focus lands on "about", which ends nothing when pressed.
  function takeKeysFromProgram() {
    programHasKeys = false;
    showKeyOwner();
    // A harmless control: "about", or the menu it is folded into.
    (aboutButton.offsetParent !== null ? aboutButton : menuButton).focus();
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
      // The backend still sees F6 (or M) go down, and takes no key from it:
      // the Ctrl of the chord is then no Ctrl alone at its release.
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


  // Break (Ctrl+Break for the program) ends the run: a second press, as
  // for "stop".
  for (const button of keypad.querySelectorAll("button")) {
    button.addEventListener("pointerdown", (event) => event.preventDefault());
    const key = button.dataset.key;
    button.addEventListener("click", () => {
      if (key === "Cancel") pressTwice(button, labels().confirmBreak, () => sendKey(key));
      else sendKey(key);
    });
  }

  // ---------------------------------------------------------- screen text

  // The text copy of the screen follows the program's waits, as a reader
  // hears it (reader.js); it is also the picture's description. The live
  // region reads out, at each wait for a key or an answer, what changed
  // since the last of those, and is emptied soon after, so that a reader
  // in browse mode does not find the text twice.
  const LIVE_MS = 1500;
  let readRows = [];  // the rows as read out last
  let editRow = -1;   // the row of the answer being typed
  let announced = ""; // the last lines read out, for scripted visits
  let liveTimer = 0;

  function announce(lines) {
    announced = lines.join("\n");
    announcer.replaceChildren(...lines.map((text) => {
      const line = document.createElement("p");
      line.textContent = text;
      return line;
    }));
    clearTimeout(liveTimer);
    liveTimer = setTimeout(() => announcer.replaceChildren(), LIVE_MS);
  }

  function showScreenText(current, text, readOut) {
    if (run !== current) return;
    const rows = text.split("\n").slice(0, 30).map((row) => row.trimEnd());
    const lines = self.spredixReader.spoken(rows, language);
    let last = lines.length;
    while (last > 0 && lines[last - 1] === "") --last;
    screenRows.textContent = lines.slice(0, last).join("\n");
    if (!readOut) return;
    const said = self.spredixReader.announcement(readRows, rows, editRow, language);
    readRows = rows;
    editRow = said.editRow;
    if (said.lines.length > 0) announce(said.lines);
  }

  // ---------------------------------------------------------- second press

  // While a program runs, a control that would end it acts only on a
  // second press within CONFIRM_MS, and says so after the first: a stray
  // tap loses nothing.
  const CONFIRM_MS = 4000;
  let pending = null;  // {button, text, timer}

  function clearPending() {
    if (pending === null) return;
    clearTimeout(pending.timer);
    pending.button.textContent = pending.text;
    pending.button.classList.remove("confirm");
    pending = null;
  }

  function pressTwice(button, confirmText, action) {
    if (pending !== null && pending.button === button) {
      clearPending();
      action();
      return;
    }
    clearPending();
    pending = {button, text: button.textContent, timer: setTimeout(clearPending, CONFIRM_MS)};
    button.textContent = confirmText;
    button.classList.add("confirm");
    announce([confirmText]);
  }

  // ---------------------------------------------------------- sound

  // On or off, remembered; until the browser lets the page play (a click
  // or a key on it), "click for sound".
  const SOUND_KEY = "spredix.sound";
  let soundWanted = true;
  try {
    soundWanted = localStorage.getItem(SOUND_KEY) !== "off";
  } catch (e) { /* no storage: on */ }

  function showSound(web) {
    const state = web ? web.state.sound : "none";
    soundButton.hidden = !web || !web.setMuted;  // no sound in this browser
    const on = soundWanted && state === "running";
    soundButton.setAttribute("aria-pressed", String(on));
    soundButton.classList.toggle("waiting", soundWanted && state === "suspended");
    const l = labels();
    soundButton.textContent = !soundWanted ? l.soundOff : on ? l.soundOn : l.sound;
  }

  function toggleSound() {
    const web = run && run.module && run.module.spredixWeb;
    const playing = web && web.state.sound === "running";
    // A press on "click for sound" is the gesture that lets it play.
    soundWanted = !soundWanted || !playing;
    try { localStorage.setItem(SOUND_KEY, soundWanted ? "on" : "off"); } catch (e) { /* not kept */ }
    if (web && web.setMuted) web.setMuted(!soundWanted);
    show();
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
    showSound(running ? run.module && run.module.spredixWeb : null);
    if (!running) clearPending();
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
    editRow = -1;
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
        spredixMuted: !soundWanted,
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
      announced,
    };
  };

  // ---------------------------------------------------------- controls

  // A program chosen here runs for the person at the keyboard: a key script
  // from the address belongs to the run it came with. The seed stays.
  // The running program chosen again changes nothing; another one, while
  // a program runs, takes a second press.
  for (const button of chooser) {
    if (embedded && button.dataset.program !== embedded.program) button.hidden = true;
    button.addEventListener("click", () => {
      const program = button.dataset.program;
      const running = run !== null && !run.exited;
      if (running && run.program === program) return;
      const choose = () => {
        params.delete("keys");
        notices = [];
        start(program);
      };
      if (running) pressTwice(button, labels().confirmProgram(programName(program)), choose);
      else choose();
    });
  }
  stopButton.addEventListener("click", () => pressTwice(stopButton, labels().confirmStop, () => stop()));
  againButton.addEventListener("click", () => { if (run) start(run.program); });
  soundButton.addEventListener("click", (event) => {
    toggleSound();
    afterClick(event);
  });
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

  const serviceWorker = !embedded && "serviceWorker" in navigator && location.protocol !== "file:";
  if (serviceWorker) navigator.serviceWorker.register("sw.js").catch(() => {});

  // The service worker keeps a program once it has been opened (sw.js).
  function keepProgram(program) {
    if (!serviceWorker) return;
    navigator.serviceWorker.ready.then((registration) => {
      if (registration.active) registration.active.postMessage({keep: program});
    }).catch(() => {});
  }

  checkAddress();
  for (const button of sizeButtons) button.setAttribute("aria-pressed", String(button.dataset.size === size));
  setLanguage("en");
  if (embedded && !params.has("program")) params.set("program", embedded.program);
  if (params.has("program")) start(params.get("program"));
})();
