"""Drives the program under Wine against the WebView2 stand-in (tests/windows/webview2_standin).

The stand-in connects to a listening socket of the test (QV_STANDIN_CONTROL=127.0.0.1:PORT) and
the two talk in JSON lines: the test sends commands ({"do": ..., "view": N, ...}); the stand-in
reports every call the program made on it ({"call": "Iface::Method", "view": N, ...}), every
event's outcome once the program's handlers and deferrals are done ({"event": ..., "view": N,
"handlers": K, ...}), methods it does not implement ({"unimplemented": ...}) and its census of
live objects. The system's handler for web and mail links (handler_recorder.exe) reports on the
same socket ({"handler": "opened", "arguments": [...]}).

Every wait has a bound (PATIENCE) and fails the test when it runs out, when the program ends
first, or when a report the caller names as fatal comes before the awaited one; nothing here
sleeps to let things settle.
"""
import itertools
import json
import os
import shutil
import socket
import subprocess
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
from installers_test import Wine  # noqa: E402

PATIENCE = float(os.environ.get("QV_TEST_PATIENCE", "20"))
# The schemes whose links the shell hands to the system.
HANDLED_SCHEMES = ("http", "https", "mailto", "tel")


class Prefix(Wine):
    """A throw-away prefix of the tests' own, its windows on the wine_display fixture's X display
    (Xvfb with openbox), the program copied into a folder with the stand-in beside it, and the
    recorder as the system's handler for web and mail links."""

    GRAPHICS = "x11"

    def __init__(self, args):
        args.work = str(Path(args.work).resolve())
        super().__init__(args)
        with open(args.display_file) as f:
            self.env["DISPLAY"] = ":" + f.read().strip()
        self.app = self.work / "app"
        self.app.mkdir()
        self.program = self.app / "quorvane-portal.exe"
        shutil.copy(args.program, self.program)
        shutil.copy(args.standin, self.app / "WebView2Loader.dll")
        self.recorder = self.work / "handler_recorder.exe"
        shutil.copy(args.recorder, self.recorder)

    def up(self):
        super().up()
        command = '"' + self.windows_path(self.recorder) + '" "%1"'
        for scheme in HANDLED_SCHEMES:
            key = "HKCR\\" + scheme
            self.run("reg", "add", key, "/ve", "/d", "URL:" + scheme, "/f")
            self.run("reg", "add", key, "/v", "URL Protocol", "/d", "", "/f")
            self.run("reg", "add", key + "\\shell\\open\\command", "/ve", "/d", command, "/f")
        self.downloads = self.user / "Downloads"

    def x(self, *command, check=True):
        return subprocess.run(command, env=self.env, capture_output=True, text=True,
                              check=check).stdout.strip()


class Ended(AssertionError):
    pass


def title_pattern(title):
    """xdotool's pattern for exactly this window name."""
    return "^" + "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in title) + "$"


def recorders_running():
    """Whether a handler_recorder.exe is running: Wine's processes are this system's too, made
    before the CreateProcess that starts them returns."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read()
            # Wine's own processes only: the test's command line names the recorder too.
            if b"handler_recorder" in command and "wine" in os.readlink(f"/proc/{entry}/exe"):
                return True
        except OSError:
            pass
    return False


def matches(report, expected):
    if callable(expected):
        return expected(report)
    return all(report.get(key) == value for key, value in expected.items())


class Session:
    """One start of the program, with the stand-in connected."""

    ids = itertools.count(1)

    def __init__(self, prefix, portal, extra_env=None):
        self.prefix = prefix
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.log = []
        self.stderr = []
        self.changed = threading.Condition()
        self.engine = None
        self.engine_done = False
        self.connections = 0
        env = dict(prefix.env, QV_STANDIN_CONTROL=f"127.0.0.1:{self.port}",
                   QUORVANE_PORTAL_URL=portal,
                   # The update check meets a closed port on loopback.
                   QV_TEST_UPDATE_ORIGIN="https://127.0.0.1:9")
        env.update(extra_env or {})
        self.process = subprocess.Popen([prefix.wine, str(prefix.program)], env=env,
                                        cwd=prefix.work, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        threading.Thread(target=self._accept, daemon=True).start()
        threading.Thread(target=self._read_errors, daemon=True).start()
        threading.Thread(target=self._watch, daemon=True).start()

    # --- the connections ---

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._read, args=(connection,), daemon=True).start()

    def _read(self, connection):
        with self.changed:
            self.connections += 1
        is_engine = False
        with connection, connection.makefile("rb") as lines:
            for raw in lines:
                try:
                    report = json.loads(raw.decode("utf-8"))
                except ValueError:
                    report = {"unreadable": raw.decode("utf-8", "replace")}
                with self.changed:
                    if report.get("hello") == "webview2-standin":
                        self.engine = connection
                        is_engine = True
                    self.log.append(report)
                    self.changed.notify_all()
        with self.changed:
            self.connections -= 1
            if is_engine:
                self.engine_done = True
            self.changed.notify_all()

    def _read_errors(self):
        for line in self.process.stderr:
            with self.changed:
                self.stderr.append(line.decode("utf-8", "replace").rstrip("\r\n"))
                self.changed.notify_all()

    def _watch(self):
        self.process.wait()
        with self.changed:
            self.changed.notify_all()

    # --- talking to the stand-in ---

    def send(self, what, **fields):
        self.wait({"hello": "webview2-standin"}, since=0)
        line = json.dumps(dict({"do": what}, **fields)) + "\n"
        self.engine.sendall(line.encode("utf-8"))

    def mark(self):
        with self.changed:
            return len(self.log)

    def wait(self, expected, since=None, fail_on=None, patience=PATIENCE, what=None):
        """The first report from `since` on (the latest mark by default: the start) that matches
        `expected` (a dict of fields, or a predicate)."""
        start = 0 if since is None else since
        deadline = time.monotonic() + patience
        with self.changed:
            while True:
                for report in self.log[start:]:
                    if matches(report, expected):
                        return report
                    if fail_on is not None and matches(report, fail_on):
                        raise AssertionError(f"{report} came before {what or expected}"
                                             + self.context())
                start = len(self.log)
                if self.process.poll() is not None and (self.engine is None or self.engine_done):
                    raise Ended(f"the program ended ({self.process.returncode}) before "
                                f"{what or expected}" + self.context())
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"never came: {what or expected}" + self.context())
                self.changed.wait(min(left, 0.5))

    def sync(self):
        """Returns once the program's UI thread has run everything queued before now."""
        token = next(self.ids)
        since = self.mark()
        self.send("ping", id=token)
        self.wait({"pong": token}, since=since)

    def opened(self, since=0, at_least=0):
        """The links the system handler was started with since `since`, once at least `at_least`
        of them came and every handler the program started before now has reported and ended."""
        self.sync()
        if at_least:
            self.wait(lambda r: len(self.reports(since, lambda x: x.get("handler") == "opened")) >= at_least,
                      since=since, what=f"{at_least} link(s) through the system handler")
        deadline = time.monotonic() + PATIENCE
        while True:
            with self.changed:
                quiet = self.connections == (0 if self.engine_done or self.engine is None else 1)
            if quiet and not recorders_running():
                with self.changed:
                    if self.connections == (0 if self.engine_done or self.engine is None else 1):
                        break
            if time.monotonic() > deadline:
                raise AssertionError("a system handler never ended" + self.context())
            time.sleep(0.05)
        return [r["arguments"] for r in self.reports(since, lambda r: r.get("handler") == "opened")]

    def calls(self, method, since=0, view=None):
        with self.changed:
            return [r for r in self.log[since:] if r.get("call") == method
                    and (view is None or r.get("view") == view)]

    def reports(self, since=0, predicate=lambda r: True):
        with self.changed:
            return [r for r in self.log[since:] if predicate(r)]

    def wait_stderr(self, predicate, what, patience=PATIENCE):
        deadline = time.monotonic() + patience
        with self.changed:
            while True:
                for line in self.stderr:
                    if predicate(line):
                        return line
                if self.process.poll() is not None:
                    # Its output may still be read.
                    if not any(predicate(line) for line in self.stderr):
                        self.changed.wait(0.5)
                        if any(predicate(line) for line in self.stderr):
                            continue
                        raise Ended(f"the program ended before {what}" + self.context())
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"never said: {what}" + self.context())
                self.changed.wait(min(left, 0.5))

    def context(self):
        tail = [json.dumps(r, ensure_ascii=False)[:300] for r in self.log[-25:]]
        return ("\n--- last reports:\n" + "\n".join(tail) + "\n--- standard error:\n"
                + "\n".join(self.stderr[-20:]))

    # --- the program's side ---

    def window(self, title, patience=PATIENCE):
        """The X window with that title, once it is mapped."""
        deadline = time.monotonic() + patience
        while True:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid),
                                    "--name", title_pattern(title)],
                                   env=self.prefix.env, capture_output=True, text=True)
            ids = found.stdout.split()
            if ids:
                return ids[0]
            if self.process.poll() is not None:
                raise Ended(f"the program ended before showing {title!r}" + self.context())
            if time.monotonic() > deadline:
                raise AssertionError(f"no window {title!r}" + self.context())
            time.sleep(0.1)

    def activate(self, window):
        """Brings the window forward as a click on it would, and waits until it is active."""
        deadline = time.monotonic() + PATIENCE
        while True:
            self.prefix.x("xdotool", "windowactivate", window, check=False)
            if self.prefix.x("xdotool", "getactivewindow", check=False) == window:
                return
            if self.process.poll() is not None:
                raise Ended("the program ended before its window was active" + self.context())
            if time.monotonic() > deadline:
                raise AssertionError("the window never became active" + self.context())
            time.sleep(0.1)

    def close_window(self, window):
        """Closes the window as its user would: Alt+F4, which the window manager turns into a
        close request."""
        self.activate(window)
        self.prefix.x("xdotool", "key", "alt+F4")

    def has_window(self, title):
        # Any process's: a window left by the program's end is someone's too.
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title_pattern(title)],
                              env=self.prefix.env, capture_output=True).returncode == 0

    def end(self, patience=PATIENCE):
        try:
            return self.process.wait(timeout=patience)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end" + self.context()) from None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.listener.close()
