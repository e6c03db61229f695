#!/usr/bin/env python3
"""Stands in for the service's web server in the package test: HTTPS on port 443 of 127.0.0.1.

  lesson_server.py CERTIFICATE KEY FOLDER REPORTS

serves FOLDER/lesson.html as the start page /index.html and every other file of FOLDER under its
own name, and writes the body of each POST to /report/NAME into REPORTS/NAME (the first one only;
written whole and then renamed, so that a reader never sees half of it). Prints "ready" on standard
output once it listens, and runs until it is ended.
"""

import http.server
import mimetypes
import os
import ssl
import sys


def main(argv):
    if len(argv) != 5:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    certificate, key, folder, reports = argv[1:]

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            name = "lesson.html" if self.path == "/index.html" else self.path.lstrip("/")
            path = os.path.join(folder, name)
            if "/" in name or name.startswith(".") or not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", mimetypes.guess_type(name)[0] or "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            name = self.path[len("/report/"):] if self.path.startswith("/report/") else ""
            if not name.isalnum():
                self.send_error(404)
                return
            target = os.path.join(reports, name)
            if not os.path.exists(target):
                with open(target + ".partial", "wb") as f:
                    f.write(body)
                os.rename(target + ".partial", target)
            self.send_response(204)
            self.end_headers()

        def log_message(self, format, *args):
            sys.stderr.write("lesson server: " + (format % args) + "\n")

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 443), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("ready", flush=True)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
