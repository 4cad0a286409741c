#!/usr/bin/env python3
"""A loopback release server for the update tests.

Serves HTTPS (with the given certificate) and plain HTTP on free ports of 127.0.0.1 and
prints "<https port> <http port>" on its first line. Every request reads the routes file
again, so a test changes answers between requests. A route is an object:
  status        HTTP status (200)
  file | body   the answer's bytes: a file's path, or a text
  length        false: no Content-Length (the body ends with the connection)
  chunk, pause  send the body in pieces of `chunk` bytes, `pause` seconds apart
  stall         send the headers (and `stall_after` bytes) and then nothing, for ever
  location      a redirect's target
Each request is logged as one JSON line (path, Accept header) to the log file.
"""
import http.server
import json
import socketserver
import ssl
import sys
import threading
import time

routes_path, log_path, cert, key = sys.argv[1:5]
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with log_lock, open(log_path, "a") as log:
            log.write(json.dumps({"path": self.path, "accept": self.headers.get("Accept")}) + "\n")
        try:
            with open(routes_path) as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path)
        if route is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = b""
        if "file" in route:
            with open(route["file"], "rb") as f:
                body = f.read()
        elif "body" in route:
            body = route["body"].encode()
        self.send_response(route.get("status", 200))
        if "location" in route:
            self.send_header("Location", route["location"])
        if route.get("length", True):
            self.send_header("Content-Length", str(route.get("announce", len(body))))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if route.get("stall"):
            self.wfile.write(body[: route.get("stall_after", 0)])
            self.wfile.flush()
            while True:
                time.sleep(3600)
        chunk = route.get("chunk")
        if chunk:
            for start in range(0, len(body), chunk):
                self.wfile.write(body[start : start + chunk])
                self.wfile.flush()
                time.sleep(route.get("pause", 0.05))
        else:
            self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


secure = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
secure.socket = context.wrap_socket(secure.socket, server_side=True)
plain = Server(("127.0.0.1", 0), Handler)
print(secure.server_address[1], plain.server_address[1], flush=True)
threading.Thread(target=plain.serve_forever, daemon=True).start()
secure.serve_forever()
