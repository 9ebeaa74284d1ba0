// SPDX-License-Identifier: MIT
"use strict";
// Keeps the page and the three programs for use without a network: the
// worker stores them all when it is installed and serves them from the
// store first. tools/web.sh writes the build's version into VERSION, so
// that a new build installs a new worker, which replaces the old files.
const VERSION = "unversioned";
const STORE = "spredix-" + VERSION;
const PROGRAMS = ["spredix_nl", "spredix_en", "spredix_en_fast"];
const FILES = ["./", "program_module.js", "picture.js", "layout.js", "page.js", "style.css", "batch_panel.js", "batch_worker.js", ...PROGRAMS.flatMap((p) => [p + ".js", p + ".wasm"])];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(STORE).then((store) => store.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith("spredix-") && n !== STORE)
                                      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The page's address carries the program and its seed: any query gives
// the same stored page.
self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  const url = new URL(event.request.url);
  const page = url.pathname.endsWith("/") || url.pathname.endsWith("/index.html");
  const key = page ? new URL("./", self.registration.scope).href : event.request;
  event.respondWith(caches.open(STORE)
    .then((store) => store.match(key, {ignoreSearch: true}))
    .then((stored) => stored || fetch(event.request)));
});
