#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the download tests. Prints its port, then serves:
/file (a short text), /big (1 MiB), /redirect (to /file), /loop (to itself), /missing (404)."""
import http.server
import sys

BIG = bytes(range(256)) * 4096


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/file":
            self.reply(200, b"kestrel download\n")
        elif self.path == "/big":
            self.reply(200, BIG)
        elif self.path == "/agent":
            self.reply(200, self.headers.get("User-Agent", "").encode())
        elif self.path in ("/redirect", "/loop"):
            self.send_response(302)
            self.send_header("Location", "/file" if self.path == "/redirect" else "/loop")
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.reply(404, b"not here")

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
