// SPDX-License-Identifier: MIT
// How the "many runs" panel cuts a batch into blocks of consecutive seeds
// for its workers and puts their results together, and what it names and
// shows of it. Pure functions of the batch's record.
export const SEEDS = 2 ** 32;  // run k has seed S + k modulo this
// Starting main for a block costs a few milliseconds, so a block takes
// about this long at the pace of the block before, which a stop loses at
// most per worker; each worker's first block is one run, which sets the
// pace.
export const BLOCK_MS = 200;
// Towards the end the blocks get shorter, at most this share of the runs
// left for each worker, so that the workers end close together; but not
// shorter than this, beside which main's start still costs little.
export const TAIL_SHARE = 0.5;
export const SHORTEST_BLOCK_MS = 25;

// The experiment's options from the form's values, as typed: the program
// checks them. An empty field leaves its option out (the default). The
// runs, the seed and the files are each run's own.
export function experimentArguments({choice, nx, ny, density, distance, scales}) {
  const args = ["--choice", choice];
  const optional = [["--nx", nx], ["--ny", ny], choice === "1" ? ["--density", density] : ["--distance", distance]];
  for (const [option, value] of optional) {
    if (value !== "") args.push(option, value);
  }
  if (scales) args.push("--scales");
  return args;
}

// The next block of consecutive runs, in seed order, for a worker that
// has none, added to current.blocks: its index; null when every run is
// handed out. current: {asked, handedOut, pace (runs a millisecond, null
// before the first block), workers, blocks}.
export function nextBlock(current) {
  const first = current.handedOut;
  const left = current.asked - first;
  if (left <= 0) return null;
  let count = 1;
  if (current.pace !== null) {
    const tail = Math.ceil(TAIL_SHARE * left / current.workers);
    const shortest = Math.floor(current.pace * SHORTEST_BLOCK_MS);
    count = Math.max(shortest, Math.min(Math.floor(current.pace * BLOCK_MS), tail));
  }
  count = Math.min(Math.max(count, 1), left);
  current.handedOut += count;
  current.blocks.push({first, count});
  return current.blocks.length - 1;
}

// The runs done from the first seed on: the blocks in seed order up to
// the first one missing or cut short by "stop", that one's runs done
// included, as the native program merges its chunks. results[i]: {runs,
// sums, csv} of blocks[i], or empty while it is under way.
export function donePrefix(results, blocks) {
  const prefix = {sums: [], csv: [], runs: 0};
  for (let i = 0; i < results.length && results[i]; ++i) {
    const block = results[i];
    prefix.sums.push(block.sums);
    prefix.csv.push(...block.csv);
    prefix.runs += block.runs;
    if (block.runs < blocks[i].count) break;
  }
  return prefix;
}

// "1 min 5 s", "12 s": the time left at the pace so far; null until a run
// is done.
export function timeLeft(progress, elapsedMs) {
  if (!progress || progress[0] === 0) return null;
  const [done, runs] = progress;
  const seconds = Math.ceil(elapsedMs / 1000 * (runs - done) / done);
  return seconds >= 60 ? `${Math.floor(seconds / 60)} min ${seconds % 60} s` : `${seconds} s`;
}

// The files' names say what they hold: program, choice, the field (Nx x
// Ny), the density or the distance, runs, first seed and whether the scales
// were counted; the chart across scales ends in "across-scales". current:
// the batch's {program, choice, runs, seed, scales} and its field's values
// {nx, ny, density, distance} as the program took them.
export function fileName(current, extension, acrossScales = false) {
  const part = (text) => String(text).replace(/^\./, "0.").replace(/[^0-9A-Za-z.+-]/g, "_");
  const fill = current.choice === "1" ? `density${part(current.density)}` : `distance${part(current.distance)}`;
  const scales = acrossScales ? "-across-scales" : current.scales ? "-scales" : "";
  return `${current.program}-choice${current.choice}-${part(current.nx)}x${part(current.ny)}-${fill}-` +
         `${part(current.runs)}runs-seed${part(current.seed)}${scales}.${extension}`;
}
