#!/usr/bin/env python3
"""HTTPS server for the update checker's tests.

Answers every GET with the status in ROOT/status (default 200) and the body in ROOT/body (default empty),
and appends each request's path and query to ROOT/requests.log. While ROOT/location exists, any other path
than /hop/N is answered with a 302 to the address in it; /hop/N (N > 0) redirects to /hop/N-1, and /hop/0
answers as above. Writes its port to PORT_FILE once it listens. Ends by itself when its parent goes or
after a minute and a half, so a crashed test leaves nothing behind.
"""
import http.server
import os
import ssl
import sys
import threading
import time

cert, key, root, port_file = sys.argv[1:5]
parent = os.getppid()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        location = self.redirect()
        if location is not None:
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        status_file = os.path.join(root, "status")
        status = int(open(status_file).read()) if os.path.exists(status_file) else 200
        body_file = os.path.join(root, "body")
        body = open(body_file, "rb").read() if os.path.exists(body_file) else b""
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self):
        if self.path.startswith("/hop/"):
            hops = int(self.path[len("/hop/"):])
            return "/hop/%d" % (hops - 1) if hops > 0 else None
        location_file = os.path.join(root, "location")
        return open(location_file).read().strip() if os.path.exists(location_file) else None

    def log_message(self, *args):
        pass


def watchdog():
    deadline = time.monotonic() + 90
    while time.monotonic() < deadline and os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Thread(target=watchdog, daemon=True).start()

with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".part", port_file)
server.serve_forever()
