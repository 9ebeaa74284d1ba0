// SPDX-License-Identifier: MIT
"use strict";
// Keeps the page for use without a network: the worker stores the page's
// own files when it is installed, and each program (its .js and .wasm) once
// it has been opened, so that a first visit fetches one program, not three.
// It serves from the store first. tools/web.sh writes the build's version
// into VERSION, so that a new build installs a new worker, which replaces
// the old files.
const VERSION = "unversioned";
const STORE = "spredix-" + VERSION;
const PROGRAMS = ["spredix_nl", "spredix_en", "spredix_en_fast"];
// The page's own files; tools/web.sh writes the build's list here.
const PAGE = ["./"];
importScripts("program_module.js");  // the builds' names
const programFiles = (program) => [program + ".js", program + ".wasm"];
// Each program and its SIMD build, which the "many runs" worker fetches
// where the browser has wasm SIMD and which is kept once fetched (without
// it, the worker offline runs the program's own build).
const PROGRAM_FILES = new Set(PROGRAMS.flatMap((p) => [p, self.spredixSimdBuild(p)]).flatMap(programFiles));

self.addEventListener("install", (event) => {
  // Checked with the server ("no-cache"): the browser's cache may still hold
  // an earlier build's files, which a new store must not keep.
  const fresh = PAGE.map((file) => new Request(file, {cache: "no-cache"}));
  event.waitUntil(caches.open(STORE).then((store) => store.addAll(fresh)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith("spredix-") && n !== STORE)
                                      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The page says which program it opened: on a first visit it loaded the
// program before this worker was there to keep it. The browser's own cache
// most often still has the files: the server only confirms them, and they
// do not cross the network again.
self.addEventListener("message", (event) => {
  const program = event.data && event.data.keep;
  if (!PROGRAMS.includes(program)) return;
  event.waitUntil(caches.open(STORE).then((store) => Promise.all(programFiles(program).map(async (file) => {
    if (await store.match(file)) return;
    const response = await fetch(new Request(file, {cache: "no-cache"}));
    if (response.ok) await store.put(file, response);
  }))));
});

// The page's address carries the program and its seed: any query gives
// the same stored page. A program fetched from the network is kept.
self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  const url = new URL(event.request.url);
  if (url.pathname.includes("/api/")) return;  // the class server's answers are never kept
  const page = url.pathname.endsWith("/") || url.pathname.endsWith("/index.html");
  const key = page ? new URL("./", self.registration.scope).href : event.request;
  const file = url.pathname.slice(url.pathname.lastIndexOf("/") + 1);
  event.respondWith(caches.open(STORE).then(async (store) => {
    const stored = await store.match(key, {ignoreSearch: true});
    if (stored) return stored;
    const response = await fetch(event.request);
    if (response.ok && url.origin === self.location.origin && PROGRAM_FILES.has(file)) {
      // Kept while the page already gets the program.
      event.waitUntil(store.put(file, response.clone()));
    }
    return response;
  }));
});
