#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the commands that README.md and docs/*.md show, as a reader would.

Each file's fenced blocks marked `sh` are run in order, one bash process a
block, in the project's folder, right after the set-up commands: so every
command must work after the one before it in the same text. Blocks marked
`console` are shown, not run. Two set-up commands run in a checking form:
`tools/spredix.sh run` builds and starts the program with `--version` (no
window to close), and a server (`tools/web.sh serve`,
`tools/spredix.sh class`) is started on a free loopback port, asked for its
first page and stopped. `tools/spredix.sh test` is this very run, so it is
skipped.

Files a block makes are removed afterwards; a block that changes a file
the project keeps (a picture in docs/ made anew with other bytes) fails.

  tests/docs/run_doc_commands.py [FILE.md...]
"""
import os
import re
import signal
import socket
import subprocess
import sys
import time
import urllib.request

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
BLOCK = re.compile(r"^```(\w+)\n(.*?)^```$", re.M | re.S)
SERVER_START_S = 300
BLOCK_TIMEOUT_S = 900


def files_to_run(args):
    if args:
        return args
    docs = sorted(f for f in os.listdir(os.path.join(ROOT, "docs")) if f.endswith(".md"))
    return ["README.md"] + [os.path.join("docs", f) for f in docs]


def blocks(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        text = f.read()
    for m in BLOCK.finditer(text):
        if m.group(1) == "sh":
            line = text.count("\n", 0, m.start()) + 1
            yield line, m.group(2)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def serve_once(command):
    """Starts a server command on a free port, waits for its first page, stops it."""
    port = free_port()
    proc = subprocess.Popen(command.format(port=port), shell=True, cwd=ROOT, start_new_session=True,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        deadline = time.monotonic() + SERVER_START_S
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                return f"ended with {proc.returncode} before it served:\n{proc.stdout.read()}"
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=5) as r:
                    if r.status == 200:
                        return None
            except OSError:
                time.sleep(0.2)
        return f"did not answer on port {port} within {SERVER_START_S} s"
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGTERM)
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()


SERVERS = {
    "tools/web.sh serve": "tools/web.sh serve {port}",
    "tools/spredix.sh class": "tools/spredix.sh class --listen 127.0.0.1:{port}",
}


def run_block(code):
    """Runs one block; returns an error text or None."""
    script = []
    for line in code.splitlines():
        bare = line.strip()
        if bare == "tools/spredix.sh test" or bare.startswith("tools/spredix.sh test "):
            continue
        if bare == "tools/spredix.sh run":
            line = "tools/spredix.sh run --version >/dev/null"
        if bare in SERVERS:
            if script:
                error = run_script(script)
                if error:
                    return error
                script = []
            error = serve_once(SERVERS[bare])
            if error:
                return f"{bare}: {error}"
            continue
        script.append(line)
    return run_script(script) if script else None


def run_script(lines):
    proc = subprocess.run(["bash", "-euo", "pipefail", "-c", "\n".join(lines)], cwd=ROOT,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=BLOCK_TIMEOUT_S)
    if proc.returncode != 0:
        return f"exit code {proc.returncode}\n{proc.stdout[-2000:]}{proc.stderr[-2000:]}"
    return None


def git_status():
    out = subprocess.run(["git", "status", "--porcelain", "--untracked-files=all"], cwd=ROOT,
                         capture_output=True, text=True, check=True).stdout
    return set(out.splitlines())


def main(args):
    before = git_status()
    failures = 0
    passed = 0
    try:
        for path in files_to_run(args):
            for line, code in blocks(path):
                error = run_block(code)
                where = f"{path}:{line}"
                if error:
                    failures += 1
                    print(f"FAIL {where}: {error}")
                else:
                    passed += 1
                    print(f"ok   {where}")
    finally:
        for entry in sorted(git_status() - before):
            state, name = entry[:2], entry[3:]
            if state == "??":
                os.remove(os.path.join(ROOT, name))
                parent = os.path.dirname(os.path.join(ROOT, name))
                while parent != ROOT and not os.listdir(parent):
                    os.rmdir(parent)
                    parent = os.path.dirname(parent)
            else:
                failures += 1
                print(f"FAIL the commands changed {name}, a file the project keeps")
    print(f"{passed} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
