// SPDX-License-Identifier: MIT
"use strict";
// The "many runs" panel's worker: the batch mode (--runs) of the same
// program module that the page runs, in a thread of its own, so that the
// program on the page keeps its screen and keys meanwhile.
//
// In: {program, args, wasm}: the program's name, the batch's arguments and,
// for the self-contained page, the module's wasm (its script then comes
// first in this worker's own script). Out, once: {code, summary, errors,
// chart, scalesChart}: main's exit code, the lines of stdout and of
// stderr, and the chart files the arguments asked for (the bytes, or null).
const CHART = "/chart.bmp";
const SCALES_CHART = "/scales.bmp";

function chartOf(module, path) {
  try {
    return module.FS.readFile(path);
  } catch (error) {
    return null;  // not asked for, or not written
  }
}

self.onmessage = async (event) => {
  const {program, args, wasm} = event.data;
  const summary = [];
  const errors = [];
  try {
    if (typeof self.spredixCallMain !== "function") importScripts("program_module.js");
    if (typeof self[program] !== "function") importScripts(program + ".js");
    const options = {
      noInitialRun: true,
      print: (text) => summary.push(text),
      printErr: (text) => errors.push(text),
    };
    if (wasm) options.wasmBinary = new Uint8Array(wasm);
    const module = await self[program](options);
    const code = await self.spredixCallMain(module, program, args);
    const chart = code === 0 ? chartOf(module, CHART) : null;
    const scalesChart = code === 0 ? chartOf(module, SCALES_CHART) : null;
    const transfer = [chart, scalesChart].filter((bytes) => bytes).map((bytes) => bytes.buffer);
    self.postMessage({code, summary, errors, chart, scalesChart}, transfer);
  } catch (error) {
    errors.push(error && error.message ? error.message : String(error));
    self.postMessage({code: -1, summary, errors, chart: null});
  }
};
