"""The program under test, started in a test's session."""

import os
import signal
import subprocess
import time

from .namespace import process_name, process_state
from .waiting import wait_until


class App:
    def __init__(self, binary, env, session, x11, a11y, log_dir, number, wrapper=(), umask=None):
        self._session = session
        self._x = x11
        self._a11y = a11y
        self.stderr_path = os.path.join(log_dir, f"shell-{number}.stderr")
        self.stdout_path = os.path.join(log_dir, f"shell-{number}.stdout")
        self.started_at = time.monotonic()
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([*wrapper, binary], env=env, stdout=out, stderr=err,
                                         stdin=subprocess.DEVNULL, start_new_session=True,
                                         cwd=session.home, umask=-1 if umask is None else umask)
        self.pid = self.proc.pid

    # --- process ---

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=30):
        """Waits for the process to end and returns its exit status."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the shell (pid {self.pid}) was still running after {timeout} s")

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def kill(self):
        if self.running():
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(10)

    def processes_left(self):
        """Live processes of the shell's own session (it starts one): what it left behind."""
        return [(pid, name) for pid, name in _processes()
                if _session_of(pid) == self.pid and process_state(pid) not in (None, "Z")]

    def helper_processes(self):
        """Live browser-engine helper processes (they outlive a shell that ends badly)."""
        return [(pid, name) for pid, name in _processes()
                if name.startswith("WebKit") and process_state(pid) not in (None, "Z")]

    def web_processes(self):
        """The browser engine's live web content processes (they render the pages)."""
        return [pid for pid, name in self.helper_processes() if name.startswith("WebKitWebProces")]

    def kill_web_processes(self):
        """Kills every web content process with SIGKILL, as the kernel's out-of-memory killer
        does; returns their ids (none when there was none)."""
        killed = []
        for pid in self.web_processes():
            try:
                os.kill(pid, signal.SIGKILL)
                killed.append(pid)
            except ProcessLookupError:
                pass
        return killed

    # --- window ---

    def windows(self):
        return self._x.visible_windows(self.pid)

    def wait_window(self, timeout=30):
        """Waits for the shell's visible top-level window and returns its X id."""
        def one():
            if not self.running():
                raise AssertionError(f"the shell ended (status {self.proc.returncode}) before showing"
                                     f" a window; stderr:\n{self.stderr()}")
            wins = self.windows()
            return wins[0] if wins else None
        return wait_until(one, timeout, "the shell's window")

    def close_window(self):
        for w in self.windows():
            self._x.close(w)

    # --- what the window shows ---

    def documents(self):
        return self._a11y.documents(self.pid)

    def wait_document(self, predicate, timeout=30, what="a document"):
        """Waits until a document in the window satisfies predicate(doc); returns it."""
        def find():
            for doc in self.documents():
                if predicate(doc):
                    return doc
            return None
        try:
            return wait_until(find, timeout, what, interval=0.3)
        except AssertionError as e:
            raise AssertionError(f"{e}\nthe window shows: {self.documents()}") from None

    def press(self, button_name):
        if not self._a11y.press(self.pid, button_name):
            raise AssertionError(f"no button {button_name!r} to press; the window shows: {self.documents()}")

    def click_button(self, button_name):
        """Clicks the middle of a button with the pointer, as a user does (the accessibility tree
        says where it lies)."""
        box = self._a11y.button_box(self.pid, button_name)
        if box is None or box[2] <= 0 or box[3] <= 0:
            raise AssertionError(f"no button {button_name!r} on screen to click; the window shows:"
                                 f" {self.documents()}")
        self._x.click(self.wait_window(), box[0] + box[2] // 2, box[1] + box[3] // 2)


def _session_of(pid):
    try:
        return os.getsid(pid)
    except OSError:
        return None


def _processes():
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            yield int(entry), process_name(int(entry))
