"""One test's world: servers, a desktop session, the program, and what they all observed.

    with Env("name") as env:
        app = env.start_shell()
        app.wait_window()
        page = env.wait_page("main")
        page.invoke("portal_url")
        env.set_network(False)
        env.requests(), env.reports(), env.opened_urls()
"""

import errno
import json
import os
import shutil
import subprocess
import tempfile

from . import namespace, world as world_mod
from .a11y import Accessibility
from .agent import AgentHub, Page
from .app import App
from .name_server import SilentNameServer
from .notifications import Dunst, NotificationServer
from .servers import Journal, WebServer, tls_context
from .session import Session
from .waiting import wait_until
from .x11 import X11


class Env:
    def __init__(self, name, framebuffer_dir=None):
        """framebuffer_dir: see Session (benchmarks read the screen through it)."""
        self.world = world_mod.current()
        self.name = name
        self.root = tempfile.mkdtemp(prefix="env-", dir=self.world.root)
        self.journal = Journal()
        self.hub = AgentHub()
        tls = tls_context(self.world.pki.cert, self.world.pki.key)
        pages = self.world.pages
        portal, other = world_mod.PORTAL_ADDRESS, world_mod.OTHER_ADDRESS
        self.portal = WebServer("portal", portal, 443, pages, self.journal, self.hub, tls)
        self.portal_http = WebServer("portal-http", portal, 80, pages, self.journal, self.hub)
        self.other = WebServer("other", other, 443, pages, self.journal, self.hub, tls)
        self.other_http = WebServer("other-http", other, 80, pages, self.journal, self.hub)
        self.servers = (self.portal, self.portal_http, self.other, self.other_http)
        self.session = Session(self.root, framebuffer_dir)
        self.apps = []
        self._stoppers = []
        self._mounts = []
        self._closed = False
        try:
            for s in self.servers:
                s.start()
            self.session.start()
        except BaseException:
            self.close()
            raise
        self.x = X11(self.session.display, self.session.env())
        self.a11y = Accessibility(self.session.env())

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    @property
    def portal_url(self):
        return f"https://{self.world.portal_host}/"

    def start_window_manager(self):
        """A window manager for this test's session (activation, minimising); see Session."""
        self.session.start_window_manager()

    def start_notification_server(self, capabilities=("body-markup", "actions")):
        """The recording notification server on this test's bus (see harness/notifications.py)."""
        server = NotificationServer(self.session, self.root, capabilities)
        self._stoppers.append(server.stop)
        return server

    def start_dunst(self):
        """Debian's dunst on this test's display and bus."""
        dunst = Dunst(self.session, self.root)
        self._stoppers.append(dunst.stop)
        return dunst

    # --- the program ---

    def start_shell(self, portal_url=None, extra_env=None, data_home=None, binary=None, wrapper=(),
                    umask=None):
        """Starts the shell (or another build of it). portal_url sets QUORVANE_PORTAL_URL (None
        leaves it unset); `wrapper` is a command line the program is run through (setpriv, say);
        umask, when given, is the process's file mode creation mask."""
        env = self.session.env()
        if portal_url is not None:
            env["QUORVANE_PORTAL_URL"] = portal_url
        if data_home is not None:
            env["XDG_DATA_HOME"] = data_home
        env.update(extra_env or {})
        app = App(binary or self.world.binary, env, self.session, self.x, self.a11y, self.root,
                  len(self.apps) + 1, wrapper, umask=umask)
        self.apps.append(app)
        return app

    @property
    def profile_dir(self):
        return os.path.join(self.session.data_home, self.world.identifier, "webview-profile")

    def read_only_folder(self, name):
        """A folder that nobody, root included, can write to (a read-only bind mount)."""
        path = os.path.join(self.root, name)
        os.makedirs(path)
        namespace.bind_mount(path, path, read_only=True)
        self._mounts.append(path)
        return path

    def full_folder(self, name):
        """A folder on a small file system of its own (a tmpfs) that a file fills to the last byte,
        until the test ends."""
        path = os.path.join(self.root, name)
        os.makedirs(path)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0755", "tmpfs", path], check=True,
                       timeout=10)
        self._mounts.append(path)
        with open(os.path.join(path, "filler"), "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 4096)
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise
        return path

    def hide_folder(self, folder):
        """Puts an empty folder over `folder` (a bind mount) until the test ends: whatever was
        installed there is gone for the program."""
        blank = os.path.join(self.root, "hidden-" + os.path.basename(folder))
        os.makedirs(blank, exist_ok=True)
        namespace.bind_mount(blank, folder)
        self._mounts.append(folder)

    def make_unrunnable(self, program):
        """Puts an empty file that nobody may run over `program` (a bind mount) until the test
        ends or the returned function is called."""
        blank = os.path.join(self.root, "unrunnable-" + os.path.basename(program))
        with open(blank, "wb"):
            pass
        os.chmod(blank, 0o644)
        namespace.bind_mount(blank, program)
        self._mounts.append(program)

        def restore():
            if program in self._mounts:
                self._mounts.remove(program)
                namespace.unmount(program)
        return restore

    # --- the network ---

    def silence_name_server(self, keep=("localhost",)):
        """Until the test ends, every name outside `keep` is looked up at a name server that
        never answers (see harness/name_server.py); returns it (its queries())."""
        hosts = {"localhost": "127.0.0.1"}
        hosts.update({n: a for n, a in self.world.hosts.items() if n in keep})
        server = SilentNameServer(self.root, hosts)
        self._stoppers.append(server.stop)
        return server

    def set_network(self, up):
        """Takes the network away or gives it back (the default route; loopback keeps working)."""
        namespace.set_default_route(up)

    # --- what pages and servers saw ---

    def requests(self, server=None, include_harness=False):
        return self.journal.requests(server, include_harness)

    def page_requests(self, server="portal"):
        """Requests of the program to a server, without the update check's and the harness's."""
        return [r for r in self.requests(server) if not r.path.startswith("/downloads/")]

    def reports(self):
        return self.journal.reports()

    def wait_page(self, name="main", after=0, timeout=45):
        """Waits for a test page to load (its agent says hello) and returns a handle to it.

        `after` is a mark from page_mark(): only pages that loaded after it count.
        """
        _, info = self.hub.wait_hello(name, after, timeout)
        return Page(self.hub, name, info)

    def page_mark(self):
        return self.hub.last_seq()

    def opened_urls(self):
        return self.session.opened_urls()

    def opened_files(self):
        """Package files handed to the desktop's package installer."""
        return self.session.opened_files()

    def wait_opened(self, url, timeout=20):
        """Waits until the system handler has been asked to open `url`."""
        return wait_until(lambda: url in self.opened_urls(), timeout, f"{url!r} to be opened outside")

    @property
    def downloads_dir(self):
        """The user's download folder (XDG_DOWNLOAD_DIR of the session)."""
        return self.session.downloads_dir

    def downloads(self):
        """Files in the download folder: {relative path: permission bits}."""
        return self.session.downloads()

    def stray_files(self):
        """Files the program left in the home folder outside the session's and its own folders."""
        return self.session.stray_files()

    def screenshot(self, path):
        self.x.screenshot(path)

    # --- failure evidence and clean-up ---

    def save_evidence(self, folder):
        """Keeps what a failing test needs to be understood; returns a printable summary."""
        os.makedirs(folder, exist_ok=True)
        lines = []
        shot = os.path.join(folder, "screen.png")
        try:
            self.screenshot(shot)
            lines.append(f"screenshot: {shot}")
        except Exception as e:  # the X server itself may be the problem
            lines.append(f"screenshot failed: {e}")
        with open(os.path.join(folder, "requests.json"), "w", encoding="utf-8") as f:
            json.dump([r.__dict__ | {"body": r.body.decode("utf-8", "replace")}
                       for r in self.requests(include_harness=True)], f, ensure_ascii=False, indent=1)
        for app in self.apps:
            kept = shutil.copy(app.stderr_path, folder)
            tail = app.stderr()[-4000:]
            lines.append(f"shell pid {app.pid} stderr ({kept}):\n{tail if tail.strip() else '(empty)'}")
            for doc in self._safe_documents(app):
                lines.append(f"window shows: {doc}")
        lines.append(f"requests: {os.path.join(folder, 'requests.json')}")
        for name in ("notifications.jsonl", "notification-server.log", "dunst.log"):
            if os.path.exists(os.path.join(self.root, name)):
                lines.append(f"{name}: {shutil.copy(os.path.join(self.root, name), folder)}")
        return "\n".join(lines)

    def _safe_documents(self, app):
        try:
            return app.documents() if app.running() else []
        except Exception:
            return []

    def close(self):
        if self._closed:
            return
        self._closed = True
        self.hub.close()
        for app in self.apps:
            app.kill()
        for stop in reversed(self._stoppers):
            stop()
        self.session.stop()
        for s in self.servers:
            s.stop()
        namespace.kill_all_others()
        for path in reversed(self._mounts):
            namespace.unmount(path)
        namespace.set_default_route(True)
        shutil.rmtree(self.root, ignore_errors=True)
