"use strict";
// One page for the three programs. It loads a program's module (NAME.js and
// NAME.wasm), runs its main with the arguments from the page's address
// (?program=NAME&seed=N&keys=SCRIPT) and shows when it has ended. "start
// again" runs the same program with the same arguments in a fresh module.
//
// window.spredixState() tells what the program is doing, for scripted
// visits: the backend's state (waitingForKey, keysTaken, keysBeforeWait,
// pictureCurrent, sound, keyLog) and the page's (program, running, exited,
// exitCode).
(() => {
  const PROGRAMS = ["spredix_nl", "spredix_en", "spredix_en_fast"];
  const params = new URLSearchParams(location.search);

  const canvas = document.getElementById("screen");
  const intro = document.getElementById("intro");
  const status = document.getElementById("status");
  const soundButton = document.getElementById("sound");
  const stopButton = document.getElementById("stop");
  const againButton = document.getElementById("again");
  const chooser = [...document.querySelectorAll("#chooser button")];

  const factories = new Map();  // program -> promise of its module factory
  let run = null;               // the program running or last run
  let starts = 0;

  function programArguments() {
    const args = [];
    if (params.has("seed")) args.push("--seed", params.get("seed"));
    if (params.has("keys")) args.push("--keys", params.get("keys"));
    return args;
  }

  function loadFactory(program) {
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

  // main(argc, argv) with the strings in the module's memory; the promise
  // gives main's result once its last wait has returned.
  function callMain(module, program, args) {
    const encoder = new TextEncoder();
    const pointers = [program, ...args].map((text) => {
      const bytes = encoder.encode(text);
      const p = module._malloc(bytes.length + 1);
      module.HEAPU8.set(bytes, p);
      module.HEAPU8[p + bytes.length] = 0;
      return p;
    });
    const argv = module._malloc(4 * (pointers.length + 1));
    pointers.forEach((p, i) => { module.HEAPU32[(argv >> 2) + i] = p; });
    module.HEAPU32[(argv >> 2) + pointers.length] = 0;
    return module.ccall("main", "number", ["number", "number"], [pointers.length, argv],
                        {async: true});
  }

  function fitCanvas() {
    // A whole number of device pixels per program pixel, as large as fits.
    const ratio = window.devicePixelRatio || 1;
    const header = document.querySelector("header").offsetHeight;
    const width = document.documentElement.clientWidth;
    const height = window.innerHeight - header;
    const factor = Math.max(1, Math.floor(Math.min(width * ratio / 640, height * ratio / 480)));
    canvas.style.width = (640 * factor / ratio) + "px";
    canvas.style.height = (480 * factor / ratio) + "px";
  }

  function show() {
    const running = run !== null && !run.exited;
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
      status.textContent = run.module ? "" : "loading\u2026";
    } else {
      let text = run.exitCode === 0 ? "program ended" : "program ended, exit code " + run.exitCode;
      if (run.exitCode !== 0 && run.lastError) text += ": " + run.lastError;
      status.textContent = text;
    }
  }

  function ended(current, code, error) {
    if (current.exited) return;
    current.exited = true;
    current.exitCode = code;
    if (error) current.lastError = error;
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
    if (!PROGRAMS.includes(program)) return;
    const ticket = ++starts;
    await stop();
    if (ticket !== starts) return;  // chosen again meanwhile: the last choice runs
    const current = {program, module: null, stopping: false, exited: false, exitCode: null, lastError: ""};
    current.end = new Promise((resolve) => { current.resolveEnd = resolve; });
    run = current;
    params.set("program", program);
    history.replaceState(null, "", "?" + params.toString());
    intro.hidden = true;
    canvas.hidden = false;
    fitCanvas();
    show();
    try {
      const factory = await loadFactory(program);
      const module = await factory({
        canvas,
        noInitialRun: true,
        print: (text) => console.log(text),
        printErr: (text) => {
          console.error(text);
          current.lastError = text;
        },
        onStatus: () => { if (run === current) show(); },
        onAbort: (what) => ended(current, -1, String(what)),
      });
      if (current.stopping) {
        ended(current, 0);  // stopped while it was loading
        return;
      }
      current.module = module;
      show();
      canvas.focus();
      const code = await callMain(module, program, programArguments());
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
    };
  };

  // A program chosen here runs for the person at the keyboard: a key script
  // from the address belongs to the run it came with. The seed stays.
  for (const button of chooser) {
    button.addEventListener("click", () => {
      params.delete("keys");
      start(button.dataset.program);
    });
  }
  stopButton.addEventListener("click", () => stop());
  againButton.addEventListener("click", () => { if (run) start(run.program); });
  // Clicking the hint is the gesture that lets the backend turn the sound on.
  soundButton.addEventListener("click", () => canvas.focus());
  window.addEventListener("resize", fitCanvas);

  if (params.has("program")) start(params.get("program"));
  show();
})();
