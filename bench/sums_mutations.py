#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Mutations of valid sums files against --from-sums: how many are accepted
with a summary other than the one of the file as made.

    bench/sums_mutations.py [--build build] [--count 6000] [--seed 1] [--jobs 4]

For each of the four kinds of block (choice 1 and 2, with and without
--scales) the program writes two blocks of 20 runs; the mutations of their
concatenation (a bit flipped, the text cut, two lines swapped, a line
dropped or repeated, a number changed) are summed up by the program, as
the file is (a mutation that leaves the text as it was, such as two equal
lines swapped, is set apart) and once more with every end line made to match its block
again (as someone who knows the checksum would). Counted per way: refused
(exit code 2), accepted with the same summary, accepted with another
summary (exit code 0, or 4 when the text left holds the first blocks,
fewer runs than asked, as a stopped batch gives), anything else (a crash),
and the slowest run.
"""
import argparse
import os
import random
import re
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HEADING = b"spredix-sums 2"
EXPERIMENTS = [
    ["--choice", "1"],
    ["--choice", "2"],
    ["--choice", "1", "--scales"],
    ["--choice", "2", "--scales"],
]
FIRST_SEED, BLOCK_RUNS = 100, 20


def fnv1a64(data):
    h = 14695981039346656037
    for b in data:
        h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return h


def sealed(text):
    """Every end line made to match the lines since the heading before it."""
    out, start, lines = bytearray(), 0, 0
    parts = text.split(b"\n")
    for i, line in enumerate(parts):
        if line == HEADING:
            start, lines = len(out), 0
        if line == b"end" or line.startswith(b"end "):
            out += b"end %d %016x" % (lines, fnv1a64(bytes(out[start:])))
            start, lines = len(out) + 1, 0
        else:
            out += line
            lines += 1
        if i + 1 < len(parts):
            out += b"\n"
    return bytes(out)


def mutate(text, rng):
    kind = rng.choice(["bit", "cut", "swap", "drop", "repeat", "number"])
    lines = text.split(b"\n")
    if kind == "bit":
        data = bytearray(text)
        at = rng.randrange(len(data))
        data[at] ^= 1 << rng.randrange(8)
        return kind, bytes(data)
    if kind == "cut":
        return kind, text[: rng.randrange(len(text))]
    if kind in ("swap", "drop", "repeat"):
        i, j = rng.randrange(len(lines) - 1), rng.randrange(len(lines) - 1)
        if kind == "swap":
            lines[i], lines[j] = lines[j], lines[i]
        elif kind == "drop":
            del lines[i]
        else:
            lines.insert(i, lines[i])
        return kind, b"\n".join(lines)
    numbers = list(re.finditer(rb"-?\d+(\.\d+)?(e-?\d+)?", text))
    m = rng.choice(numbers)
    value = m.group(0)
    change = rng.choice(["+1", "-1", "double", "big", "digit"])
    if change == "big":
        new = str(rng.choice([2**31 - 1, 2**63, 2**128 + 1, 10**40])).encode()
    elif change == "digit":
        new = bytes(value[:-1]) + bytes([48 + rng.randrange(10)])
    elif b"." in value or b"e" in value:
        new = (value + b"1") if change != "double" else str(float(value) * 2).encode()
    else:
        v = int(value)
        new = str(v + 1 if change == "+1" else v - 1 if change == "-1" else 2 * v).encode()
    return "number", text[: m.start()] + new + text[m.end() :]


def run(program, args, timeout=30):
    started = time.monotonic()
    r = subprocess.run([program] + args, capture_output=True, timeout=timeout)
    return r.returncode, r.stdout, time.monotonic() - started


def without_wall_time(summary):
    return b"\n".join(l for l in summary.split(b"\n") if not l.startswith(b"Wall time"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--count", type=int, default=6000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=4)
    options = parser.parse_args()
    program = os.path.join(options.build, "spredix_en")
    rng = random.Random(options.seed)
    folder = tempfile.mkdtemp(prefix="spredix-mutations-")
    tallies = {way: {"unchanged": 0, "refused": 0, "same": 0, "changed": 0, "changed, fewer runs": 0, "other": 0} for way in ("as is", "sealed")}
    slowest = 0.0
    changed_kinds = {}

    for e, experiment in enumerate(EXPERIMENTS):
        blocks = b""
        for k in range(2):
            path = os.path.join(folder, "block%d" % k)
            seed = FIRST_SEED + k * BLOCK_RUNS
            code, _, _ = run(program, ["--runs", str(BLOCK_RUNS), "--seed", str(seed), "--sums", path] + experiment)
            assert code == 0, experiment
            blocks += open(path, "rb").read()
        whole = ["--runs", str(2 * BLOCK_RUNS), "--seed", str(FIRST_SEED)] + experiment
        valid = os.path.join(folder, "valid%d" % e)
        open(valid, "wb").write(blocks)
        code, expected, _ = run(program, whole + ["--from-sums", valid])
        assert code == 0, experiment
        expected = without_wall_time(expected)
        mutations = [mutate(blocks, rng) for _ in range(options.count // len(EXPERIMENTS))]

        def judge(item):
            index, (kind, text) = item
            results = []
            for way, data in (("as is", text), ("sealed", sealed(text))):
                path = os.path.join(folder, "m%d-%d-%s" % (e, index, way.replace(" ", "")))
                open(path, "wb").write(data)
                code, out, seconds = run(program, whole + ["--from-sums", path])
                os.unlink(path)
                results.append((way, kind, code, without_wall_time(out), seconds, data))
            return results

        with ThreadPoolExecutor(options.jobs) as pool:
            for results in pool.map(judge, enumerate(mutations)):
                for way, kind, code, out, seconds, data in results:
                    slowest = max(slowest, seconds)
                    if data == blocks:
                        tallies[way]["unchanged"] += 1
                    elif code == 2:
                        tallies[way]["refused"] += 1
                    elif code in (0, 4) and out == expected:
                        tallies[way]["same"] += 1
                    elif code in (0, 4):
                        tallies[way]["changed" if code == 0 else "changed, fewer runs"] += 1
                        key = (way, kind, " ".join(experiment))
                        changed_kinds[key] = changed_kinds.get(key, 0) + 1
                    else:
                        tallies[way]["other"] += 1

    total = (options.count // len(EXPERIMENTS)) * len(EXPERIMENTS)
    print("%d mutations of valid sums files (%s)" % (total, ", ".join(" ".join(x) for x in EXPERIMENTS)))
    for way, t in tallies.items():
        print("  %-7s text unchanged %d; refused %5d, accepted with the same summary %4d, with another"
              " %4d (exit 0) and %d (exit 4, a first part of the blocks), other %d"
              % (way, t["unchanged"], t["refused"], t["same"], t["changed"], t["changed, fewer runs"],
                 t["other"]))
    print("  slowest run %.3f s" % slowest)
    for (way, kind, experiment), n in sorted(changed_kinds.items()):
        print("  accepted changed: %4d %s, %s mutations, %s" % (n, way, kind, experiment))
    return 0 if all(t["other"] == 0 for t in tallies.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
