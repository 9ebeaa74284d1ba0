#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Serves the built page as a static host would: each file's pre-compressed
copy (NAME.gz beside NAME, as tools/web.sh build writes them) with
Content-Encoding: gzip to a browser that takes it, the file itself to one
that does not, with its type, its length and Last-Modified (and 304 Not
Modified when the browser's copy is current).

    tools/web_serve.py DIR [PORT]

PORT 0 picks a free one. The first line on stdout is the address; then one
line a request on stderr: the path, the status and the bytes of the body.
"""
import email.utils
import http.server
import os
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".png": "image/png",
    ".csv": "text/csv",
}


def accepts_gzip(header):
    for part in (header or "").split(","):
        name, _, quality = part.strip().partition(";")
        if name.strip() in ("gzip", "*") and quality.strip() not in ("q=0", "q=0.0"):
            return True
    return False


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."
    protocol_version = "HTTP/1.1"  # connections kept open, as a host's are

    def local_path(self):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        if path.endswith("/"):
            path += "index.html"
        full = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        if not full.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(full):
            return None
        return full

    def send_file(self, body_too):
        path = self.local_path()
        if path is None:
            self.send_error(404)
            return
        modified = int(os.path.getmtime(path))
        since = self.headers.get("If-Modified-Since")
        if since:
            try:
                if modified <= email.utils.parsedate_to_datetime(since).timestamp():
                    self.send_response(304)
                    self.send_header("Vary", "Accept-Encoding")
                    self.end_headers()
                    return
            except (TypeError, ValueError):
                pass
        body_path = path
        compressed = accepts_gzip(self.headers.get("Accept-Encoding")) and os.path.isfile(path + ".gz")
        if compressed:
            body_path = path + ".gz"
        with open(body_path, "rb") as f:
            body = f.read()
        self.sent = len(body)
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(path)[1], "application/octet-stream"))
        if compressed:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", email.utils.formatdate(modified, usegmt=True))
        self.end_headers()
        if body_too:
            self.wfile.write(body)

    def do_GET(self):
        self.send_file(True)

    def do_HEAD(self):
        self.send_file(False)

    def log_message(self, format, *args):  # only the lines of log_request
        pass

    def log_request(self, code="-", size="-"):
        path = self.path.split("?", 1)[0]
        sys.stderr.write(f"{path} {code} {getattr(self, 'sent', 0)}\n")
        sys.stderr.flush()
        self.sent = 0


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    Handler.root = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 8080
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    print(f"http://localhost:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
