#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whole-process times of a batch: the fast and the checked program against
the bare bound (bench/bare_bound.cpp), a reference bound written apart from
the project (--reference, a program taking CHOICE RUNS NX NY DENSITY|DISTANCE
SEED) and the NumPy version (bench/numpy_runs.py), on one pinned core, in
paired runs.

    cmake --preset bench && cmake --build build-bench    # Release, as users' programs
    bench/compare.py [--build build-bench] [--cpu 2] [--repeat 7] [--workload NAME...]
                     [--reference PATH]
    bench/threads.py [--cpus 0-14]             # the threads: the tiny runs at 1, 2, 4, 8 and
                                               # all the cores' threads

Every command of a workload runs once per round, in turn, so that a change
of the machine's load falls on all of them alike; the figure is each
command's median over the rounds. Before timing, the summaries are compared
(the wall-time line aside): a program that gives other figures is an error.
Per run: (time of the batch - time of a one-run batch) / (runs - 1), which
leaves the start of the process (and NumPy's import) out.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

from workloads import workloads

HERE = os.path.dirname(os.path.abspath(__file__))

WORKLOADS = workloads({"c1-65x40": 10_000, "c1-200x150": 1_000, "c2-d1": 1_000, "c2-d3": 1_000,
                       "c2-d5": 1_000, "c1-10x5": 1_000_000})
NO_NUMPY = {"c1-10x5"}  # a million runs of 12 tosses: nothing for NumPy to vectorise


def commands(build, numpy):
    out = {
        "fast": [os.path.join(build, "spredix_en_fast")],
        "checked": [os.path.join(build, "spredix_en")],
        "bare": [os.path.join(build, "bench", "spredix_bare")],
    }
    if numpy:
        out["numpy"] = ["/usr/bin/python3", os.path.join(HERE, "numpy_runs.py")]
    return out


def reference_args(reference, args, runs, seed=1):
    """The reference bound's command: CHOICE RUNS NX NY DENSITY|DISTANCE SEED."""
    given = dict(zip(args[::2], args[1::2]))
    choice = given["--choice"]
    last = given.get("--density", ".25") if choice == "1" else given.get("--distance", "3")
    return [reference, choice, str(runs), given.get("--nx", "65"), given.get("--ny", "40"), last, str(seed)]


def summary(text):
    return [line for line in text.splitlines() if not line.startswith("Wall time:")]


def run(command, cpus):
    started = time.perf_counter()
    done = subprocess.run(["taskset", "-c", cpus] + command, stdout=subprocess.PIPE, check=True)
    return time.perf_counter() - started, done.stdout.decode()


def batch_args(args, runs, seed=1, jobs=1):
    return args + ["--runs", str(runs), "--seed", str(seed), "--jobs", str(jobs)]


def median_times(named, cpus, repeat):
    times = {name: [] for name in named}
    for _ in range(repeat):
        for name, command in named.items():
            times[name].append(run(command, cpus)[0])
    return {name: statistics.median(t) for name, t in times.items()}


def compare(options):
    table = []
    for name, args, runs in WORKLOADS:
        if options.workload and name not in options.workload:
            continue
        progs = commands(options.build, name not in NO_NUMPY and not options.no_numpy)
        whole = {p: c + batch_args(args, runs) for p, c in progs.items()}
        one = {p: c + batch_args(args, 1) for p, c in progs.items()}
        reference = summary(run(whole["fast"], options.cpu)[1])
        for p, command in whole.items():
            if summary(run(command, options.cpu)[1]) != reference:
                sys.exit(f"compare.py: {p} gives another summary for {name}")
        if options.reference:  # its own summary's layout: timed, not compared
            whole["reference"] = reference_args(options.reference, args, runs)
            one["reference"] = reference_args(options.reference, args, 1)
        t = median_times(whole, options.cpu, options.repeat)
        t1 = median_times(one, options.cpu, options.repeat)
        per_run = {p: (t[p] - t1[p]) / (runs - 1) * 1e6 for p in t}
        table.append((name, runs, t, per_run))
        print_row(table[-1])
    return table


def print_row(row):
    name, runs, t, per_run = row
    cells = [f"{name:11s}", f"{runs:>8d}"]
    for p in ("fast", "checked", "bare", "reference", "numpy"):
        cells.append(f"{t[p]:8.3f} s {per_run[p]:9.2f} us" if p in t else f"{'-':>21s}")
    cells.append(f"{t['fast'] / t['bare']:6.2f} {t['checked'] / t['bare']:6.2f}")
    if "reference" in t:
        ref = t["reference"]
        cells.append(f"{t['fast'] / ref:6.2f} {t['checked'] / ref:6.2f} {t['bare'] / ref:6.2f}")
    else:
        cells.append(f"{'-':>20s}")
    if "numpy" in t:
        cells.append(f"{per_run['fast'] / per_run['numpy']:6.2f} {per_run['checked'] / per_run['numpy']:6.2f}")
    print("  ".join(cells), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build-bench"))
    parser.add_argument("--cpu", default="2", help="the one core the runs are pinned to")
    parser.add_argument("--reference", help="a reference bound: CHOICE RUNS NX NY DENSITY|DISTANCE SEED")
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--workload", nargs="*", help=", ".join(w[0] for w in WORKLOADS))
    parser.add_argument("--no-numpy", action="store_true")
    options = parser.parse_args()
    print("workload       runs       fast (whole, per run)     checked                 bare"
          "                    reference               numpy                   fast/bare checked/bare"
          "  fast/ref checked/ref bare/ref  fast/numpy checked/numpy (per run)")
    compare(options)


if __name__ == "__main__":
    main()
