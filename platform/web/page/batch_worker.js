// SPDX-License-Identifier: MIT
"use strict";
// A "many runs" worker: the batch mode (--runs) of the same program module
// that the page runs, in a thread of its own, so that the program on the
// page keeps its screen and keys meanwhile. The panel (batch_panel.mjs)
// spreads a batch over several of these, each running one block of runs
// after another in its module, and ends with a run that sums the blocks up.
//
// In: first {load: program, build, wasm}: the program's name, the build
// to load (its files' and module factory's name: the program's own, or its
// SIMD build where the browser has wasm SIMD; the program's own when left
// out, or when that build cannot be loaded, offline before it was stored)
// and, for the self-contained page, the module's wasm (its script then
// comes first in this worker's own script); the module is loaded at once
// and kept. Then
// {batch, args, write, read}, each run in turn: run main with these
// arguments, after writing the files `write` ({path: text}), and hand back
// the files at the paths `read`; `batch` tells the panel's batches apart.
// {stop: batch} ends that batch's run under way after its current run, and
// each later run of it after its first, so that the summary covers the
// runs done.
// Out, while main runs: {progress: [done, runs]} a few times a second and
// {csv: ArrayBuffer}, the bytes main writes to a file in CSV_FOLDER, in
// parts of PART_BYTES, in order. At the end of each: {code, summary,
// errors, files, progress, ms}: main's exit code, the lines of stdout and
// of stderr, each file asked for ({path: bytes}, null where main wrote
// none), the runs done and the milliseconds main took; code -1 when the
// module could not be loaded or main threw.
// The CSV goes to the page as it is written: a file in this folder keeps
// none of its bytes in the module's memory.
const CSV_FOLDER = "/csv/";
const PART_BYTES = 1 << 20;
const PROGRESS_MS = 200;  // between progress messages
const YIELD_MS = 100;     // between turns of the event loop, for "stop"

let stopped = null;  // the batch whose stop was asked for
let batch = null;    // the batch of the run under way
// The program, its module and the sender of the CSV's last part, once
// loading has begun.
let loaded = null;
let lines = {summary: [], errors: []};  // the lines of the run under way
let queue = Promise.resolve();  // the runs of main asked for, one after another
let progress = null;  // [done, runs] after the last run

// A file main wrote, taken out of the module's files so that a later run
// does not find it; null when main wrote none.
function takeFile(FS, path) {
  try {
    const bytes = FS.readFile(path);
    FS.unlink(path);
    return bytes;
  } catch (error) {
    return null;
  }
}

// Writes to the CSV folder go to the page in parts instead of into the
// file, which stays empty; the batch's rename of the finished file still
// works on it.
function sendCsvInParts(FS) {
  let part = new Uint8Array(PART_BYTES);
  let filled = 0;
  const send = () => {
    if (filled === 0) return;
    const bytes = part.slice(0, filled).buffer;
    self.postMessage({csv: bytes}, [bytes]);
    filled = 0;
  };
  const write = FS.write;
  FS.write = function (stream, buffer, offset, length, position, canOwn) {
    if (!stream.path || !stream.path.startsWith(CSV_FOLDER)) {
      return write.call(FS, stream, buffer, offset, length, position, canOwn);
    }
    for (let at = 0; at < length;) {
      const n = Math.min(length - at, PART_BYTES - filled);
      part.set(buffer.subarray(offset + at, offset + at + n), filled);
      filled += n;
      at += n;
      if (filled === PART_BYTES) send();
    }
    stream.position = (stream.position || 0) + length;
    return length;
  };
  FS.mkdir(CSV_FOLDER);
  return send;
}

// The batch's hook between runs (platform/web/batch_worker_link.cpp).
function batchTick() {
  let lastProgress = -Infinity;
  let lastYield = performance.now();
  return (done, runs) => {
    progress = [done, runs];
    const now = performance.now();
    if (now - lastProgress >= PROGRESS_MS) {
      lastProgress = now;
      self.postMessage({progress: [done, runs]});
    }
    if (stopped === batch) return 2;
    if (now - lastYield >= YIELD_MS) {
      lastYield = now;
      return 1;
    }
    return 0;
  };
}

// The module of the build `name`, its script loaded once.
function loadBuild(name, wasm) {
  if (typeof self[name] !== "function") importScripts(name + ".js");
  const options = {
    noInitialRun: true,
    print: (text) => lines.summary.push(text),
    printErr: (text) => lines.errors.push(text),
    spredixBatchTick: batchTick(),
  };
  if (wasm) options.wasmBinary = new Uint8Array(wasm);
  return self[name](options);
}

async function load(program, build, wasm) {
  if (typeof self.spredixCallMain !== "function") importScripts("program_module.js");
  let module = null;
  if (build && build !== program) {
    try {
      module = await loadBuild(build, null);
    } catch (error) {
      module = null;  // the program's own build instead
    }
  }
  if (module === null) module = await loadBuild(program, wasm);
  return {program, module, sendRest: sendCsvInParts(module.FS)};
}

async function run({batch: which, args, write = {}, read = []}) {
  batch = which;
  lines = {summary: [], errors: []};
  const {summary, errors} = lines;
  try {
    const {program, module, sendRest} = await loaded;
    for (const [path, text] of Object.entries(write)) module.FS.writeFile(path, text);
    progress = null;
    const started = performance.now();
    const code = await self.spredixCallMain(module, program, args);
    const ms = performance.now() - started;
    sendRest();
    const files = {};
    for (const path of read) files[path] = takeFile(module.FS, path);
    for (const path of Object.keys(write)) takeFile(module.FS, path);
    const transfer = Object.values(files).filter((bytes) => bytes).map((bytes) => bytes.buffer);
    self.postMessage({code, summary, errors, files, progress, ms}, transfer);
  } catch (error) {
    errors.push(error && error.message ? error.message : String(error));
    self.postMessage({code: -1, summary, errors, files: {}, progress});
  }
}

self.onmessage = (event) => {
  const data = event.data;
  if ("load" in data) {
    loaded = load(data.load, data.build, data.wasm);
    loaded.catch(() => {});  // the runs report it
  } else if ("stop" in data) {
    stopped = data.stop;
  } else {
    queue = queue.then(() => run(data));
  }
};
