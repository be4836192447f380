"""Notification servers on a test's session bus: the recording test server, and Debian's dunst.

    server = env.start_notification_server()
    server.wait_notifies(1)             # Notify calls with all their arguments
    server.invoke(notify["id"])         # the user clicks it ("default" action)
"""

import json
import os
import select
import subprocess

from .a11y import SYSTEM_PYTHON
from .waiting import wait_until

_SERVER = os.path.join(os.path.dirname(__file__), "notification_server.py")


class NotificationServer:
    """harness/notification_server.py, recording every call to a journal this side reads."""

    def __init__(self, session, root, capabilities=("body-markup", "actions")):
        self.journal_path = os.path.join(root, "notifications.jsonl")
        self._log = open(os.path.join(root, "notification-server.log"), "wb")
        self.proc = subprocess.Popen(
            [SYSTEM_PYTHON, "-B", _SERVER, self.journal_path, "--capabilities", ",".join(capabilities)],
            env=session.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._log)
        self._expect("ready", 30, "the notification server to own its name")

    def _expect(self, word, timeout, what):
        def said():
            if self.proc.poll() is not None:
                raise RuntimeError(f"the notification server ended (status {self.proc.returncode})")
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.2)
            return ready and self.proc.stdout.readline().decode().strip() == word
        wait_until(said, timeout, what, interval=0)

    def calls(self, method=None):
        try:
            with open(self.journal_path, encoding="utf-8") as f:
                entries = [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []
        return [e for e in entries if method is None or e["method"] == method]

    def notifies(self):
        return self.calls("Notify")

    def wait_notifies(self, count, timeout=20):
        """Waits until at least `count` notifications have arrived; returns them all."""
        return wait_until(lambda: len(n := self.notifies()) >= count and n, timeout,
                          f"{count} notification(s) at the server")

    def _command(self, command):
        self.proc.stdin.write((json.dumps(command) + "\n").encode())
        self.proc.stdin.flush()
        self._expect("done", 10, f"the notification server to do {command}")

    def invoke(self, notification_id, action="default"):
        """The user acts on a notification: ActionInvoked, as a server emits it."""
        self._command({"emit": "ActionInvoked", "id": notification_id, "action": action})

    def close(self, notification_id, reason=2):
        self._command({"emit": "NotificationClosed", "id": notification_id, "reason": reason})

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        self.proc.stdout.close()
        self._log.close()


DUNSTRC = """\
[global]
    font = DejaVu Sans 14
    width = 500
    height = 200
    origin = top-right
    offset = 10x50
    follow = none
    mouse_left_click = do_action, close_current
    mouse_middle_click = close_current
    mouse_right_click = close_all
[urgency_normal]
    timeout = 0
"""


class Dunst:
    """Debian's dunst on the test's display and bus, with a left click that clicks the notification."""

    def __init__(self, session, root):
        self.config = os.path.join(root, "dunstrc")
        with open(self.config, "w", encoding="utf-8") as f:
            f.write(DUNSTRC)
        self.log_path = os.path.join(root, "dunst.log")
        self._log = open(self.log_path, "wb")
        env = session.env()
        self.proc = subprocess.Popen(["dunst", "-config", self.config, "-verbosity", "info"], env=env,
                                     stdout=self._log, stderr=self._log, stdin=subprocess.DEVNULL)

        def owns_name():
            if self.proc.poll() is not None:
                raise RuntimeError(f"dunst ended (status {self.proc.returncode}); see {self.log_path}")
            res = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                  "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                  "string:org.freedesktop.Notifications"], env=env, capture_output=True,
                                 text=True, timeout=10)
            return "boolean true" in res.stdout
        wait_until(owns_name, 30, "dunst to own the notification name")

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        self._log.close()
