// SPDX-License-Identifier: MIT
"use strict";
// What the page (page.mjs), its "many runs" panel (batch_panel.mjs), the
// panel's worker (batch_worker.js) and the service worker (sw.js) share to
// start a program module and to name its builds.

// main(argc, argv) of a program module with the strings in the module's
// memory; the promise gives main's result once its last wait has returned.
self.spredixCallMain = function (module, program, args) {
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
  return module.ccall("main", "number", ["number", "number"], [pointers.length, argv], {async: true});
};

// The self-contained page's wasm, inlined as base64 (window.spredixEmbedded).
self.spredixEmbeddedWasm = function () {
  const text = atob(self.spredixEmbedded.wasm);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
};

// A program's build with wasm SIMD, NAME_simd.js and NAME_simd.wasm beside
// the program's own (tools/web.sh): the same program, its counting across
// scales in SIMD lanes.
self.spredixSimdBuild = function (program) {
  return program + "_simd";
};

// Whether this browser runs wasm SIMD: it validates a module whose one
// function makes a SIMD value (i32.const 0, i8x16.splat). A browser
// without it (Safari before 16.4) cannot load a SIMD build at all.
self.spredixHasWasmSimd = function () {
  const probe = [0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 15, 11];
  try {
    return typeof WebAssembly === "object" && WebAssembly.validate(new Uint8Array(probe));
  } catch (error) {
    return false;
  }
};

// The build of a program that a "many runs" worker loads.
self.spredixBatchBuild = function (program) {
  return self.spredixHasWasmSimd() ? self.spredixSimdBuild(program) : program;
};
