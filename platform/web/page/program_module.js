// SPDX-License-Identifier: MIT
"use strict";
// What the page (page.mjs), its "many runs" panel (batch_panel.mjs) and the
// panel's worker (batch_worker.js) share to start a program module.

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
