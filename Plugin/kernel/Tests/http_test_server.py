#!/usr/bin/env python3
"""Loopback HTTP server for the kernel's download tests.

Listens on 127.0.0.1 only, on the port given with --port (0, the default, lets the system
choose); prints "PORT <n>" on the first line of its standard output once it accepts
connections. Ends on SIGTERM, SIGINT or when its standard input is closed (so a test program
that dies takes it along).

Resources (query parameters in brackets):
  /data[?size=N]            N bytes (default 1000) of the pattern byte i = i % 251. Answers
                            Range requests "bytes=A-", "bytes=A-B" and "bytes=-N" with 206 and
                            Content-Range, 416 for a range past the end.
  /status/CODE              the status CODE with the body "status CODE" (e.g. /status/404).
  /empty                    200 with Content-Length 0 and no body.
  /noreason                 a status line without a reason phrase ("HTTP/1.1 200").
  /bare-lf                  a status line ended by LF alone (no CR).
  /headers?h=NAME:VALUE...  200 whose response carries every given line verbatim (raw bytes
                            after percent-decoding), then the body "ok".
  /slow[?size=N&chunk=K&delay=MS]
                            N bytes (default 20) of the pattern, sent K bytes (default 1) at a
                            time with MS milliseconds (default 100) between the pieces.
  /stall[?size=N&after=K&seconds=S]
                            announces N bytes (default 1000), sends the first K (default 10),
                            then sends nothing for S seconds (default 300) or until the client
                            goes away.
  /echo (POST)              answers 200 with the received body.
  any other POST path       answers 200 with "received N" (N = body bytes).
  /_requests                the recorded requests (see below); not recorded itself.
  /_clear                   forgets the recorded requests; not recorded itself.

Every other request is recorded: method, path with query, header lines in arrival order,
whether the body came chunked, and the body. /_requests lists them in arrival order as text:
  REQUEST <method> <path>
  HEADER <name>: <value>          (one per header line)
  CHUNKED 0|1
  BODY <length> <hex bytes>
  END
"""

import argparse
import os
import signal
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

_records = []
_records_lock = threading.Lock()
_stop = threading.Event()


def pattern(start, count):
    return bytes((i % 251) for i in range(start, start + count))


class _Pattern:
    """Pattern bytes produced block by block, so large bodies are not held in memory."""

    block = bytes(i % 251 for i in range(251 * 256))

    @classmethod
    def write(cls, out, start, count):
        pos = start
        end = start + count
        while pos < end:
            phase = pos % 251
            n = min(end - pos, len(cls.block) - phase)
            out.write(cls.block[phase:phase + n])
            pos += n


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KernelTestServer/1"
    sys_version = ""

    def log_message(self, fmt, *args):  # keep the test output clean
        pass

    # -- request bodies --------------------------------------------------------------------
    def _read_body(self):
        te = self.headers.get("Transfer-Encoding", "")
        if "chunked" in te.lower():
            body = bytearray()
            while True:
                line = self.rfile.readline(65537)
                if not line:
                    break
                size_text = line.split(b";", 1)[0].strip()
                try:
                    size = int(size_text, 16)
                except ValueError:
                    break
                if size == 0:
                    # trailers up to the empty line
                    while True:
                        trailer = self.rfile.readline(65537)
                        if not trailer or trailer in (b"\r\n", b"\n"):
                            break
                    break
                body += self.rfile.read(size)
                self.rfile.readline(3)  # CR LF after the chunk
            return bytes(body), True
        length = int(self.headers.get("Content-Length", "0") or "0")
        return (self.rfile.read(length) if length > 0 else b""), False

    def _record(self, body=b"", chunked=False):
        with _records_lock:
            _records.append((self.command, self.path, list(self.headers.raw_items()), chunked, body))

    # -- helpers ---------------------------------------------------------------------------
    def _query(self):
        parsed = urllib.parse.urlsplit(self.path)
        return parsed.path, urllib.parse.parse_qs(parsed.query, keep_blank_values=True)

    @staticmethod
    def _int(query, name, default):
        try:
            return int(query.get(name, [default])[0])
        except ValueError:
            return default

    def _simple(self, code, body, content_type="text/plain", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _raw(self, data):
        self.wfile.write(data)
        self.wfile.flush()
        self.close_connection = True

    def _sleep(self, seconds):
        """Sleeps; False when the server is stopping."""
        return not _stop.wait(seconds)

    # -- resources -------------------------------------------------------------------------
    def _data(self, query):
        size = self._int(query, "size", 1000)
        rng = self.headers.get("Range")
        start, end = 0, size - 1
        partial = False
        if rng and rng.startswith("bytes="):
            spec = rng[6:].split(",")[0].strip()
            first, _, last = spec.partition("-")
            try:
                if first == "":
                    start = max(0, size - int(last))
                else:
                    start = int(first)
                    if last != "":
                        end = min(int(last), size - 1)
            except ValueError:
                start, end = 0, size - 1
            partial = True
            if start >= size or start > end:
                self._simple(416, b"", extra=[("Content-Range", "bytes */%d" % size)])
                return
        count = end - start + 1 if size > 0 else 0
        self.send_response(206 if partial else 200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(count))
        self.send_header("Accept-Ranges", "bytes")
        if partial:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
        self.end_headers()
        if self.command != "HEAD":
            _Pattern.write(self.wfile, start, count)

    def _slow(self, query):
        size = self._int(query, "size", 20)
        chunk = max(1, self._int(query, "chunk", 1))
        delay = self._int(query, "delay", 100) / 1000.0
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        self.wfile.flush()
        sent = 0
        while sent < size:
            n = min(chunk, size - sent)
            self.wfile.write(pattern(sent, n))
            self.wfile.flush()
            sent += n
            if sent < size and not self._sleep(delay):
                return

    def _stall(self, query):
        size = self._int(query, "size", 1000)
        after = min(size, self._int(query, "after", 10))
        seconds = self._int(query, "seconds", 300)
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        self.wfile.write(pattern(0, after))
        self.wfile.flush()
        deadline = time.monotonic() + seconds
        conn = self.connection
        while time.monotonic() < deadline:
            if _stop.is_set():
                return
            # The client closing the connection ends the stall at once.
            try:
                conn.settimeout(0.1)
                if conn.recv(1, socket.MSG_PEEK) == b"":
                    break
            except socket.timeout:
                continue
            except OSError:
                break
        self.close_connection = True

    def _headers(self, query):
        lines = [urllib.parse.unquote_to_bytes(v) for v in
                 urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query,
                                       keep_blank_values=True, encoding="latin-1").get("h", [])]
        out = b"HTTP/1.1 200 OK\r\n"
        for line in lines:
            out += line + b"\r\n"
        out += b"Content-Length: 2\r\nConnection: close\r\n\r\nok"
        self._raw(out)

    def _listing(self):
        out = []
        with _records_lock:
            items = list(_records)
        for method, path, headers, chunked, body in items:
            out.append("REQUEST %s %s" % (method, path))
            for name, value in headers:
                out.append("HEADER %s: %s" % (name, value))
            out.append("CHUNKED %d" % (1 if chunked else 0))
            out.append("BODY %d %s" % (len(body), body.hex()))
            out.append("END")
        self._simple(200, ("\n".join(out) + ("\n" if out else "")).encode("latin-1", "replace"))

    # -- dispatch --------------------------------------------------------------------------
    def _get(self):
        path, query = self._query()
        if path == "/_requests":
            self._listing()
            return
        if path == "/_clear":
            with _records_lock:
                _records.clear()
            self._simple(200, b"cleared")
            return
        self._record()
        if path == "/data":
            self._data(query)
        elif path.startswith("/status/"):
            try:
                code = int(path[len("/status/"):])
            except ValueError:
                code = 400
            self._simple(code, ("status %d" % code).encode())
        elif path == "/empty":
            self._simple(200, b"")
        elif path == "/noreason":
            self._raw(b"HTTP/1.1 200\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
        elif path == "/bare-lf":
            self._raw(b"HTTP/1.1 200 OK\nContent-Length: 2\nConnection: close\n\nok")
        elif path == "/headers":
            self._headers(query)
        elif path == "/slow":
            self._slow(query)
        elif path == "/stall":
            self._stall(query)
        else:
            self._simple(404, b"not found")

    def do_GET(self):
        self._get()

    def do_HEAD(self):
        self._get()

    def do_POST(self):
        body, chunked = self._read_body()
        self._record(body, chunked)
        path, _ = self._query()
        if path == "/echo":
            self._simple(200, body, "application/octet-stream")
        else:
            self._simple(200, ("received %d" % len(body)).encode())

    do_PUT = do_POST


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = Server(("127.0.0.1", args.port), Handler)

    def stop(*_):
        _stop.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    def watch_stdin():
        try:
            while os.read(0, 1024):
                pass
        except OSError:
            pass
        stop()

    threading.Thread(target=watch_stdin, daemon=True).start()
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever(poll_interval=0.1)
    server.server_close()


if __name__ == "__main__":
    main()
