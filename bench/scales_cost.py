#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What --scales costs a batch: the same batch with and without it, the fast
and the checked program, whole-process CPU time (user and system) on one
pinned core, median over the rounds (each round times every command once,
in turn). CPU time leaves out the time the core spends on other work.

    cmake --preset bench -B build-bench && cmake --build build-bench
    bench/scales_cost.py [--build build-bench] [--cpu 2] [--repeat 5] [--workload NAME...]
"""
import argparse
import os
import statistics
import subprocess

from workloads import workloads

WORKLOADS = workloads({"c1-65x40": 100_000, "c2-65x40": 20_000, "c1-200x150": 3_000, "c2-d1": 1_000,
                       "c2-d3": 4_000, "c2-d5": 8_000, "c1-10x5": 1_000_000})
PROGRAMS = [("fast", "spredix_en_fast"), ("checked", "spredix_en")]


def timed(command, cpu):
    child = subprocess.Popen(["taskset", "-c", cpu] + command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise subprocess.CalledProcessError(child.returncode, command)
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--cpu", default="2")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--workload", nargs="*", help="names among " + ", ".join(w[0] for w in WORKLOADS))
    given = parser.parse_args()
    chosen = [w for w in WORKLOADS if not given.workload or w[0] in given.workload]
    print("| workload | runs | fast without s | fast with s | fast with / without"
          " | checked without s | checked with s | checked with / without |")
    print("|---|---|---|---|---|---|---|---|")
    for name, args, runs in chosen:
        batch = args + ["--runs", str(runs), "--seed", "1", "--jobs", "1"]
        commands = {}
        for label, program in PROGRAMS:
            path = os.path.join(given.build, program)
            commands[(label, False)] = [path] + batch
            commands[(label, True)] = [path] + batch + ["--scales"]
        times = {key: [] for key in commands}
        for _ in range(given.repeat):
            for key, command in commands.items():
                times[key].append(timed(command, given.cpu))
        median = {key: statistics.median(t) for key, t in times.items()}
        cells = []
        for label, _ in PROGRAMS:
            without, with_scales = median[(label, False)], median[(label, True)]
            cells += [f"{without:.3f}", f"{with_scales:.3f}", f"{with_scales / without:.2f}"]
        print(f"| {name} | {runs:,} | " + " | ".join(cells) + " |", flush=True)


if __name__ == "__main__":
    main()
