// SPDX-License-Identifier: MIT
"use strict";
// The "many runs" panel's worker: the batch mode (--runs) of the same
// program module that the page runs, in a thread of its own, so that the
// program on the page keeps its screen and keys meanwhile.
//
// In: {program, args, wasm}: the program's name, the batch's arguments and,
// for the self-contained page, the module's wasm (its script then comes
// first in this worker's own script); later {stop: true}, which ends the
// batch after the run under way, its summary covering the runs done.
// Out, while it runs: {progress: [done, runs]} a few times a second and
// {csv: ArrayBuffer}, the CSV file's bytes in parts of PART_BYTES, in
// order. Once at the end: {code, summary, errors, chart, scalesChart,
// progress}: main's exit code, the lines of stdout and of stderr, the chart
// files the arguments asked for (the bytes, or null) and the runs done.
const CHART = "/chart.bmp";
const SCALES_CHART = "/scales.bmp";
// The CSV goes to the page as it is written: a file in this folder keeps
// none of its bytes in the module's memory.
const CSV_FOLDER = "/csv/";
const PART_BYTES = 1 << 20;
const PROGRESS_MS = 200;  // between progress messages
const YIELD_MS = 100;     // between turns of the event loop, for "stop"

let stopAsked = false;
let progress = null;  // [done, runs] after the last run

function chartOf(module, path) {
  try {
    return module.FS.readFile(path);
  } catch (error) {
    return null;  // not asked for, or not written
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
    if (stopAsked) return 2;
    if (now - lastYield >= YIELD_MS) {
      lastYield = now;
      return 1;
    }
    return 0;
  };
}

async function runBatch({program, args, wasm}) {
  const summary = [];
  const errors = [];
  try {
    if (typeof self.spredixCallMain !== "function") importScripts("program_module.js");
    if (typeof self[program] !== "function") importScripts(program + ".js");
    const options = {
      noInitialRun: true,
      print: (text) => summary.push(text),
      printErr: (text) => errors.push(text),
      spredixBatchTick: batchTick(),
    };
    if (wasm) options.wasmBinary = new Uint8Array(wasm);
    const module = await self[program](options);
    const sendRest = sendCsvInParts(module.FS);
    const code = await self.spredixCallMain(module, program, args);
    sendRest();
    // Written by a whole batch and by one stopped early (the Break code).
    const chart = chartOf(module, CHART);
    const scalesChart = chartOf(module, SCALES_CHART);
    const transfer = [chart, scalesChart].filter((bytes) => bytes).map((bytes) => bytes.buffer);
    self.postMessage({code, summary, errors, chart, scalesChart, progress}, transfer);
  } catch (error) {
    errors.push(error && error.message ? error.message : String(error));
    self.postMessage({code: -1, summary, errors, chart: null});
  }
}

self.onmessage = (event) => {
  if (event.data.stop) {
    stopAsked = true;
    return;
  }
  runBatch(event.data);
};
