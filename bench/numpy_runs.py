#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The batch of `spredix_en_fast --runs N --jobs 1` in NumPy, vectorised
over the runs: the same random values, tosses, blocking map and filling-in
scan, and the same summary (the wall time aside). bench/compare.py sets the
program's time against it. NumPy from Debian's python3-numpy.

    /usr/bin/python3 bench/numpy_runs.py --choice 1|2 --runs N [--nx NX] [--ny NY]
        [--density D] [--distance d] [--seed S]

Choice 1 makes every toss of a block of runs at once. Choice 2 runs the
runs of a block in step: each step makes one toss in every run still
tossing, then one scanned position in every run still filling in.
"""
import argparse
import ctypes
import math

import numpy as np

GAMMA = np.uint64(0x9E3779B97F4A7C15)
M1, M2 = np.uint64(0xBF58476D1CE4E5B9), np.uint64(0x94D049BB133111EB)
S30, S27, S31, S40, S24 = (np.uint64(s) for s in (30, 27, 31, 40, 24))
DRAWS_PER_BLOCK = 1 << 18  # a block's arrays stay in the cache
GRID = 2 ** 32

libm = ctypes.CDLL("libm.so.6")
for name in ("lgamma", "exp", "log", "log1p"):
    getattr(libm, name).restype = ctypes.c_double
    getattr(libm, name).argtypes = [ctypes.c_double]


def mix(z):
    """splitmix64's finaliser, in place on z (a fresh array)."""
    z ^= z >> S30
    z *= M1
    z ^= z >> S27
    z *= M2
    z ^= z >> S31
    return z


def starts(seed, first, count):
    seeds = (np.arange(first, first + count, dtype=np.uint64) + np.uint64(seed)) & np.uint64(0xFFFFFFFF)
    return mix(seeds + GAMMA)


class Figure:
    """Exact sums of values on a grid of 2^-bits, as the program keeps them."""

    def __init__(self, bits=0):
        self.scale = 2.0 ** bits
        self.count = self.sum = self.squares = 0
        self.low = self.high = None

    def add(self, values):
        q = np.rint(np.asarray(values, dtype=np.float64) * self.scale).astype(np.int64)
        hi, lo = q >> 20, q & ((1 << 20) - 1)
        self.count += q.size
        self.sum += int(q.sum())
        self.squares += (int((hi * hi).sum()) << 40) + (int((hi * lo).sum()) << 21) + int((lo * lo).sum())
        low, high = int(q.min()), int(q.max())
        self.low = low if self.low is None else min(self.low, low)
        self.high = high if self.high is None else max(self.high, high)

    def mean(self):
        return 0.0 if self.count == 0 else float(self.sum) / self.scale / float(self.count)

    def sd(self):
        if self.count < 2:
            return 0.0
        spread = self.count * self.squares - self.sum * self.sum
        return math.sqrt(float(spread) / (float(self.count) * float(self.count - 1))) / self.scale

    def se(self):
        return 0.0 if self.count == 0 else self.sd() / math.sqrt(float(self.count))


def shortest(value):
    text = str(np.float32(value))
    return text[:-2] if text.endswith(".0") else text


def right(text, width):
    return " " + text if len(text) >= width else " " * (width - len(text)) + text


def print_runs(o):
    print(f"Runs: {o.runs}, first seed {o.seed} (run k has seed {o.seed} + k)")
    print("Runs ended by a run-time error (not in the figures): 0")
    print("Wall time: - s, 1 threads")
    print()


def binomial(t, n, k):
    if k < 0 or k > t:
        return 0.0
    if n == 1:
        return 100.0 if k == t else 0.0
    p = 1.0 / n
    return 100.0 * libm.exp(libm.lgamma(t + 1.0) - libm.lgamma(k + 1.0) - libm.lgamma(t - k + 1.0)
                            + k * libm.log(p) + (t - k) * libm.log1p(-p))


def random_distribution(o):
    nx, ny = o.nx, o.ny
    n = nx * ny
    density = np.float32(o.density)
    tosses = np.float32(n) * density
    capped = tosses > np.float32(32000)
    if capped:
        tosses = np.float32(32000)
        density = np.float32(32000) / np.float32(n)
    t = int(np.rint(np.float64(tosses)))
    per_share = np.float32(nx) * np.float32(0.01) * np.float32(ny)
    shares = [Figure(32) for _ in range(22)]
    block = max(1, DRAWS_PER_BLOCK // max(1, 2 * t))
    steps = GAMMA * np.arange(1, 2 * t + 1, dtype=np.uint64)
    for first in range(0, o.runs, block):
        count = min(block, o.runs - first)
        k = mix(starts(o.seed, first, count)[:, None] + steps[None, :]) >> S40
        x = (k[:, 0::2] * np.uint64(nx)) >> S24
        y = (k[:, 1::2] * np.uint64(ny)) >> S24
        runs = np.arange(count, dtype=np.uint64)[:, None] * np.uint64(n)
        counts = np.bincount((y * np.uint64(nx) + x + runs).ravel().astype(np.int64), minlength=count * n)
        if counts.max(initial=0) > 50:
            raise SystemExit("numpy_runs.py: a count above 50 (the program reports it)")
        offsets = np.repeat(np.arange(count, dtype=np.int64) * 51, n)
        histogram = np.bincount(counts + offsets, minlength=count * 51).reshape(count, 51)
        for j in range(21):
            shares[j].add(histogram[:, j].astype(np.float32) / per_share)
        shares[21].add((n - histogram[:, :21].sum(axis=1)).astype(np.float32) / per_share)

    print("SPREDIX, many runs: random distribution")
    print(f"Field: {nx} x {ny} = {n} positions, density {shortest(density)}, {t} tosses")
    if capped:
        print(f"(density asked: {shortest(o.density)}; lowered to stay within 32000 tosses)")
    print_runs(o)
    out = right("k", 4) + "".join(right(c, 12) for c in ("mean %", "st.dev.", "st.err.", "expected %", "deviation"))
    lines = [out]
    for j, f in enumerate(shares):
        expected = binomial(t, n, j) if j <= 20 else sum(binomial(t, n, i) for i in range(t, 20, -1))
        se = f.se()
        lines.append(right(str(j) if j <= 20 else ">20", 4) + right("%.4f" % f.mean(), 12) + right("%.4f" % f.sd(), 12)
                     + right("%.4f" % se, 12) + right("%.4f" % expected, 12)
                     + right("%+.2f" % ((f.mean() - expected) / se) if se > 0 else "-", 12))
    lines.append("share(k): % of the positions selected k times; expected: binomial; deviation in st.err.")
    print("\n".join(lines))


def max_along(extent, distance):
    quotient = np.float32(extent) / np.float32(distance)
    return int(np.rint(np.float64(quotient + np.float32(extent % distance))))


def coordinates(z, extent):
    n = (z >> S40) * np.uint64(extent - 1) + np.uint64(1 << 24)
    return ((n + np.uint64((1 << 23) - 1) + ((n >> S24) & np.uint64(1))) >> S24).astype(np.int64)


def homogeneous_distribution(o):
    nx, ny, d = o.nx, o.ny, o.distance
    n, reach = nx * ny, d - 1
    most = max_along(nx, d) * max_along(ny, d)
    dx, dy = np.meshgrid(np.arange(-reach, reach + 1), np.arange(-reach, reach + 1))
    dx, dy = dx.ravel()[None, :], dy.ravel()[None, :]
    by_tossing, by_filling, total, tosses, distance = Figure(), Figure(), Figure(), Figure(), Figure(32)
    block = 1000

    def occupy(blocked, runs, x, y):
        if reach == 0:
            blocked[runs * n + (y - 1) * nx + x - 1] = 1
            return
        xx, yy = x[:, None] + dx, y[:, None] + dy
        inside = (xx >= 1) & (xx <= nx) & (yy >= 1) & (yy <= ny)
        blocked[(runs[:, None] * n + (yy - 1) * nx + xx - 1)[inside]] = 1

    for first in range(0, o.runs, block):
        count = min(block, o.runs - first)
        state = starts(o.seed, first, count)
        blocked = np.zeros(count * n, dtype=np.uint8)
        made = np.zeros(count, dtype=np.int64)
        vain = np.zeros(count, dtype=np.int64)
        draws = np.zeros(count, dtype=np.int64)
        live = np.arange(count)
        while live.size:
            state[live] += GAMMA
            x = coordinates(mix(state[live]), nx)
            state[live] += GAMMA
            y = coordinates(mix(state[live]), ny)
            draws[live] += 2
            free = blocked[live * n + (y - 1) * nx + x - 1] == 0
            occupy(blocked, live[free], x[free], y[free])
            made[live[free]] += 1
            vain[live[free]] = 0
            vain[live[~free]] += 1
            live = live[(vain[live] <= 100) & (made[live] < most)]
        occupations = made.copy()
        runs = np.arange(count)
        for y in range(1, ny + 1):
            for x in range(1, nx + 1):
                runs = runs[occupations[runs] < most]
                if runs.size == 0:
                    break
                fill = runs[blocked[runs * n + (y - 1) * nx + x - 1] == 0]
                if fill.size:
                    occupations[fill] += 1
                    occupy(blocked, fill, np.full(fill.size, x), np.full(fill.size, y))
        by_tossing.add(made)
        by_filling.add(occupations - made)
        total.add(occupations)
        tosses.add(draws // 2)
        distance.add(np.sqrt(np.float32(n) / made.astype(np.float32)))

    print("SPREDIX, many runs: homogeneous distribution")
    print(f"Field: {nx} x {ny} = {n} positions, min. distance {d}, max. occupancy {most}")
    print_runs(o)
    lines = [" " * 22 + "".join(right(c, 12) for c in ("mean", "st.dev.", "min.", "max."))]
    to_share = 100.0 / most
    for label, f, scale in (("occupancy by tossing", by_tossing, 1.0), ("by filling in", by_filling, 1.0),
                            ("total occupancy", total, 1.0), ("% of max. occupancy", total, to_share),
                            ("tosses made", tosses, 1.0), ("equivalent distance", distance, 1.0)):
        low, high = f.low / f.scale, f.high / f.scale
        lines.append(label.ljust(22) + right("%.3f" % (f.mean() * scale), 12) + right("%.3f" % (f.sd() * scale), 12)
                     + right("%.6g" % (low * scale), 12) + right("%.6g" % (high * scale), 12))
    print("\n".join(lines))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--choice", type=int, required=True)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--nx", type=int, default=65)
    parser.add_argument("--ny", type=int, default=40)
    parser.add_argument("--density", type=float, default=0.25)
    parser.add_argument("--distance", type=int, default=3)
    parser.add_argument("--seed", type=int, default=0)
    parser.add_argument("--jobs", type=int, default=1)  # taken for the same command line; one thread
    o = parser.parse_args()
    random_distribution(o) if o.choice == 1 else homogeneous_distribution(o)


if __name__ == "__main__":
    main()
