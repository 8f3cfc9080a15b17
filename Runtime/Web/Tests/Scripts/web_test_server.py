#!/usr/bin/env python3
"""A loopback HTTP server for the black-box web-request runs: /redirect/N answers 302 to
/redirect/N-1 down to /redirect/0, which answers 200 with a small body; /echo answers a POST
(chunked or not) with its body; /site/<name> serves files of the folder given as the second
argument, and /held/<name> the same file, its first half at once and the rest only once
/release has been asked for (or after 30 s). For the cloud services: a POST to /cloud/events
is kept and answered 200 (/cloud/fail
answers 500), GET /cloud/received answers the kept bodies one a line and forgets them, and GET /cloud/file
answers a small file with an ETag, or 304 when "If-None-Match" names that ETag. Hostile web
streams, made once on first use: /bomb/<N> is an LZMA stream of one file of N MiB of zeros
(true sizes, about 150 bytes a MiB), /bomb/declared the same framing of one MiB whose LZMA
header declares 4 GiB - 1 bytes, and /bomb/directory a directory of 2^32-1 entries that
spells out 64 MiB of them, the same entry over and over. Everything else is 404. It binds 127.0.0.1 on a port the system chooses, prints
that port on its first line and counts the requests it served in <folder>/requests.log."""
import http.server
import lzma
import os
import struct
import sys
import threading

CLOUD_ETAG = '"cloud-v1"'
BOMBS = {}
BOMBS_LOCK = threading.Lock()


def u32(value):
    return struct.pack(">I", value)


def web_stream(prefix, zeros, declared=None, fill=b"\0"):
    """A compressed web stream whose data block is `prefix` and then `zeros` bytes repeating
    `fill` (zero bytes by default)."""
    compressor = lzma.LZMACompressor(format=lzma.FORMAT_RAW, filters=[
        {"id": lzma.FILTER_LZMA1, "preset": 0, "nice_len": 273, "dict_size": 8 << 20, "lc": 3, "lp": 0, "pb": 2}])
    chunks = [compressor.compress(prefix)]
    step = fill * ((1 << 20) // len(fill))
    left = zeros
    while left > 0:
        chunks.append(compressor.compress(step[:min(left, len(step))]))
        left -= min(left, len(step))
    chunks.append(compressor.flush())
    block = len(prefix) + zeros
    properties = bytes([(2 * 5 + 0) * 9 + 3]) + struct.pack("<I", 8 << 20)
    stored = properties + struct.pack("<Q", block if declared is None else declared) + b"".join(chunks)
    header = b"ZelvaWeb\0" + u32(3) + b"5.x.x\0" + b"5.2.3f1\0" + u32(0)
    size = len(header) + 4 + 4 + 4 + 8 + 4 + 4
    header += u32(size) + u32(1) + u32(1) + u32(len(stored)) + u32(block) + u32(size + len(stored)) + u32(0)
    return header + stored


def directory(entries):
    """A directory of (name, offset, size) entries under the count of their list."""
    out = u32(len(entries))
    for name, offset, size in entries:
        out += name + b"\0" + u32(offset) + u32(size)
    return out


def bomb(name):
    with BOMBS_LOCK:
        if name not in BOMBS:
            if name == "declared":
                BOMBS[name] = web_stream(directory([(b"CAB-bomb", 21, 1 << 20)]), 1 << 20, 0xFFFFFFFF)
            elif name == "directory":
                entry = directory([(b"a", 0, 0)])[4:]
                BOMBS[name] = web_stream(u32(0xFFFFFFFF), 64 * 104857 * len(entry), fill=entry)
            else:
                size = int(name) << 20
                BOMBS[name] = web_stream(directory([(b"CAB-bomb", 21, size)]), size)
        return BOMBS[name]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        with open(os.path.join(self.server.folder, "requests.log"), "a") as log:
            log.write(self.command + " " + self.path + "\n")

    def do_GET(self):
        if self.path.startswith("/redirect/"):
            hops = int(self.path.rsplit("/", 1)[1])
            if hops > 0:
                host = "http://127.0.0.1:%d" % self.server.server_port
                return self.answer(302, b"", [("Location", host + "/redirect/%d" % (hops - 1))])
            return self.answer(200, b"arrived after the redirects")
        if self.path == "/cloud/file":
            if self.headers.get("If-None-Match") == CLOUD_ETAG:
                return self.answer(304, b"", [("ETag", CLOUD_ETAG)])
            return self.answer(200, b"cloud file v1", [("ETag", CLOUD_ETAG)])
        if self.path == "/cloud/received":
            with self.server.lock:
                body = "".join(line + "\n" for line in self.server.cloud_bodies)
                self.server.cloud_bodies = []
            return self.answer(200, body.encode())
        if self.path.startswith("/bomb/"):
            name = self.path.rsplit("/", 1)[1]
            if name in ("declared", "directory") or name.isdigit():
                return self.answer(200, bomb(name))
        if self.path == "/release":
            self.server.released.set()
            return self.answer(200, b"released")
        if self.path.startswith("/held/"):
            path = os.path.join(self.server.folder, os.path.basename(self.path))
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    body = f.read()
                half = len(body) // 2
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(body[:half])
                self.wfile.flush()
                self.server.released.wait(30)
                self.wfile.write(body[half:])
                with open(os.path.join(self.server.folder, "requests.log"), "a") as log:
                    log.write(self.command + " " + self.path + "\n")
                return
        if self.path.startswith("/site/"):
            name = os.path.basename(self.path)
            path = os.path.join(self.server.folder, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    return self.answer(200, f.read())
        return self.answer(404, b"not here")

    def do_POST(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().strip(), 16)
                if size == 0:
                    self.rfile.readline()
                    break
                body += self.rfile.read(size)
                self.rfile.readline()
        else:
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path == "/echo":
            return self.answer(200, body)
        if self.path == "/cloud/events":
            with self.server.lock:
                self.server.cloud_bodies.append(body.decode(errors="replace"))
            return self.answer(200, b"")
        if self.path == "/cloud/fail":
            return self.answer(500, b"")
        return self.answer(404, b"")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.folder = sys.argv[1] if len(sys.argv) > 1 else "."
server.lock = threading.Lock()
server.cloud_bodies = []
server.released = threading.Event()
print(server.server_port, flush=True)
server.serve_forever()
