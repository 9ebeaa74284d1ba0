// SPDX-License-Identifier: MIT
// The built site served on a free port of localhost, for the benchmarks
// that time the page in a browser.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

const TYPES = {".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".css": "text/css", ".wasm": "application/wasm"};

// Resolves to the server and the site's address (with its closing "/").
export async function serveSite(site) {
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, "http://localhost").pathname;
    const file = path.join(site, name === "/" ? "index.html" : path.normalize(name));
    fs.readFile(file, (error, body) => {
      if (error || !file.startsWith(site)) return response.writeHead(404).end();
      response.writeHead(200, {"content-type": TYPES[path.extname(file)] || "application/octet-stream"}).end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {server, base: `http://127.0.0.1:${server.address().port}/`};
}
