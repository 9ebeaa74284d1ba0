// SPDX-License-Identifier: MIT
// What the page's address asks for (?program=NAME&seed=N&keys=SCRIPT), the
// arguments a run gets from it and the address that repeats a run. Pure
// functions of URLSearchParams.
export const PROGRAMS = ["spredix_nl", "spredix_en", "spredix_en_fast"];
export const DEFAULT_PROGRAM = "spredix_en";
export const LARGEST_SEED = 4294967295;

// A program of this page; the self-contained page (embedded) has one.
export function validProgram(name, embedded) {
  return PROGRAMS.includes(name) && (!embedded || embedded.program === name);
}

export function validSeed(text) {
  return /^[0-9]{1,10}$/.test(text) && Number(text) <= LARGEST_SEED;
}

// The first control character in a key script, as "U+0000" and its
// position from 1, or null. An address cannot carry a line end that a
// keys file could (where it is ignored): any of them is a mistake.
export function controlCharacter(script) {
  const at = script.search(/[\u0000-\u001f\u007f-\u009f]/);
  if (at < 0) return null;
  return {code: "U+" + script.charCodeAt(at).toString(16).toUpperCase().padStart(4, "0"), at: at + 1};
}

// A bad ?program=, ?seed= or &keys= is left out of `params` (changed in
// place) and named in a notice (a function of the labels); the page goes
// on with the default. An address that names no program but a seed or
// keys starts the default program. Returns the notices.
export function checkAddress(params, embedded, programName) {
  const notices = [];
  const fallback = embedded ? embedded.program : DEFAULT_PROGRAM;
  if (params.has("program") && !validProgram(params.get("program"), embedded)) {
    const bad = params.get("program");
    notices.push((l) => l.badProgram(bad.slice(0, 60), programName(fallback)));
    params.set("program", fallback);
  }
  if (params.has("seed") && !validSeed(params.get("seed"))) {
    const bad = params.get("seed");
    notices.push((l) => l.badSeed(bad.slice(0, 60)));
    params.delete("seed");
  }
  const control = params.has("keys") ? controlCharacter(params.get("keys")) : null;
  if (control) {
    notices.push((l) => l.controlInKeys(control.code, control.at));
    params.delete("keys");
  }
  if (!params.has("program") && (notices.length > 0 || params.has("seed") || params.has("keys"))) {
    params.set("program", fallback);
  }
  return notices;
}

// The program's arguments for a run {seed, keys}.
export function programArguments(run) {
  const args = ["--seed", String(run.seed)];
  if (run.keys !== null) args.push("--keys", run.keys);
  return args;
}

export function repeatAddress(run) {
  const repeat = new URLSearchParams({program: run.program, seed: String(run.seed)});
  if (run.keys !== null) repeat.set("keys", run.keys);
  return "?" + repeat.toString();
}

export const LANGUAGES = ["en", "nl"];

// The language of a program's texts.
export const programLanguage = (program) => (program === "spredix_nl" ? "nl" : "en");

// The page's language before a program runs: the address's ?lang=, else
// the first of the browser's languages (navigator.languages) the page
// has, else English.
export function landingLanguage(params, browserLanguages) {
  if (LANGUAGES.includes(params.get("lang"))) return params.get("lang");
  for (const tag of browserLanguages || []) {
    const primary = tag.toLowerCase().split("-")[0];
    if (LANGUAGES.includes(primary)) return primary;
  }
  return "en";
}
