"""The test web servers: the portal (HTTPS), its plain-HTTP twin and a second HTTPS origin.

Every request is written to a shared journal so tests can see what the program asked for and in
which order. A server can be stopped (connections are refused) or made to hold every request
unanswered until released (a portal that does not answer).
"""

import json
import mimetypes
import os
import ssl
import threading
import time
import urllib.parse
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

AGENT_POLL_SECONDS = 8


@dataclass(frozen=True)
class Request:
    seq: int
    server: str
    method: str
    path: str  # without the query
    query: str
    headers: dict  # lower-case names
    body: bytes = b""
    at: float = field(default_factory=time.monotonic)  # when it arrived (time.monotonic)

    @property
    def is_navigation(self):
        """A document load as opposed to a script's fetch (the loader's probe is a fetch)."""
        mode = self.headers.get("sec-fetch-mode")
        if mode:
            return mode == "navigate"
        return self.headers.get("accept", "").startswith("text/html")

    def cookies(self):
        jar = {}
        for part in self.headers.get("cookie", "").split(";"):
            if "=" in part:
                k, v = part.split("=", 1)
                jar[k.strip()] = v.strip()
        return jar


@dataclass
class Route:
    status: int = 200
    body: bytes = b""
    content_type: str = "text/html; charset=utf-8"
    headers: dict = field(default_factory=dict)
    hang: bool = False  # read and recorded, never answered (a stalled server)


class Journal:
    """Requests and page reports of every server, in arrival order."""

    # The harness's own traffic, not the program's.
    HARNESS_PATHS = ("/agent/", "/agent.js", "/report")

    def __init__(self):
        self._lock = threading.Lock()
        self._requests = []
        self._reports = []

    def add_request(self, **kw):
        with self._lock:
            req = Request(seq=len(self._requests) + 1, **kw)
            self._requests.append(req)
            return req

    def add_report(self, server, origin, data):
        with self._lock:
            self._reports.append({"server": server, "origin": origin, **data})

    def requests(self, server=None, include_harness=False):
        with self._lock:
            items = list(self._requests)
        return [r for r in items if server in (None, r.server)
                and (include_harness or not r.path.startswith(self.HARNESS_PATHS))]

    def reports(self):
        with self._lock:
            return list(self._reports)


class WebServer:
    """One origin: serves the test pages, plus routes a test sets, on address:port."""

    def __init__(self, name, address, port, pages_dir, journal, hub, tls_context=None):
        self.name = name
        self.address = address
        self.port = port
        self._pages = pages_dir
        self._journal = journal
        self._hub = hub
        self._tls = tls_context
        self._routes = {}
        self._httpd = None
        self._thread = None
        self._released = threading.Event()
        self._released.set()
        self._lock = threading.Lock()

    # --- control ---

    def start(self):
        if self._httpd:
            return
        self._httpd = _HTTPServer((self.address, self.port), self)
        self._thread = threading.Thread(target=self._httpd.serve_forever, kwargs={"poll_interval": 0.1},
                                        name=f"server-{self.name}", daemon=True)
        self._thread.start()

    def stop(self):
        """Closes the listening socket: new connections are refused."""
        httpd, self._httpd = self._httpd, None
        if httpd:
            self._released.set()  # held requests end unanswered (closed)
            httpd.stopping = True
            httpd.shutdown()
            httpd.server_close()
            self._thread.join(10)

    @property
    def running(self):
        return self._httpd is not None

    def hold(self):
        """From now on requests are read and recorded but not answered, until release()."""
        self._released.clear()

    def release(self):
        self._released.set()

    def route(self, path, file=None, body=None, status=200, headers=None, content_type=None, hang=False):
        """Makes `path` answer with a page file, a fixed body, a status and extra headers; with
        hang=True it accepts the request and never answers it (until the server stops)."""
        if file is not None:
            with open(os.path.join(self._pages, file), "rb") as f:
                body = f.read()
            content_type = content_type or _content_type(file)
        if isinstance(body, str):
            body = body.encode("utf-8")
        with self._lock:
            self._routes[path] = Route(status, body or b"", content_type or "text/html; charset=utf-8",
                                       dict(headers or {}), hang)

    def requests(self, include_harness=False):
        return self._journal.requests(self.name, include_harness)

    # --- request handling (server threads) ---

    def _respond(self, handler):
        parsed = urllib.parse.urlsplit(handler.path)
        length = int(handler.headers.get("Content-Length") or 0)
        body = handler.rfile.read(length) if length else b""
        self._journal.add_request(server=self.name, method=handler.command, path=parsed.path,
                                  query=parsed.query,
                                  headers={k.lower(): v for k, v in handler.headers.items()}, body=body)
        if not parsed.path.startswith(Journal.HARNESS_PATHS):
            while not self._released.wait(0.2):
                if getattr(handler.server, "stopping", False):
                    return None
            if getattr(handler.server, "stopping", False):
                return None
        route = self._answer(handler, parsed, body)
        if route is not None and route.hang:
            while not getattr(handler.server, "stopping", False):
                time.sleep(0.2)
            return None
        return route

    def set_tls(self, tls_context):
        """Serves with another certificate from the next start on."""
        self._tls = tls_context

    def _answer(self, handler, parsed, body):
        path = parsed.path
        origin = handler.headers.get("Origin")
        if path == "/report" and handler.command == "POST":
            self._journal.add_report(self.name, origin, _json(body))
            return Route(204)
        if path == "/agent/hello" and handler.command == "POST":
            data = _json(body)
            self._hub.hello(data.get("name", "main"), data.get("instance", ""), dict(data, server=self.name))
            return Route(204)
        if path == "/agent/result" and handler.command == "POST":
            data = _json(body)
            self._hub.put_result(data.get("id"), data.get("result") or {})
            return Route(204)
        if path == "/agent/next":
            query = urllib.parse.parse_qs(parsed.query)
            instance = query.get("instance", [""])[0]
            received = int(query.get("received", ["0"])[0] or 0)
            script = self._hub.next_script(instance, AGENT_POLL_SECONDS, received)
            if script is None:
                return Route(204)
            return Route(200, json.dumps(script).encode(), "application/json")
        with self._lock:
            route = self._routes.get(path)
        if route:
            return route
        return self._static(path)

    def _static(self, path):
        name = "home.html" if path == "/" else path.lstrip("/")
        full = os.path.normpath(os.path.join(self._pages, name))
        if not full.startswith(self._pages + os.sep) or not os.path.isfile(full):
            return Route(404, b"not found", "text/plain")
        with open(full, "rb") as f:
            return Route(200, f.read(), _content_type(full))


class _Handler(BaseHTTPRequestHandler):
    timeout = 30
    server_version = "QuorvaneE2E/1"
    # Headers and body leave in two writes. On a connection kept open, Nagle's algorithm held
    # the body back until the client acknowledged the headers, which a client delays by up to
    # 40 ms: every answer after a connection's first came that much late.
    disable_nagle_algorithm = True

    def _handle(self):
        route = self.server.owner._respond(self)
        if route is None:
            self.close_connection = True
            return
        self.send_response(route.status)
        self.send_header("Content-Type", route.content_type)
        self.send_header("Content-Length", str(len(route.body)))
        self.send_header("Cache-Control", "no-store")
        for k, v in route.headers.items():
            for item in v if isinstance(v, (list, tuple)) else [v]:
                self.send_header(k, item)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(route.body)

    do_GET = do_POST = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = _handle

    def log_message(self, *args):
        pass


class _HTTPServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, address, owner):
        self.owner = owner
        self.stopping = False
        super().__init__(address, _Handler)

    def finish_request(self, request, client_address):
        # TLS is set up here, in the connection's own thread, so that a client that never
        # finishes its handshake cannot stall the accepting loop.
        tls = self.owner._tls
        conn = request
        try:
            if tls:
                request.settimeout(15)
                conn = tls.wrap_socket(request, server_side=True)
            _Handler(conn, client_address, self)
        except (OSError, ssl.SSLError):
            pass
        finally:
            if conn is not request:
                try:
                    conn.close()
                except OSError:
                    pass

    def handle_error(self, request, client_address):
        pass  # a browser dropping a connection is not a test failure


def tls_context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return ctx


def _content_type(name):
    ctype = mimetypes.guess_type(name)[0] or "application/octet-stream"
    if ctype.startswith("text/") or ctype in ("application/javascript",):
        ctype += "; charset=utf-8"
    return ctype


def _json(body):
    try:
        data = json.loads(body or b"{}")
        return data if isinstance(data, dict) else {"value": data}
    except ValueError:
        return {"raw": body.decode("utf-8", "replace")}
