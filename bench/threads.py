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
and the summary, without the work); "net" takes that from the batch. And
it times the machine's own bound: the batch's runs split into as many
one-thread processes as the batch has threads, each pinned to a core of
its own, all started together ("apart": the mean of their wall times,
the batch's time were its threads perfectly balanced and free). A
machine whose cores slow each other down (a shared physical core, a
lower clock when many cores are busy, other work) shows it there, where
no thread of the program is involved; "batch / apart" is what the threads
cost beyond that.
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


def cores(listed):
    """'4-14' or '4,6,8-11' as a list of core numbers."""
    out = []
    for span in listed.split(","):
        first, _, last = span.partition("-")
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


def timed_apart(commands):
    """The mean wall time of processes started together, each on its cores."""
    started = {}
    with open(os.devnull, "wb") as null:
        actions = [(os.POSIX_SPAWN_DUP2, null.fileno(), 1)]
        for command, cpus in commands:
            os.sched_setaffinity(0, cpus)
            begun = time.perf_counter()
            started[os.posix_spawn(command[0], command, os.environ, file_actions=actions)] = begun
        walls = []
        while started:
            pid, status = os.waitpid(-1, 0)
            walls.append(time.perf_counter() - started.pop(pid))
            if os.waitstatus_to_exitcode(status) != 0:
                sys.exit(f"threads.py: {commands[0][0][0]} failed")
    return statistics.mean(walls), 0.0


def summary(command):
    text = subprocess.run(command, stdout=subprocess.PIPE, check=True).stdout.decode()
    return [line for line in text.splitlines() if not line.startswith("Wall time:")]


def measure(named, rounds):
    """Per name: the median wall time and median CPU time over the rounds."""
    walls = {name: [] for name in named}
    cpu = {name: [] for name in named}
    for _ in range(rounds):
        for name, (command, cpus) in named.items():
            wall, used = timed_apart(command) if name[0] == "apart" else timed(command, cpus)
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
        shares = [RUNS // j + (k < RUNS % j) for k in range(j)]
        named[("apart", j)] = ([([binary] + BATCH + ["--runs", str(n), "--jobs", "1"], [core])
                                for n, core in zip(shares, given)], None)
    t = measure(named, rounds)
    ms = 1e3
    print(f"{os.path.basename(binary)}: {rounds} rounds on cores {','.join(map(str, given))}; "
          f"/bin/true {t['true', 1][0] * ms:.2f} ms, --version {t['version', 1][0] * ms:.2f} ms")
    print("threads   batch ms  speed-up   CPU ms   start ms    net ms  net speed-up   apart ms"
          "  apart speed-up  batch / apart")
    one, one_net = t["batch", 1][0], t["batch", 1][0] - t["start", 1][0]
    for j in jobs:
        wall, used = t["batch", j]
        start = t["start", j][0]
        net = wall - start
        apart = t["apart", j][0]
        print(f"{j:7d}  {wall * ms:9.2f}  {one / wall:7.2f}x  {used * ms:7.1f}  {start * ms:9.2f}"
              f"  {net * ms:8.2f}  {one_net / net:11.2f}x  {apart * ms:9.2f}  {one / apart:13.2f}x"
              f"  {wall / apart:13.2f}", flush=True)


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
