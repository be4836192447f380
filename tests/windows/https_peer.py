#!/usr/bin/env python3
"""HTTPS servers on loopback for the Windows HTTP client's test, run on the host beside Wine.

  https_peer.py start FOLDER   makes the certificates, serves in the background, writes
                               FOLDER/peer.json (ports and the trusted authority's file)
  https_peer.py stop FOLDER    stops the servers

Servers, all named "localhost" (Wine does not match IP addresses in certificates):
  trusted     certificate for localhost from the authority the test trusts
  untrusted   certificate for localhost from an authority nobody trusts
  wrong_name  certificate from the trusted authority, issued for another host name
  plain       plain HTTP, as a redirect target that must be refused
"""

import json
import os
import signal
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def openssl(folder, *args):
    subprocess.run(["openssl", *args], cwd=folder, check=True, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


EC = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]


def authority(folder, name, subject):
    openssl(folder, "req", "-x509", *EC, "-keyout", f"{name}.key", "-out", f"{name}.pem",
            "-days", "2", "-subj", f"/CN={subject}",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")


def server_certificate(folder, name, ca, host):
    openssl(folder, "req", "-new", *EC, "-keyout", f"{name}.key", "-out", f"{name}.csr",
            "-subj", f"/CN={host}")
    with open(os.path.join(folder, f"{name}.ext"), "w", encoding="ascii") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                f"extendedKeyUsage=serverAuth\nsubjectAltName=DNS:{host}\n")
    openssl(folder, "x509", "-req", "-in", f"{name}.csr", "-CA", f"{ca}.pem", "-CAkey", f"{ca}.key",
            "-CAcreateserial", "-days", "2", "-extfile", f"{name}.ext", "-out", f"{name}.pem")
    return os.path.join(folder, f"{name}.pem"), os.path.join(folder, f"{name}.key")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=(), reason=None):
        self.send_response_only(status, reason)
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path, _, query = self.path.partition("?")
        peer = self.server.peer
        if path == "/ok":
            self.answer(200, b"hello over TLS",
                        [("Content-Type", "text/plain"), ("Content-Length", "14"),
                         ("X-Mixed-Case-Name", "Value  with  blanks")])
        elif path == "/echo":
            sent = [[name, value] for name, value in self.headers.items()]
            body = json.dumps(sent).encode()
            self.answer(200, body, [("Content-Length", str(len(body)))])
        elif path == "/missing":
            self.answer(404, b"gone", [("Content-Length", "4")], reason="Nowhere To Be Seen")
        elif path == "/bare-status":
            # A status line with an empty phrase: the client names the registered one.
            self.wfile.write(b"HTTP/1.0 404 \r\nContent-Length: 0\r\n\r\n")
        elif path == "/big":
            self.answer(200, b"x" * 5000, [("Content-Length", "5000")])
        elif path == "/big-unannounced":
            # No length: the body runs until the connection closes.
            self.answer(200, b"y" * 5000)
        elif path == "/redirect-https":
            self.answer(302, b"", [("Location", "/ok"), ("Content-Length", "0")])
        elif path == "/redirect-absolute":
            self.answer(301, b"", [("Location", f"https://localhost:{peer['trusted']}/redirect-https"),
                                   ("Content-Length", "0")])
        elif path == "/redirect-http":
            self.answer(302, b"", [("Location", f"http://localhost:{peer['plain']}/ok"),
                                   ("Content-Length", "0")])
        elif path == "/redirect-loop":
            self.answer(307, b"", [("Location", "/redirect-loop"), ("Content-Length", "0")])
        elif path == "/stall":
            # Tells the test that the request is under way, then never answers.
            marker = os.path.basename(query) or "stalled"
            with open(os.path.join(self.server.folder, marker), "w", encoding="ascii"):
                pass
            deadline = time.monotonic() + 300
            while time.monotonic() < deadline:
                time.sleep(0.2)
        else:
            self.answer(404, b"", [("Content-Length", "0")])


def serve(folder):
    authority(folder, "ca", "Quorvane Windows test authority")
    authority(folder, "other-ca", "Untrusted test authority")
    trusted = server_certificate(folder, "trusted", "ca", "localhost")
    untrusted = server_certificate(folder, "untrusted", "other-ca", "localhost")
    wrong_name = server_certificate(folder, "wrong-name", "ca", "not-this-host.invalid")

    peer = {}
    servers = []
    for name, chain in (("trusted", trusted), ("untrusted", untrusted),
                        ("wrong_name", wrong_name), ("plain", None)):
        httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        httpd.daemon_threads = True
        httpd.peer = peer
        httpd.folder = folder
        if chain:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.minimum_version = ssl.TLSVersion.TLSv1_2
            context.load_cert_chain(*chain)
            httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
        peer[name] = httpd.server_address[1]
        servers.append(httpd)
        threading.Thread(target=httpd.serve_forever, daemon=True).start()
    peer["authority"] = os.path.join(folder, "ca.pem")
    with open(os.path.join(folder, "pid"), "w", encoding="ascii") as f:
        f.write(str(os.getpid()))
    with open(os.path.join(folder, "peer.json.part"), "w", encoding="ascii") as f:
        json.dump(peer, f)
    os.replace(os.path.join(folder, "peer.json.part"), os.path.join(folder, "peer.json"))
    # Until stopped; and should ctest itself be killed, not beyond an hour.
    time.sleep(3600)


def stop(folder):
    try:
        with open(os.path.join(folder, "pid"), encoding="ascii") as f:
            os.kill(int(f.read()), signal.SIGTERM)
    except (OSError, ValueError):
        pass
    for name in ("pid", "peer.json"):
        try:
            os.remove(os.path.join(folder, name))
        except OSError:
            pass


def start(folder):
    os.makedirs(folder, exist_ok=True)
    stop(folder)
    with open(os.path.join(folder, "peer.log"), "w", encoding="utf-8") as log:
        # Detached and with its output in a file: ctest waits for the output of what it starts.
        subprocess.Popen([sys.executable, __file__, "serve", folder], stdin=subprocess.DEVNULL,
                         stdout=log, stderr=log, start_new_session=True)
    deadline = time.monotonic() + 60
    while not os.path.exists(os.path.join(folder, "peer.json")):
        if time.monotonic() > deadline:
            with open(os.path.join(folder, "peer.log"), encoding="utf-8") as log:
                sys.stderr.write(log.read())
            sys.exit("the HTTPS peer did not start")
        time.sleep(0.05)


if __name__ == "__main__":
    command, folder = sys.argv[1], os.path.abspath(sys.argv[2])
    {"start": start, "stop": stop, "serve": serve}[command](folder)
