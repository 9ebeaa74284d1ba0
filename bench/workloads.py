# SPDX-License-Identifier: MIT
"""The batches the benchmarks time: each workload's name and its field's
options; each script gives its own run counts (bench/compare.py,
bench/scales_cost.py)."""

FIELDS = {
    "c1-65x40": ["--choice", "1", "--nx", "65", "--ny", "40", "--density", ".25"],
    "c2-65x40": ["--choice", "2", "--nx", "65", "--ny", "40", "--distance", "3"],
    "c1-200x150": ["--choice", "1", "--nx", "200", "--ny", "150", "--density", "1"],
    "c2-d1": ["--choice", "2", "--nx", "200", "--ny", "150", "--distance", "1"],
    "c2-d3": ["--choice", "2", "--nx", "200", "--ny", "150", "--distance", "3"],
    "c2-d5": ["--choice", "2", "--nx", "200", "--ny", "150", "--distance", "5"],
    "c1-10x5": ["--choice", "1", "--nx", "10", "--ny", "5", "--density", ".25"],
}


def workloads(runs):
    """(name, options, runs) for each name of `runs`, a {name: runs}, in its order."""
    return [(name, FIELDS[name], count) for name, count in runs.items()]
