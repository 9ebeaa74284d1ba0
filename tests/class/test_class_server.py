#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""spredix_class against a real SQLite file on a free loopback port:
    test_class_server.py SERVER PROGRAMS_DIR [TestCase ...]"""
import gzip
import json
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import uuid

import class_client as cc

# The server's limits, written out (class_server/http_server.h, api.h).
HEADER_LIMIT = 8 * 1024
BODY_LIMIT = 16 * 1024
REQUEST_SECONDS = 5


class ClassTestCase(unittest.TestCase):
    """A started server, the teacher's cookie, and a class of the
    experiments below."""

    experiments = [cc.experiment("spredix_en", 1), cc.experiment("spredix_en", 2)]
    site = None

    def setUp(self):
        self.server = cc.Server(site=self.site).start()
        self.addCleanup(shutil.rmtree, self.server.folder, True)
        self.addCleanup(self.server.stop)
        self.teacher = self.server.teacher_cookie()
        self.code = self.make_class("4B", self.experiments)

    def make_class(self, name, experiments):
        status, made = self.server.json("POST", "/api/classes",
                                        {"name": name, "experiments": experiments}, self.teacher)
        self.assertEqual(status, 201, made)
        return made["code"]

    def join(self, nickname, code=None):
        status, joined = self.server.json("POST", "/api/classes/%s/students" % (code or self.code),
                                          {"nickname": nickname})
        self.assertEqual(status, 201, joined)
        return joined["token"]

    def send(self, token, index, seed, figures=None, run_id=None, code=None):
        """The answer to a run, sent again after a 429 as the page would."""
        e = self.experiments[index]
        figures = figures or cc.page_figures(e["program"], e, seed)
        body = cc.run_body(code or self.code, index, seed, figures, run_id)
        while True:
            status, answer = self.server.json("POST", "/api/runs", body, cc.bearer(token))
            if status != 429:
                return status, answer
            time.sleep(0.25)

    def stored_runs(self):
        with sqlite3.connect(self.server.db) as db:
            return db.execute("SELECT count(*) FROM runs").fetchone()[0]


class BadInput(ClassTestCase):
    """Each bad request: its status and its one-line reason in JSON, the
    headers every answer carries, nothing stored, the server still
    serving."""

    def setUp(self):
        self.site_folder = tempfile.mkdtemp(prefix="spredix_class_site.")
        self.addCleanup(shutil.rmtree, self.site_folder, True)
        with open(os.path.join(self.site_folder, "index.html"), "w") as f:
            f.write("<!doctype html><title>page</title>")
        with open(os.path.join(self.site_folder, "page.js"), "w") as f:
            f.write("// the page")
        with gzip.open(os.path.join(self.site_folder, "page.js.gz"), "wb") as f:
            f.write(b"// the page")
        os.symlink("/etc", os.path.join(self.site_folder, "out"))
        type(self).site = self.site_folder
        super().setUp()

    def raw(self, data):
        """The status line and body of the answer to bytes sent as they are."""
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=10) as s:
            s.sendall(data)
            answer = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                answer += chunk
        head, _, body = answer.partition(b"\r\n\r\n")
        return head.decode(), body

    def test_table(self):
        token = self.join("Ayşe")
        other_code = self.make_class("4C", self.experiments)
        other_token = self.join("Bram", other_code)
        good = cc.page_figures("spredix_en", self.experiments[0], 11)
        forged = dict(good, share_1=good["share_1"] + 0.5)
        run = lambda **change: dict(cc.run_body(self.code, 0, 11, good), **change)
        deep = "[" * 40 + "]" * 40
        students = "/api/classes/%s/students" % self.code
        table = [
            # (what, method, path, body bytes, headers, status, reason)
            ("body over 16 KiB", "POST", students, b'{"nickname":"' + b"a" * BODY_LIMIT + b'"}',
             {}, 413, "over 16 KiB"),
            ("JSON that does not parse", "POST", students, b'{"nickname": "A",', {}, 400, "not JSON"),
            ("JSON nested deeply", "POST", "/api/runs", json.dumps(run(figures=json.loads(deep))).encode(),
             cc.bearer(token), 400, "nests deeper"),
            ("an unknown field", "POST", students, b'{"nickname":"A","age":12}', {}, 400,
             "unknown field age"),
            ("a missing field", "POST", "/api/runs",
             json.dumps({k: v for k, v in run().items() if k != "seed"}).encode(), cc.bearer(token),
             400, "missing field seed"),
            ("an unknown figure", "POST", "/api/runs",
             json.dumps(run(figures=dict(good, share_21=0))).encode(), cc.bearer(token), 400,
             "unknown figure share_21"),
            ("an experiment the class does not take", "POST", "/api/runs",
             json.dumps(run(experiment=7)).encode(), cc.bearer(token), 404, "no experiment 7"),
            ("a forged figure", "POST", "/api/runs", json.dumps(run(figures=forged)).encode(),
             cc.bearer(token), 422, "share_1 is %s in the run of seed 11" % good["share_1"]),
            ("a wrong code", "POST", "/api/classes/00000000/students", b'{"nickname":"A"}', {}, 404,
             "no class has the code"),
            ("a token of another class", "POST", "/api/runs", json.dumps(run()).encode(),
             cc.bearer(other_token), 403, "another class"),
            ("no token", "POST", "/api/runs", json.dumps(run()).encode(), {}, 401, "token"),
            ("a nickname with markup", "POST", students, json.dumps({"nickname": "<b>x</b>"}).encode(),
             {}, 400, "markup"),
            ("a nickname with a control character", "POST", students,
             json.dumps({"nickname": "a\u0007b"}).encode(), {}, 400, "control"),
            ("a nickname with a bidirectional override", "POST", students,
             json.dumps({"nickname": "abc\u202edef"}).encode(), {}, 400, "direction"),
            ("a nickname with a bidirectional isolate", "POST", students,
             json.dumps({"nickname": "abc\u2067def"}).encode(), {}, 400, "direction"),
            ("a nickname of 10,000 characters", "POST", students,
             json.dumps({"nickname": "x" * 10000}).encode(), {}, 400, "over 24 characters"),
            ("a nickname of 25 characters", "POST", students,
             json.dumps({"nickname": "é" * 25}).encode(), {}, 400, "over 24 characters"),
            ("a nickname that is not UTF-8", "POST", students, b'{"nickname":"a\xff"}', {}, 400,
             "not JSON"),
            ("a blank nickname", "POST", students, json.dumps({"nickname": "   "}).encode(), {}, 400,
             "empty"),
            ("a density that single precision makes 0", "POST", "/api/classes",
             json.dumps({"name": "4D", "experiments": [cc.experiment(density=1e-300)]}).encode(),
             self.teacher, 400, "density must be above 0"),
            ("the teacher's API without the cookie", "GET", "/api/classes", None, {}, 403,
             "teacher only"),
            ("a wrong teacher's secret", "GET", "/teacher?secret=" + "0" * 32, None, {}, 403,
             "not the one"),
            ("a symlink out of the page's folder", "GET", "/out/passwd", None, {}, 400,
             "climbs out"),
            ("a file that is not there", "GET", "/nothing.js", None, {}, 404, "no such file"),
        ]
        for what, method, path, body, headers, status, reason in table:
            with self.subTest(what):
                got, answer_headers, data = self.server.request(method, path, headers=headers, raw=body)
                while got == 429 and status != 429:  # the page sends again after a moment
                    time.sleep(0.25)
                    got, answer_headers, data = self.server.request(method, path, headers=headers,
                                                                    raw=body)
                self.assertEqual(got, status, data)
                self.assertIn(reason, json.loads(data)["error"])
                self.assertIn("default-src 'self'", answer_headers["Content-Security-Policy"])
                self.assertFalse([h for h in answer_headers if h.lower().startswith("access-control")])

        raw_table = [
            ("a path with ..", b"GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", 400),
            ("a path with %2e%2e", b"GET /%2e%2e/%2E%2E/etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", 400),
            ("a path with //", b"GET //etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", 400),
            ("a request line over 8 KiB",
             b"GET /" + b"a" * HEADER_LIMIT + b" HTTP/1.1\r\nHost: x\r\n\r\n", 431),
            ("headers over 8 KiB",
             b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * HEADER_LIMIT + b"\r\n\r\n", 431),
        ]
        for what, data, status in raw_table:
            with self.subTest(what):
                head, body = self.raw(data)
                self.assertIn(" %d " % status, head.split("\r\n")[0])
                self.assertIn("Content-Security-Policy", head)
                self.assertTrue(json.loads(body)["error"])

        self.assertEqual(self.stored_runs(), 0)
        with sqlite3.connect(self.server.db) as db:
            self.assertEqual(db.execute("SELECT group_concat(nickname) FROM students").fetchone()[0],
                             "Ayşe,Bram")
        # The good run still goes through, and the page is served.
        self.assertEqual(self.send(token, 0, 11)[0], 201)
        status, headers, data = self.server.request("GET", "/")
        self.assertEqual((status, data), (200, b"<!doctype html><title>page</title>"))
        # A file's compressed copy to a browser that takes it, the file to one that does not.
        status, headers, data = self.server.request("GET", "/page.js", headers={"Accept-Encoding": "gzip"})
        self.assertEqual((status, headers.get("Content-Encoding"), gzip.decompress(data)),
                         (200, "gzip", b"// the page"))
        status, headers, data = self.server.request("GET", "/page.js")
        self.assertEqual((status, headers.get("Content-Encoding"), data), (200, None, b"// the page"))

    def test_closed_class_and_rate(self):
        token = self.join("Ayşe")
        figures = [cc.page_figures("spredix_en", self.experiments[0], seed) for seed in range(20, 25)]
        # Five requests at once (each on its connection): at most two in any second.
        statuses = [None] * len(figures)

        def send(i):
            statuses[i] = self.server.json("POST", "/api/runs", cc.run_body(self.code, 0, 20 + i, figures[i]),
                                           cc.bearer(token))[0]

        senders = [threading.Thread(target=send, args=(i,)) for i in range(len(figures))]
        for t in senders:
            t.start()
        for t in senders:
            t.join(60)
        self.assertIn(429, statuses)
        self.assertLessEqual(statuses.count(201), 2)
        accepted = statuses.count(201)
        self.assertEqual(self.server.json("PATCH", "/api/classes/" + self.code, {"open": False},
                                          self.teacher)[0], 200)
        status, answer = self.send(token, 0, 30)
        self.assertEqual((status, answer["error"]), (403, "the class is closed to new runs"))
        self.assertEqual(self.stored_runs(), accepted)

    def test_slow_client(self):
        """A byte a second: cut off after a few seconds of silence, while
        others are served."""
        slow = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
        self.addCleanup(slow.close)
        request = b"GET /api/classes/%s HTTP/1.1\r\nHost: x\r\n\r\n" % self.code.encode()
        closed = False
        for byte in request[: REQUEST_SECONDS * 3]:
            try:
                slow.sendall(bytes([byte]))
            except OSError:
                closed = True
                break
            self.assertEqual(self.server.json("GET", "/api/classes/" + self.code)[0], 200)
            slow.settimeout(1)
            try:
                if slow.recv(1) == b"":
                    closed = True
                    break
            except socket.timeout:
                pass
        self.assertTrue(closed)



class Recompute(ClassTestCase):
    """A real run of each program and each choice accepted with the
    figures the server computed; a forged one refused; a retry stored
    once; a seed counted once."""

    experiments = [cc.experiment(program, choice, 30, 12)
                   for program in ("spredix_en", "spredix_nl", "spredix_en_fast") for choice in (1, 2)]

    def test_each_program_and_choice(self):
        token = self.join("Ayşe")
        for index, e in enumerate(self.experiments):
            with self.subTest(program=e["program"], choice=e["choice"]):
                seed = 4000000000 + index
                row = cc.program_run(e["program"], e, seed)
                status, stored = self.send(token, index, seed)
                self.assertEqual(status, 201, stored)
                for name, value in stored["figures"].items():
                    self.assertEqual(value, json.loads(row[name]) if name != "error" else row[name], name)
                figures = cc.page_figures(e["program"], e, seed + 100)
                name = "share_0" if e["choice"] == 1 else "by_tossing"
                figures[name] += 1
                status, refused = self.send(token, index, seed + 100, figures)
                self.assertEqual(status, 422)
                self.assertTrue(refused["error"].startswith(name + " is "), refused)
        self.assertEqual(self.stored_runs(), len(self.experiments))

    def test_retry_and_seed_once(self):
        token = self.join("Ayşe")
        run_id = str(uuid.uuid4())
        first = self.send(token, 0, 77, run_id=run_id)
        again = self.send(token, 0, 77, run_id=run_id.upper())
        self.assertEqual((first[0], again[0]), (201, 200))
        self.assertEqual(first[1], again[1])
        self.assertEqual(self.send(token, 0, 78, run_id=run_id)[0], 409)
        status, answer = self.send(self.join("Bram"), 0, 77)
        self.assertEqual((status, answer["error"]), (409, "seed 77 is already in this experiment"))
        self.assertEqual(self.send(token, 1, 77)[0], 201)  # another experiment takes it
        self.assertEqual(self.stored_runs(), 2)


class Live(ClassTestCase):
    """Every change reaches an open dashboard within a second."""

    def test_changes_pushed(self):
        stream = cc.Events(self.server, self.code, self.teacher)
        self.addCleanup(stream.close)
        event, state = stream.next(1)
        self.assertEqual((event, state["code"], state["runs"]), ("class", self.code, 0))
        token = self.join("Ayşe")
        self.assertEqual(stream.next(1), ("student", {"student": 1, "nickname": "Ayşe", "joined": True}))
        figures = cc.page_figures("spredix_en", self.experiments[0], 5)
        status, run = self.send(token, 0, 5, figures)
        self.assertEqual(status, 201)
        event, data = stream.next(1)
        self.assertEqual((event, data["id"], data["seed"], data["runs"]), ("run", run["id"], 5, 1))
        self.assertEqual(self.server.json("DELETE", "/api/classes/%s/runs/%s" % (self.code, run["id"]),
                                          headers=self.teacher)[0], 200)
        event, data = stream.next(1)
        self.assertEqual((event, data["removed"], data["runs"]), ("run", True, 0))
        self.assertEqual(self.server.json("POST", "/api/classes/%s/runs/%s/restore" % (self.code, run["id"]),
                                          headers=self.teacher)[0], 200)
        self.assertEqual(stream.next(1)[1]["runs"], 1)
        self.server.json("PATCH", "/api/classes/" + self.code, {"open": False, "hide_nicknames": True},
                         self.teacher)
        event, data = stream.next(1)
        self.assertEqual((event, data["open"], data["hide_nicknames"]), ("class", False, True))
        self.server.json("DELETE", "/api/me", headers=cc.bearer(token))
        self.assertEqual(stream.next(1), ("student", {"student": 1, "nickname": "student 1", "joined": False}))
        self.server.request("DELETE", "/api/classes/" + self.code, headers=self.teacher)
        self.assertEqual(stream.next(1)[0], "end")


def batch(program, e, runs, seed, *more):
    """The program's own --runs: its summary and the files it wrote."""
    args = [os.path.join(cc.PROGRAMS, program), "--runs", str(runs), "--seed", str(seed),
            "--choice", str(e["choice"]), "--nx", str(e["nx"]), "--ny", str(e["ny"])]
    args += ["--density", str(e["density"])] if e["choice"] == 1 else ["--distance", str(e["distance"])]
    return subprocess.run(args + list(more), check=True, capture_output=True).stdout.decode()


def without_wall_time(summary):
    return [line for line in summary.splitlines() if "Wall time" not in line and "Rekentijd" not in line
            and " s, " not in line]


class Summary(ClassTestCase):
    """The class's summary, chart and CSV are the batch's over the same
    seeds, whoever sent the runs and in whatever order."""

    experiments = [cc.experiment("spredix_en", 1, 40, 20, density=0.75),
                   cc.experiment("spredix_nl", 2, 30, 20, distance=3)]
    RUNS = 6
    FIRST = 1000

    def test_same_as_batch(self):
        tokens = [self.join(name) for name in ("Ayşe", "Bram", "=Chloë")]
        seeds = list(range(self.FIRST, self.FIRST + self.RUNS))
        # Sent in a shuffled order: the summary sums in the class's order,
        # and exact sums do not depend on it.
        for index in range(len(self.experiments)):
            for i, seed in enumerate(seeds[::-1]):
                self.assertEqual(self.send(tokens[i % 3], index, seed)[0], 201)
        folder = tempfile.mkdtemp(prefix="spredix_class_batch.")
        self.addCleanup(shutil.rmtree, folder, True)
        for index, e in enumerate(self.experiments):
            base = "/api/classes/%s/experiments/%d/" % (self.code, index)
            for scales in (False, True):
                with self.subTest(program=e["program"], scales=scales):
                    chart = os.path.join(folder, "chart%d%d.png" % (index, scales))
                    more = (["--scales", "--plot-scales", chart] if scales else ["--plot", chart])
                    expected = batch(e["program"], e, self.RUNS, self.FIRST, *more)
                    query = "?scales=1" if scales else ""
                    status, _, summary = self.server.request("GET", base + "summary" + query,
                                                             headers=self.teacher)
                    self.assertEqual(status, 200)
                    self.assertEqual(without_wall_time(summary.decode()), without_wall_time(expected))
                    status, headers, png = self.server.request("GET", base + "chart.png" + query,
                                                               headers=self.teacher)
                    self.assertEqual((status, headers["Content-Type"]), (200, "image/png"))
                    with open(chart, "rb") as f:
                        self.assertEqual(png, f.read())
            csv = os.path.join(folder, "runs%d.csv" % index)
            batch(e["program"], e, self.RUNS, self.FIRST, "--csv", csv, "--jobs", "1")
            with open(csv, newline="") as f:
                lines = f.read().split("\r\n")
            status, _, ours = self.server.request("GET", base + "runs.csv", headers=self.teacher)
            ours = ours.decode().split("\r\n")
            self.assertEqual(ours[0], lines[0].replace("seed,", "seed,nickname,", 1))
            # The class's order is the order the runs came in; the nickname
            # after the seed, a formula's first character made harmless.
            names = {row.split(",")[0]: row.split(",")[1] for row in ours[1:-1]}
            self.assertEqual(sorted(names.values()), sorted(["Ayşe", "Bram", "'=Chloë"] * 2))
            rebuilt = sorted(row.replace("," + names[row.split(",")[0]], "", 1) for row in ours[1:-1])
            self.assertEqual(rebuilt, sorted(lines[1:-1]))


class End(ClassTestCase):
    """Ending a class leaves none of its students or runs in the file."""

    def test_nothing_left(self):
        token = self.join("Quintessa Zorbiel")
        self.assertEqual(self.send(token, 0, 5)[0], 201)
        self.assertEqual(self.send(token, 1, 6)[0], 201)
        status, _, _ = self.server.request("DELETE", "/api/classes/" + self.code, headers=self.teacher)
        self.assertEqual(status, 204)
        self.assertEqual(self.server.json("GET", "/api/classes/" + self.code)[0], 404)
        self.assertEqual(self.server.json("GET", "/api/me", headers=cc.bearer(token))[0], 401)
        for suffix in ("", "-wal", "-shm"):
            path = self.server.db + suffix
            if os.path.exists(path):
                with open(path, "rb") as f:
                    data = f.read()
                self.assertNotIn("Quintessa".encode(), data, path)
                self.assertNotIn(b"4B", data, path)
        with sqlite3.connect(self.server.db) as db:
            for table in ("classes", "experiments", "students", "runs"):
                self.assertEqual(db.execute("SELECT count(*) FROM " + table).fetchone()[0], 0, table)


class Durability(ClassTestCase):
    """Killed with SIGKILL while 100 students send runs: every run it
    acknowledged is there after a restart, and the file is sound."""

    experiments = [cc.experiment("spredix_en", 1, 10, 5, density=0.2)]
    STUDENTS = 100
    ACKNOWLEDGED_BEFORE_KILL = 150

    def test_sigkill(self):
        tokens = [self.join("student %d" % i) for i in range(self.STUDENTS)]
        e = self.experiments[0]
        acknowledged, lock, stop = set(), threading.Lock(), threading.Event()
        enough = threading.Event()

        def student(i):
            seed = i * 1000
            while not stop.is_set():
                figures = cc.page_figures(e["program"], e, seed)
                body = cc.run_body(self.code, 0, seed, figures)
                try:
                    status, _ = self.server.json("POST", "/api/runs", body, cc.bearer(tokens[i]))
                except OSError:
                    return  # the server is gone
                if status == 201:
                    with lock:
                        acknowledged.add(body["id"])
                        if len(acknowledged) >= self.ACKNOWLEDGED_BEFORE_KILL:
                            enough.set()
                    seed += 1
                elif status == 429:
                    time.sleep(0.5)

        threads = [threading.Thread(target=student, args=(i,)) for i in range(self.STUDENTS)]
        for t in threads:
            t.start()
        self.assertTrue(enough.wait(120))
        self.server.process.kill()
        self.server.process.wait()
        stop.set()
        for t in threads:
            t.join(30)
        with lock:
            kept = set(acknowledged)
        self.server.stop()
        self.server.start()
        self.teacher = self.server.teacher_cookie()
        status, runs = self.server.json("GET", "/api/classes/%s/runs" % self.code, headers=self.teacher)
        self.assertEqual(status, 200)
        self.assertLessEqual(kept, {run["id"] for run in runs["runs"]})
        with sqlite3.connect(self.server.db) as db:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchone()[0], "ok")
        print("acknowledged before SIGKILL: %d, runs in the file after: %d" % (len(kept), len(runs["runs"])))


# The first version of the schema, as a file made by an older server holds it.
SCHEMA_1 = """
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE teacher_sessions(hash TEXT PRIMARY KEY, made INTEGER NOT NULL);
CREATE TABLE classes(id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
  open INTEGER NOT NULL, made INTEGER NOT NULL);
CREATE TABLE experiments(class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  idx INTEGER NOT NULL, program TEXT NOT NULL, choice INTEGER NOT NULL, nx INTEGER NOT NULL,
  ny INTEGER NOT NULL, density REAL NOT NULL, distance INTEGER NOT NULL,
  removed INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(class_id, idx));
CREATE TABLE students(id INTEGER PRIMARY KEY,
  class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  number INTEGER NOT NULL, nickname TEXT NOT NULL, token_hash TEXT UNIQUE,
  joined INTEGER NOT NULL, UNIQUE(class_id, nickname));
CREATE TABLE runs(id TEXT PRIMARY KEY,
  class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,
  experiment INTEGER NOT NULL, seed INTEGER NOT NULL, received INTEGER NOT NULL,
  figures TEXT NOT NULL, csv_row TEXT NOT NULL, sums TEXT NOT NULL, request TEXT NOT NULL,
  UNIQUE(class_id, experiment, seed));
INSERT INTO classes VALUES(1, '5555', 'old class', 1, 0);
INSERT INTO experiments VALUES(1, 0, 'spredix_en', 1, 20, 10, 0.5, 0, 0);
PRAGMA user_version=1;
"""


# Runs the server as nobody, so that a file root owns is read-only to it
# even when the tests run as root.
AS_NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


class Storage(unittest.TestCase):
    """A database the server cannot write: runs refused with 503 and a
    reason, none acknowledged, the rest still served."""

    def test_read_only_file(self):
        if shutil.which("setpriv") is None:
            self.skipTest("no setpriv")
        folder = tempfile.mkdtemp(prefix="spredix_class_test.")
        self.addCleanup(shutil.rmtree, folder, True)
        server = cc.Server(folder).start()
        teacher = server.teacher_cookie()
        e = cc.experiment("spredix_en", 1)
        status, made = server.json("POST", "/api/classes", {"name": "4B", "experiments": [e]}, teacher)
        code = made["code"]
        token = server.json("POST", "/api/classes/%s/students" % code, {"nickname": "Ayşe"})[1]["token"]
        self.assertEqual(server.stop(), 0)
        os.chmod(folder, 0o777)  # the server may make its -wal and -shm files
        os.chmod(server.db, 0o444)
        # The build folder may be one that only its owner can enter: the
        # server and its programs, copied where the other user reaches them.
        programs = tempfile.mkdtemp(prefix="spredix_class_programs.")
        self.addCleanup(shutil.rmtree, programs, True)
        os.chmod(programs, 0o755)
        for name in ("spredix_en", "spredix_nl", "spredix_en_fast",
                     "spredix_en_check", "spredix_nl_check", "spredix_en_fast_check"):
            if os.path.exists(os.path.join(cc.PROGRAMS, name)):
                shutil.copy2(os.path.join(cc.PROGRAMS, name), programs)
        shutil.copy2(cc.SERVER, programs)
        server = cc.Server(folder, prefix=AS_NOBODY, programs=programs,
                           server=os.path.join(programs, os.path.basename(cc.SERVER))).start()
        self.addCleanup(server.stop)
        body = cc.run_body(code, 0, 5, cc.page_figures("spredix_en", e, 5))
        status, answer = server.json("POST", "/api/runs", body, cc.bearer(token))
        self.assertEqual(status, 503)
        self.assertIn("cannot store it", answer["error"])
        self.assertIn("readonly", answer["error"])
        self.assertEqual(server.json("GET", "/api/classes/" + code)[0], 200)
        status, answer = server.json("POST", "/api/classes/%s/students" % code, {"nickname": "Bram"})
        self.assertEqual(status, 503)
        server.stop()
        with sqlite3.connect(server.db) as db:
            self.assertEqual(db.execute("SELECT count(*) FROM runs").fetchone()[0], 0)


    def test_full_disk(self):
        """On a file system of 1 MiB (a tmpfs of a mount namespace of its
        own): when it is full, 503 and a reason; every run acknowledged
        before is kept."""
        folder = tempfile.mkdtemp(prefix="spredix_class_test.")
        self.addCleanup(shutil.rmtree, folder, True)
        mount = 'mount -t tmpfs -o size=1m tmpfs "$0" && exec "$@"'
        if subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c", mount, folder, "true"],
                          capture_output=True).returncode != 0:
            self.skipTest("no mount namespace for a small file system")
        server = cc.Server(folder, prefix=["unshare", "-m", "--propagation", "private", "sh", "-c",
                                           mount, folder]).start()
        self.addCleanup(server.stop)
        teacher = server.teacher_cookie()
        e = cc.experiment("spredix_en", 1)
        code = server.json("POST", "/api/classes", {"name": "4B", "experiments": [e]}, teacher)[1]["code"]
        tokens = [server.json("POST", "/api/classes/%s/students" % code, {"nickname": "s%d" % i})[1]["token"]
                  for i in range(40)]
        figures = cc.page_figures_of_seeds("spredix_en", e, 1, 2000)
        acknowledged, refusal, seed = set(), None, 1
        while refusal is None and seed < 2000:
            for token in tokens:
                body = cc.run_body(code, 0, seed, figures[seed])
                seed += 1
                status, answer = server.json("POST", "/api/runs", body, cc.bearer(token))
                if status == 201:
                    acknowledged.add(body["id"])
                elif status == 503:
                    refusal = answer["error"]
                    break
                else:
                    self.assertEqual(status, 429, answer)
            time.sleep(0.5)
        self.assertIsNotNone(refusal)
        self.assertIn("cannot store it", refusal)
        self.assertIn("full", refusal)
        status, runs = server.json("GET", "/api/classes/%s/runs" % code, headers=teacher)
        self.assertEqual(status, 200)
        self.assertLessEqual(acknowledged, {run["id"] for run in runs["runs"]})
        print("runs acknowledged before the file system was full: %d" % len(acknowledged))


class StartUp(unittest.TestCase):
    """The teacher's link, an older file migrated, and SIGTERM."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="spredix_class_test.")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def test_teacher_link(self):
        server = cc.Server(self.folder).start()
        self.addCleanup(server.stop)
        self.assertIn("teacher:  http://", server.banner)
        status, headers, _ = server.request("GET", "/teacher?secret=" + server.secret)
        self.assertEqual((status, headers["Location"]), (303, "/teacher"))
        cookie = headers["Set-Cookie"]
        self.assertIn("HttpOnly", cookie)
        self.assertIn("SameSite=Strict", cookie)
        self.assertNotIn(server.secret, cookie)
        self.assertEqual(server.json("GET", "/api/classes", headers={"Cookie": cookie.split(";")[0]}),
                         (200, {"classes": []}))
        with sqlite3.connect(server.db) as db:
            stored = " ".join(str(v) for row in db.execute("SELECT * FROM meta UNION ALL "
                                                           "SELECT hash, made FROM teacher_sessions")
                              for v in row)
        self.assertNotIn(server.secret, stored)
        self.assertNotIn(cookie.split(";")[0].split("=")[1], stored)

    def test_migration(self):
        db = os.path.join(self.folder, "old.sqlite")
        with sqlite3.connect(db) as c:
            c.executescript(SCHEMA_1)
        server = cc.Server(self.folder, db).start()
        self.addCleanup(server.stop)
        status, state = server.json("GET", "/api/classes/5555")
        self.assertEqual((status, state["name"], state["experiments"][0]["nx"]), (200, "old class", 20))
        teacher = server.teacher_cookie()
        self.assertEqual(server.json("PATCH", "/api/classes/5555", {"hide_nicknames": True}, teacher)[0], 200)
        server.stop()
        with sqlite3.connect(db) as c:
            self.assertEqual(c.execute("PRAGMA user_version").fetchone()[0], 2)
            self.assertEqual(c.execute("SELECT hide_nicknames FROM classes").fetchone()[0], 1)

    def test_sigterm(self):
        """SIGTERM ends the server within a second, with a dashboard's
        stream and a kept-alive connection open."""
        server = cc.Server(self.folder).start()
        teacher = server.teacher_cookie()
        code = server.json("POST", "/api/classes",
                           {"name": "4B", "experiments": [cc.experiment()]}, teacher)[1]["code"]
        stream = cc.Events(server, code, teacher)
        self.addCleanup(stream.close)
        self.assertEqual(stream.next(1)[0], "class")
        connection = server.connection()
        connection.request("GET", "/api/classes/" + code)
        connection.getresponse().read()
        server.process.send_signal(signal.SIGTERM)
        self.assertEqual(server.process.wait(1), 0)
        connection.close()
        server.stop()


if __name__ == "__main__":
    cc.SERVER, cc.PROGRAMS = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
