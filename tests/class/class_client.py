# SPDX-License-Identifier: MIT
"""The test side of spredix_class: the real server started on a free
loopback port with a database in a temporary folder, and a small client
for its API (stdlib only)."""
import http.client
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import uuid

SERVER = os.environ.get("SPREDIX_CLASS_SERVER", "")
PROGRAMS = os.environ.get("SPREDIX_PROGRAMS", "")
READY_SECONDS = 20  # the longest a start may take on a loaded machine


class Server:
    """spredix_class on 127.0.0.1:0; the port and the teacher's secret read
    from the lines it prints."""

    def __init__(self, folder=None, db=None, site=None, prefix=(), server=None, programs=None):
        self.folder = folder or tempfile.mkdtemp(prefix="spredix_class_test.")
        self.db = db or os.path.join(self.folder, "classes.sqlite")
        self.site = site
        self.prefix = list(prefix)  # a command the server runs under
        self.server = server or SERVER
        self.programs = programs or PROGRAMS
        self.process = None

    def start(self):
        args = self.prefix + [self.server, "--db", self.db, "--listen", "127.0.0.1:0",
                              "--programs", self.programs]
        if self.site:
            args += ["--site", self.site]
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = []
        deadline = time.monotonic() + READY_SECONDS
        buffer = b""
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 1)
            if not ready:
                if self.process.poll() is not None:
                    break
                continue
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                break
            buffer += chunk
            match = re.search(rb"listening on 127\.0\.0\.1:(\d+)\n", buffer)
            if match:
                self.port = int(match.group(1))
                self.secret = re.search(rb"/teacher\?secret=([0-9a-f]{32})", buffer).group(1).decode()
                self.banner = buffer.decode()
                return self
        raise RuntimeError("the server did not start: %r %r" % (buffer, self.process.stderr.read()))

    def stop(self, sig=signal.SIGTERM, wait=5):
        if self.process and self.process.poll() is None:
            self.process.send_signal(sig)
            self.process.wait(wait)
        if self.process:
            self.process.stdout.close()
            self.process.stderr.close()
        return self.process.returncode

    def connection(self, timeout=10):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def request(self, method, path, body=None, headers=None, raw=None):
        """(status, headers, body bytes)."""
        connection = self.connection()
        all_headers = dict(headers or {})
        data = raw
        if body is not None:
            data = json.dumps(body).encode()
            all_headers.setdefault("Content-Type", "application/json")
        connection.request(method, path, body=data, headers=all_headers)
        response = connection.getresponse()
        result = (response.status, dict(response.getheaders()), response.read())
        connection.close()
        return result

    def json(self, method, path, body=None, headers=None):
        status, _, data = self.request(method, path, body, headers)
        return status, (json.loads(data) if data else None)

    def teacher_cookie(self):
        status, headers, _ = self.request("GET", "/teacher?secret=" + self.secret)
        assert status == 303, status
        cookie = headers["Set-Cookie"].split(";")[0]
        return {"Cookie": cookie}


def experiment(program="spredix_en", choice=1, nx=20, ny=10, **more):
    e = {"program": program, "choice": choice, "nx": nx, "ny": ny}
    e.update(more or ({"density": 0.5} if choice == 1 else {"distance": 2}))
    return e


def program_run(program, e, seed):
    """The figures of the run of `seed` as the program itself writes them
    in its CSV (--runs 1): name -> text."""
    folder = tempfile.mkdtemp(prefix="spredix_class_run.")
    csv = os.path.join(folder, "run.csv")
    args = [os.path.join(PROGRAMS, program), "--runs", "1", "--seed", str(seed),
            "--choice", str(e["choice"]), "--nx", str(e["nx"]), "--ny", str(e["ny"]), "--csv", csv]
    args += ["--density", str(e["density"])] if e["choice"] == 1 else ["--distance", str(e["distance"])]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    with open(csv) as f:
        header, row = f.read().splitlines()[:2]
    return dict(zip(header.split(","), row.split(",")))


def page_figures_of_seeds(program, e, first, count):
    """seed -> the page's figures, for seeds first.. from one --runs batch
    (run k of a batch is the first run of the program started with its seed)."""
    folder = tempfile.mkdtemp(prefix="spredix_class_run.")
    csv = os.path.join(folder, "runs.csv")
    args = [os.path.join(PROGRAMS, program), "--runs", str(count), "--seed", str(first),
            "--choice", str(e["choice"]), "--nx", str(e["nx"]), "--ny", str(e["ny"]), "--csv", csv]
    args += ["--density", str(e["density"])] if e["choice"] == 1 else ["--distance", str(e["distance"])]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    with open(csv) as f:
        lines = f.read().splitlines()
    shutil.rmtree(folder, True)
    names = lines[0].split(",")
    rows = [dict(zip(names, line.split(","))) for line in lines[1:]]
    return {int(r["seed"]): {n: json.loads(r[n]) for n in PAGE_FIGURES[e["choice"]]} for r in rows}


PAGE_FIGURES = {
    1: ["positions", "tosses"] + ["share_%d" % k for k in range(21)],
    2: ["positions", "required_distance", "max_occupancy", "by_tossing", "by_filling_in",
        "total_occupancy", "equivalent_distance"],
}


def page_figures(program, e, seed):
    """What the page sends for the run: its statistics page's figures."""
    row = program_run(program, e, seed)
    return {name: json.loads(row[name]) for name in PAGE_FIGURES[e["choice"]]}


def run_body(code, index, seed, figures, run_id=None):
    return {"id": run_id or str(uuid.uuid4()), "code": code, "experiment": index, "seed": seed,
            "figures": figures}


def bearer(token):
    return {"Authorization": "Bearer " + token}


class Events:
    """A dashboard's live stream, read line by line."""

    def __init__(self, server, code, cookie):
        self.socket = socket.create_connection(("127.0.0.1", server.port), timeout=10)
        self.socket.sendall(("GET /api/classes/%s/events HTTP/1.1\r\nHost: x\r\nCookie: %s\r\n\r\n"
                             % (code, cookie["Cookie"])).encode())
        self.buffer = b""
        head = self._until(b"\r\n\r\n", 10)
        assert b" 200 " in head.split(b"\r\n")[0], head

    def _until(self, mark, timeout):
        self.socket.settimeout(timeout)
        while mark not in self.buffer:
            chunk = self.socket.recv(65536)
            if not chunk:
                raise EOFError("stream closed")
            self.buffer += chunk
        part, self.buffer = self.buffer.split(mark, 1)
        return part

    def next(self, timeout):
        """(event, data) of the next event, skipping comments."""
        while True:
            block = self._until(b"\n\n", timeout).decode()
            fields = dict(line.split(": ", 1) for line in block.split("\n") if not line.startswith(":"))
            if "event" in fields:
                return fields["event"], json.loads(fields["data"])

    def close(self):
        self.socket.close()
