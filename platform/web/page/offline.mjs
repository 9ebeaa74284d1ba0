// SPDX-License-Identifier: MIT
// Writes one self-contained page per program: the page with its style, its
// scripts (the "many runs" panel's worker among them), the program's module
// script and the program's wasm (as base64) inlined, so that the file runs
// when opened from disk. The page's modules (main.mjs and what it imports)
// go in as data: addresses through an import map: a page from disk may load
// no other file.
//
//   node offline.mjs SITE_DIR OUT_DIR PROGRAM...
import fs from "node:fs";
import path from "node:path";

const [site, out, ...programs] = process.argv.slice(2);
const read = (name) => fs.readFileSync(path.join(site, name), "utf8");

// Inside <script> and <style> the HTML parser only looks for the closing
// tag (and "<!--" in scripts); neither may appear in what is inlined.
function inlined(text, tag, what) {
  if (text.includes("<!--")) throw new Error(`${what} contains "<!--"`);
  return text.replace(new RegExp("</" + tag, "gi"), "<\\/" + tag);
}

function replaceOnce(text, from, to) {
  if (!text.includes(from)) throw new Error(`index.html has no ${from}`);
  return text.replace(from, () => to);
}

// The page's modules for an import map: each module's imports of the
// others (from "./NAME.mjs") become "spredix:NAME.mjs", which the map
// turns into the module's data: address, so that each module is inlined
// once. Starting from main.mjs, the modules it imports in turn.
function moduleMap() {
  const imports = {};
  const pending = ["main.mjs"];
  while (pending.length > 0) {
    const name = pending.pop();
    if (("spredix:" + name) in imports) continue;
    const text = read(name).replace(/(\bfrom\s+)"\.\/([\w.]+\.mjs)"/g, (_, from, imported) => {
      pending.push(imported);
      return `${from}"spredix:${imported}"`;
    });
    if (/\bimport\b[^;]*"\.\//.test(text)) throw new Error(`${name}: an import this file cannot inline`);
    imports["spredix:" + name] = "data:text/javascript;base64," + Buffer.from(text).toString("base64");
  }
  return JSON.stringify({imports});
}

fs.mkdirSync(out, {recursive: true});
const index = read("index.html");
const style = `<style>\n${inlined(read("style.css"), "style", "style.css")}</style>`;
for (const program of programs) {
  const wasm = fs.readFileSync(path.join(site, program + ".wasm")).toString("base64");
  // The "many runs" panel makes its worker from the module's script and
  // the worker's (kept as text: type text/plain does not run).
  const script = (text, attributes = "") => `<script${attributes}>\n${text}\n</script>`;
  const scripts = [
    script(`window.spredixEmbedded = {program: ${JSON.stringify(program)}, wasm: "${wasm}"};`),
    script(inlined(read(program + ".js"), "script", program + ".js"), ' id="spredix-module"'),
    script(inlined(read("program_module.js"), "script", "program_module.js"), ' id="spredix-program-module"'),
    script(inlined(read("reader.js"), "script", "reader.js")),
    script(inlined(read("picture.js"), "script", "picture.js")),
    script(inlined(read("layout.js"), "script", "layout.js")),
    script(inlined(read("batch_worker.js"), "script", "batch_worker.js"), ' type="text/plain" id="spredix-batch-worker"'),
    script(moduleMap(), ' type="importmap"'),
    script('import "spredix:main.mjs";', ' type="module"'),
  ].join("\n");
  let html = replaceOnce(index, '<link rel="stylesheet" href="style.css">', style);
  // The class's bar shows only on a class server's page.
  html = replaceOnce(html, '<link rel="stylesheet" href="class.css">', "");
  html = replaceOnce(html, '<script src="program_module.js"></script>', "");
  html = replaceOnce(html, '<script src="reader.js"></script>', "");
  html = replaceOnce(html, '<script src="picture.js"></script>', "");
  html = replaceOnce(html, '<script src="layout.js"></script>', "");
  html = replaceOnce(html, '<script type="module" src="main.mjs"></script>', scripts);
  fs.writeFileSync(path.join(out, program + ".html"), html);
}
