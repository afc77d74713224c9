#!/usr/bin/python3
"""The product web site as the update tests need it: HTTPS on 127.0.0.1 with the tests' own
certificate, answering each request as a case file tells it to, and logging what it saw.

A request for /CASE/... is answered from ROOT/CASE.json, an object with (all optional):
  status          HTTP status (200)
  headers         list of [name, value] pairs sent with the answer
  body            the body text ("")
  contentLength   the Content-Length to announce, when it is not the body's length
  stream          send this many bytes of body instead, with no length, closing at the end
  holdAt          after this many body bytes, wait up to 10 s for the client to close first
  stallAt         after this many body bytes, send nothing more until the client goes (60 s)
  gate            answer only once ROOT/GATE exists
A missing case file is a 404. Each request appends two lines of JSON to ROOT/requests.log:
{"event": "received", "case", "path", "headers"} on arrival and {"event": "done", "case",
"sent": body bytes written, "closed": whether the client went away before the body was out}.
ROOT/port holds the port once the server listens.
"""

import argparse
import json
import os
import select
import socket
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PIECE = 1024


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, root, context):
        self.root = root
        self.context = context
        self.lock = threading.Lock()
        super().__init__(("127.0.0.1", 0), Handler)

    def get_request(self):
        # The handshake runs in the request's own thread, so one that fails stops nobody else.
        sock, address = self.socket.accept()
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        pass  # a client that rejects the certificate, or leaves early, is a case under test

    def log(self, entry):
        with self.lock:
            with open(os.path.join(self.root, "requests.log"), "a", encoding="utf-8") as out:
                out.write(json.dumps(entry) + "\n")


def client_gone(sock, timeout):
    """Whether the client closes its side within `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            return False
        readable, _, _ = select.select([sock], [], [], remaining)
        if not readable:
            return False
        try:
            if sock.recv(1) == b"":
                return True
        except (OSError, ssl.SSLError):
            return True


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        self.request.settimeout(30)
        self.request.do_handshake()
        super().setup()

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        case = self.path.lstrip("/").split("/")[0]
        self.server.log({"event": "received", "case": case, "path": self.path,
                         "headers": {k.lower(): v for k, v in self.headers.items()}})
        try:
            with open(os.path.join(self.server.root, case + ".json"), encoding="utf-8") as f:
                answer = json.load(f)
        except (OSError, ValueError):
            answer = {"status": 404}

        gate = answer.get("gate")
        if gate:
            deadline = time.monotonic() + 30
            while not os.path.exists(os.path.join(self.server.root, gate)) and time.monotonic() < deadline:
                time.sleep(0.01)

        body = answer.get("body", "").encode("utf-8")
        stream = answer.get("stream")
        self.send_response(answer.get("status", 200))
        for name, value in answer.get("headers", []):
            self.send_header(name, value)
        if stream is None:
            self.send_header("Content-Length", str(answer.get("contentLength", len(body))))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

        total = stream if stream is not None else len(body)
        hold = answer.get("holdAt")
        stall = answer.get("stallAt")
        sent = 0
        closed = False
        try:
            while sent < total:
                if hold is not None and sent >= hold and client_gone(self.request, 10):
                    closed = True
                    break
                if stall is not None and sent >= stall:
                    closed = client_gone(self.request, 60)
                    break
                limit = min(x for x in (total, hold, stall) if x is not None and x > sent)
                count = min(PIECE, limit - sent)
                piece = body[sent:sent + count] if stream is None else b"x" * count
                self.wfile.write(piece)
                sent += count
        except (OSError, ssl.SSLError):
            closed = True
        self.server.log({"event": "done", "case": case, "sent": sent, "closed": closed})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = Server(args.root, context)
    port_file = os.path.join(args.root, "port")
    with open(port_file + ".new", "w", encoding="utf-8") as out:
        out.write(str(server.server_address[1]))
    os.rename(port_file + ".new", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
