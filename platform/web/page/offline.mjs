// Writes one self-contained page per program: the page with its style, its
// script, the program's module script and the program's wasm (as base64)
// inlined, so that the file runs when opened from disk.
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

fs.mkdirSync(out, {recursive: true});
const index = read("index.html");
const style = `<style>\n${inlined(read("style.css"), "style", "style.css")}</style>`;
for (const program of programs) {
  const wasm = fs.readFileSync(path.join(site, program + ".wasm")).toString("base64");
  const scripts = [
    `window.spredixEmbedded = {program: ${JSON.stringify(program)}, wasm: "${wasm}"};`,
    inlined(read(program + ".js"), "script", program + ".js"),
    inlined(read("page.js"), "script", "page.js"),
  ].map((text) => `<script>\n${text}\n</script>`).join("\n");
  let html = replaceOnce(index, '<link rel="stylesheet" href="style.css">', style);
  html = replaceOnce(html, '<script src="page.js"></script>', scripts);
  fs.writeFileSync(path.join(out, program + ".html"), html);
}
