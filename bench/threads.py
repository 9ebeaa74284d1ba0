#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The speed-up of a batch over threads: a million runs of choice 1 on a
10 x 5 field (the tiniest runs, where the fixed costs of the process and
of its threads weigh most), at 1, 2, 4 and 8 threads and at one thread per
core given, each batch pinned to as many of the given cores as it has
threads; whole-process wall times, medians over the rounds.

    cmake --preset bench -B build-bench && cmake --build build-bench
    bench/threads.py [--build build-bench] [--cpus 4-14] [--rounds 21]
                     [--program spredix_en_fast] [--program spredix_en]

Every command runs once per round, in turn, so that a change of the
machine's load falls on all of them alike. Before timing, each batch's
summary is compared with the one thread's (the wall-time line aside). The
programs are started directly (posix_spawn, the pinning inherited from this
process), so the times hold no launcher's start. Besides the batches, each
round times the start alone: /bin/true, the program's --version, and a
batch of one run per thread at each thread count (the process, its threads
and the summary, without the work); "net" takes that from the batch.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BATCH = ["--choice", "1", "--nx", "10", "--ny", "5", "--seed", "1"]
RUNS = 1_000_000


def cores(spec):
    """'4-14' or '4,6,8-11' as a list of core numbers."""
    out = []
    for part in spec.split(","):
        first, _, last = part.partition("-")
        out.extend(range(int(first), int(last or first) + 1))
    return out


def timed(command, cpus):
    """Wall time and CPU time (user + system) of one run, in seconds."""
    os.sched_setaffinity(0, cpus)
    with open(os.devnull, "wb") as null:
        actions = [(os.POSIX_SPAWN_DUP2, null.fileno(), 1)]
        started = time.perf_counter()
        pid = os.posix_spawn(command[0], command, os.environ, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - started
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"threads.py: {' '.join(command)} failed")
    return wall, usage.ru_utime + usage.ru_stime


def summary(command):
    text = subprocess.run(command, stdout=subprocess.PIPE, check=True).stdout.decode()
    return [line for line in text.splitlines() if not line.startswith("Wall time:")]


def measure(named, rounds):
    """Per name: the median wall time and median CPU time over the rounds."""
    walls = {name: [] for name in named}
    cpu = {name: [] for name in named}
    for _ in range(rounds):
        for name, (command, cpus) in named.items():
            wall, used = timed(command, cpus)
            walls[name].append(wall)
            cpu[name].append(used)
    return {name: (statistics.median(walls[name]), statistics.median(cpu[name])) for name in named}


def table(binary, given, rounds):
    jobs = sorted({j for j in (1, 2, 4, 8) if j <= len(given)} | {len(given)})
    named = {("true", 1): (["/bin/true"], given[:1]), ("version", 1): ([binary, "--version"], given[:1])}
    reference = summary([binary] + BATCH + ["--runs", str(RUNS), "--jobs", "1"])
    for j in jobs:
        batch = [binary] + BATCH + ["--runs", str(RUNS), "--jobs", str(j)]
        if summary(batch) != reference:
            sys.exit(f"threads.py: {binary} at {j} threads gives another summary")
        named[("batch", j)] = (batch, given[:j])
        named[("start", j)] = ([binary] + BATCH + ["--runs", str(j), "--jobs", str(j)], given[:j])
    t = measure(named, rounds)
    ms = 1e3
    print(f"{os.path.basename(binary)}: {rounds} rounds on cores {','.join(map(str, given))}; "
          f"/bin/true {t['true', 1][0] * ms:.2f} ms, --version {t['version', 1][0] * ms:.2f} ms")
    print("threads  cores   batch ms  speed-up   CPU ms   start ms    net ms  net speed-up")
    one, one_net = t["batch", 1][0], t["batch", 1][0] - t["start", 1][0]
    for j in jobs:
        wall, used = t["batch", j]
        start = t["start", j][0]
        net = wall - start
        print(f"{j:7d}  {j:5d}  {wall * ms:9.2f}  {one / wall:7.2f}x  {used * ms:7.1f}  {start * ms:9.2f}"
              f"  {net * ms:8.2f}  {one_net / net:11.2f}x", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build-bench"))
    parser.add_argument("--cpus", default="4-14", help="the cores, e.g. 4-14 or 0-14")
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--program", action="append", help="spredix_en_fast (the default) and/or spredix_en")
    options = parser.parse_args()
    given = cores(options.cpus)
    for program in options.program or ["spredix_en_fast", "spredix_en"]:
        table(os.path.join(options.build, program), given, options.rounds)


if __name__ == "__main__":
    main()
