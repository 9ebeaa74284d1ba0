#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The class server under a school's load, on the loopback address only:
spredix_class pinned to one core (taskset), 1,000 open live connections
(Server-Sent Events) and 300 students each sending a run every 2 seconds
for a minute, in classes of 30 with the live connections spread over
their dashboards; then the answer times of the runs (median, 99th percentile,
worst), the server's peak resident memory and the events the dashboards
got. Stops by itself.

    bench/class_load.py BUILD_DIR [--core N] [--seconds S] [--students N] [--streams N]
                              [--class-size N]
"""
import argparse
import asyncio
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

EXPERIMENT = {"program": "spredix_en", "choice": 1, "nx": 65, "ny": 40, "density": 0.25}
FIGURES = ["positions", "tosses"] + ["share_%d" % k for k in range(21)]
FIRST_SEED = 100000


def figures_of_seeds(build, count, folder):
    """The page's figures of runs FIRST_SEED.. from one --runs batch: run k
    of a batch is the first run of the program started with its seed."""
    csv = os.path.join(folder, "runs.csv")
    e = EXPERIMENT
    subprocess.run([os.path.join(build, e["program"]), "--runs", str(count), "--seed", str(FIRST_SEED),
                    "--choice", "1", "--nx", str(e["nx"]), "--ny", str(e["ny"]),
                    "--density", str(e["density"]), "--csv", csv], check=True, stdout=subprocess.DEVNULL)
    with open(csv) as f:
        lines = f.read().splitlines()
    names = lines[0].split(",")
    rows = [dict(zip(names, line.split(","))) for line in lines[1:]]
    return {int(r["seed"]): {n: json.loads(r[n]) for n in FIGURES} for r in rows}


async def http(port, method, path, body=None, headers=None):
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    data = json.dumps(body).encode() if body is not None else b""
    head = "%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: %d\r\n" % (
        method, path, len(data))
    for k, v in (headers or {}).items():
        head += "%s: %s\r\n" % (k, v)
    writer.write(head.encode() + b"\r\n" + data)
    await writer.drain()
    answer = await reader.read()
    writer.close()
    status = int(answer.split(b" ", 2)[1])
    head, _, payload = answer.partition(b"\r\n\r\n")
    return status, head.decode(), payload


async def stream(port, code, cookie, counter, stop):
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    writer.write(("GET /api/classes/%s/events HTTP/1.1\r\nHost: x\r\nCookie: %s\r\n\r\n"
                  % (code, cookie)).encode())
    await writer.drain()
    while not stop.is_set():
        try:
            line = await asyncio.wait_for(reader.readline(), 1)
        except asyncio.TimeoutError:
            continue
        if not line:
            break
        if line.startswith(b"event: run"):
            counter[0] += 1
    writer.close()


async def student(port, code, index, seeds, figures, latencies, statuses, until, start_delay):
    _, _, joined = await http(port, "POST", "/api/classes/%s/students" % code,
                              {"nickname": "student %d" % index})
    token = json.loads(joined)["token"]
    await asyncio.sleep(start_delay)
    next_time = time.monotonic()
    for seed in seeds:
        if time.monotonic() >= until:
            break
        body = {"id": str(uuid.uuid4()), "code": code, "experiment": 0, "seed": seed,
                "figures": figures[seed]}
        began = time.monotonic()
        status, _, _ = await http(port, "POST", "/api/runs", body, {"Authorization": "Bearer " + token})
        latencies.append(time.monotonic() - began)
        statuses[status] = statuses.get(status, 0) + 1
        next_time += 2
        await asyncio.sleep(max(0, next_time - time.monotonic()))


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmHWM:\s+(\d+) kB", f.read()).group(1))


def cpu_seconds(pid):
    """The process's own CPU time, and that of its children: those ended
    and those still running (the checkers of runs)."""
    def stat(p):
        with open("/proc/%d/stat" % p) as f:
            return [int(x) for x in f.read().rsplit(")", 1)[1].split()[11:15]]
    ticks = os.sysconf("SC_CLK_TCK")
    own = stat(pid)
    children = own[2] + own[3]
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/children" % (pid, task)) as f:
            for child in f.read().split():
                fields = stat(int(child))
                children += sum(fields)
    return (own[0] + own[1]) / ticks, children / ticks


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--core", type=int, default=0)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--students", type=int, default=300)
    parser.add_argument("--streams", type=int, default=1000)
    parser.add_argument("--class-size", type=int, default=30)
    a = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="spredix_class_load.")
    per_student = a.seconds // 2 + 1
    figures = figures_of_seeds(a.build, a.students * per_student, folder)
    server = subprocess.Popen(["taskset", "-c", str(a.core), os.path.join(a.build, "spredix_class"),
                               "--db", os.path.join(folder, "classes.sqlite"),
                               "--listen", "127.0.0.1:0", "--programs", a.build],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = secret = None
        for line in server.stdout:
            found = re.search(r"secret=([0-9a-f]{32})", line)
            secret = found.group(1) if found else secret
            found = re.match(r"listening on 127\.0\.0\.1:(\d+)", line)
            if found:
                port = int(found.group(1))
                break
        _, head, _ = await http(port, "GET", "/teacher?secret=" + secret)
        cookie = re.search(r"Set-Cookie: ([^;]+)", head).group(1)
        codes = []
        for c in range((a.students + a.class_size - 1) // a.class_size):
            _, _, made = await http(port, "POST", "/api/classes",
                                    {"name": "load %d" % c, "experiments": [EXPERIMENT]}, {"Cookie": cookie})
            codes.append(json.loads(made)["code"])
        stop, counter = asyncio.Event(), [0]
        streams = [asyncio.create_task(stream(port, codes[i % len(codes)], cookie, counter, stop))
                   for i in range(a.streams)]
        await asyncio.sleep(1)
        latencies, statuses = [], {}
        until = time.monotonic() + a.seconds
        students = [asyncio.create_task(student(
            port, codes[i // a.class_size], i,
            range(FIRST_SEED + i * per_student, FIRST_SEED + (i + 1) * per_student),
            figures, latencies, statuses, until, 2.0 * i / a.students)) for i in range(a.students)]
        await asyncio.gather(*students)
        await asyncio.sleep(1)
        stop.set()
        await asyncio.gather(*streams)
        rss = peak_rss_kib(server.pid)
        own, children = cpu_seconds(server.pid)
        latencies.sort()
        pick = lambda q: latencies[min(len(latencies) - 1, int(q * len(latencies)))] * 1000
        print("spredix_class on core %d: %d live connections, %d students in %d classes, "
              "a run every 2 s for %d s" % (a.core, a.streams, a.students, len(codes), a.seconds))
        print("runs sent: %d, answers %s" % (len(latencies), dict(sorted(statuses.items()))))
        print("answer time: median %.1f ms, 99th percentile %.1f ms, worst %.1f ms"
              % (pick(0.5), pick(0.99), latencies[-1] * 1000))
        print("peak resident memory: %.1f MB" % (rss / 1024))
        print("CPU: server %.1f s, the programs it started %.1f s" % (own, children))
        print("run events received by the dashboards: %d (of %d)"
              % (counter[0], statuses.get(201, 0) * a.streams // len(codes)))
    finally:
        server.terminate()
        server.wait(10)
        shutil.rmtree(folder, True)


if __name__ == "__main__":
    asyncio.run(main())
