#!/usr/bin/env python3
"""The Win32 backend's windows on a real display: Wine with its X driver on an Xvfb display of the
prefix's own, with openbox as the window manager. The probe program (display_probe.cpp) makes the
windows and answers for the Windows side; the X side is read and driven with xdotool and xprop.
One Wine start for all the window checks, one for the program itself.

  display_test.py --wine PREFIX/wine.sh --probe PROBE.exe --program quorvane-portal.exe --identifier ID
                  [--webview2 ON|OFF]
"""
import argparse
import glob
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

TITLE = "Кворвейн (0.1.9)"
DIALOG_TITLE = "Обновление Кворвейн"
CONFIRM = "Обновить"
DECLINE = "Позже"
# Bounds on waiting for something to happen, so that a fault fails the test instead of hanging
# it; nothing is measured against them.
PATIENCE = 60.0

args = None


def display_env():
    env = dict(os.environ)
    with open(os.path.join(os.path.dirname(args.wine), "display")) as f:
        env["DISPLAY"] = ":" + f.read().strip()
    return env


def x(*command):
    return subprocess.run(command, env=display_env(), check=True, capture_output=True,
                          text=True, encoding="utf-8").stdout.strip()


def until(check, what):
    """Retries `check` until it gives a true value, which it returns."""
    deadline = time.monotonic() + PATIENCE
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("never happened: " + what)
        time.sleep(0.1)


class Probe:
    def __init__(self):
        self.process = subprocess.Popen([args.wine, "run", args.probe], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, encoding="utf-8")
        self.lines = queue.Queue()
        self.events = []
        self.backlog = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def expect(self, prefix, patience=PATIENCE):
        """The next line that starts with `prefix`; the events on the way are kept, and so are
        other lines nobody has asked for yet (an answer that comes while something else is
        asked)."""
        for i, line in enumerate(self.backlog):
            if line.startswith(prefix):
                return self.backlog.pop(i)
        deadline = time.monotonic() + patience
        while True:
            try:
                line = self.lines.get(timeout=max(0.1, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError("the probe never said " + prefix)
            if line is None:
                raise AssertionError("the probe ended before saying " + prefix)
            if line.startswith("event "):
                self.events.append(line[len("event "):])
                if not prefix.startswith("event "):
                    continue
            if line.startswith(prefix):
                return line
            self.backlog.append(line)

    def ask(self, command, answer_prefix):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.expect(answer_prefix)

    def state(self, label):
        title, inner, client, focus, shown = self.ask("state " + label, "state ")[6:].split("\t")
        return {"title": title, "inner": inner, "client": client, "focused": focus == "focused",
                "minimized": shown == "minimized"}

    def wait_event(self, event):
        until(lambda: event in self.events or self._pump(), "event " + event)
        self.events.remove(event)

    def _pump(self):
        try:
            line = self.lines.get(timeout=0.1)
        except queue.Empty:
            return False
        if line is not None and line.startswith("event "):
            self.events.append(line[len("event "):])
        return False


class WindowsOnADisplay(unittest.TestCase):
    """In order: each step builds on the windows of the one before."""

    @classmethod
    def setUpClass(cls):
        cls.probe = Probe()
        cls.probe.expect("ready")
        cls.main = cls.probe.ask("window main " + TITLE, "window main").split()[2]
        cls.assertNotEqual(cls, cls.main, "0", "Wine made no X window")

    @classmethod
    def tearDownClass(cls):
        if cls.probe.process.poll() is None:
            cls.probe.process.kill()
            cls.probe.process.wait()

    def test_1_title_and_sizes(self):
        self.assertEqual(x("xdotool", "getwindowname", self.main), TITLE)
        state = self.probe.state("main")
        self.assertEqual(state["title"], TITLE)
        self.assertEqual(state["inner"], "1280x800")
        self.assertEqual(state["client"], "1280x800")  # 96 dpi: logical and physical agree

    def test_2_minimum_size_holds_against_the_window_manager(self):
        x("xdotool", "windowsize", self.main, "600", "400")
        inner = until(lambda: (s := self.probe.state("main")["inner"]) != "1280x800" and s,
                      "a resize")
        self.assertEqual(inner, "1024x640")
        x("xdotool", "windowsize", self.main, "1300", "900")
        until(lambda: self.probe.state("main")["inner"] == "1300x900", "a resize back up")

    def test_3_icon_is_resource_32512(self):
        self.assertTrue(self.probe.ask("icon main", "icon ").startswith("icon equal"))

    def test_4_focus_changes_are_reported(self):
        self.probe.events.clear()
        other = self.probe.ask("window other Второе окно", "window other").split()[2]
        self.probe.wait_event("main focus 0")  # the new window took the focus
        until(lambda: self.probe.state("other")["focused"], "the new window focused")

        x("xdotool", "windowactivate", self.main)
        self.probe.wait_event("other focus 0")
        self.probe.wait_event("main focus 1")
        until(lambda: self.probe.state("main")["focused"], "main focused from the X side")

        self.assertEqual(self.probe.ask("focus other", "ok").strip(), "ok")
        self.probe.wait_event("main focus 0")
        self.probe.wait_event("other focus 1")
        self.assertFalse(self.probe.state("main")["focused"])
        self.__class__.other = other

    def test_5_unminimize_show_and_focus(self):
        x("xdotool", "windowminimize", self.main)
        until(lambda: self.probe.state("main")["minimized"], "main minimised")
        for command in ("unminimize main", "show main", "focus main"):
            self.assertEqual(self.probe.ask(command, "ok").strip(), "ok", command)
        until(lambda: not self.probe.state("main")["minimized"], "main restored")
        until(lambda: self.probe.state("main")["focused"], "main focused")
        self.assertIn("main focus 1", self.probe.events)

    def test_6_dialog_buttons_decline_and_confirm(self):
        for button, answer in ((DECLINE, "answer cancel worker"), (CONFIRM, "answer ok worker")):
            self.probe.ask("ask " + DIALOG_TITLE, "asked")

            def buttons():
                line = self.probe.ask("buttons " + DIALOG_TITLE, "buttons")
                fields = line.split("\t")[1:]
                found = {fields[i]: (fields[i + 1], fields[i + 2]) for i in range(0, len(fields), 3)}
                return found if CONFIRM in found and DECLINE in found else None

            def settled():
                # Wine may still place the dialog after it first reports its buttons: a click
                # goes where they stay.
                first = buttons()
                time.sleep(0.3)
                return first if first and buttons() == first else None

            # As a user would, click again when a click lands before the dialog takes it; only
            # the answer counts, and it must be the clicked button's.
            deadline = time.monotonic() + PATIENCE
            while True:
                if any(line.startswith(answer) for line in self.probe.backlog):
                    self.probe.expect(answer)
                    break
                self.assertFalse([l for l in self.probe.backlog if l.startswith("answer ")],
                                 "another button's answer came")
                self.assertLess(time.monotonic(), deadline, "no answer to a click on " + button)
                found = settled()
                if not found:
                    continue
                self.assertEqual(list(found), [CONFIRM, DECLINE], "the confirming button comes first")
                x("xdotool", "mousemove", *found[button], "click", "1")
                try:
                    self.probe.expect(answer, patience=5.0)
                    break
                except AssertionError:
                    pass

    def test_7_run_ends_with_the_last_window(self):
        self.probe.ask("close other", "ok")
        self.probe.wait_event("other destroyed")
        self.probe.ask("close main", "ok")
        self.probe.expect("run ended")
        self.assertEqual(self.probe.process.wait(timeout=PATIENCE), 0)


class TheProgram(unittest.TestCase):
    """The program's start-up failures that Wine can show: Wine has no WebView2 runtime."""

    FAILED_SETUP = "error while running Quorvane native shell: failed to set up the application: "

    def run_program(self, program):
        prefix = os.path.join(os.path.dirname(args.wine), "prefix")
        for old in glob.glob(os.path.join(prefix, "drive_c/users/*/AppData/Roaming", args.identifier)):
            shutil.rmtree(old)
        run = subprocess.run([args.wine, "run", program], stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=PATIENCE)
        profiles = glob.glob(os.path.join(prefix, "drive_c/users/*/AppData/Roaming", args.identifier,
                                          "webview-profile"))
        self.assertEqual(len(profiles), 1, "the profile folder was not made")
        self.assertTrue(os.path.isdir(profiles[0]))
        # The process has ended, so no window of it can be left; none may be left on the display
        # by anything else it started either.
        self.assertFalse(self.has_window(), "a window was left behind")
        return run.returncode, run.stderr.decode("utf-8")

    def has_window(self):
        return subprocess.run(["xdotool", "search", "--name", "^" + TITLE + "$"], env=display_env(),
                              capture_output=True).returncode == 0

    def test_an_unusable_profile_folder_ends_it_with_the_systems_reason(self):
        prefix = os.path.join(os.path.dirname(args.wine), "prefix")
        roaming = glob.glob(os.path.join(prefix, "drive_c/users/*/AppData/Roaming"))
        self.assertEqual(len(roaming), 1, "no roaming application data folder in the prefix")
        data = os.path.join(roaming[0], args.identifier)
        shutil.rmtree(data, ignore_errors=True)
        os.makedirs(data)
        # A file where the profile folder goes: nothing can be made or written there.
        with open(os.path.join(data, "webview-profile"), "w") as f:
            f.write("in the way")
        try:
            run = subprocess.run([args.wine, "run", args.program], stdin=subprocess.DEVNULL,
                                 capture_output=True, timeout=PATIENCE)
        finally:
            shutil.rmtree(data)
        stderr = run.stderr.decode("utf-8")
        self.assertEqual(run.returncode, 1)
        self.assertTrue(stderr.startswith(self.FAILED_SETUP + "cannot create directory "), stderr)
        self.assertIn("webview-profile", stderr)
        self.assertEqual(stderr.count("\n"), 1, stderr)
        self.assertFalse(self.has_window(), "a window was left behind")

    def test_without_a_web_view_engine_it_ends_with_the_setup_error(self):
        if args.webview2:
            self.skipTest("built with the WebView2 SDK")
        code, stderr = self.run_program(args.program)
        self.assertEqual(code, 1)
        self.assertEqual(stderr, self.FAILED_SETUP + "this build has no web view engine\n")

    def test_without_a_webview2_runtime_it_ends_with_the_engines_reason(self):
        if not args.webview2:
            self.skipTest("built without the WebView2 SDK")
        code, stderr = self.run_program(args.program)
        self.assertEqual(code, 1)
        # Wine has the loader's registry lookups find nothing: "file not found" in Wine's words.
        self.assertEqual(stderr, self.FAILED_SETUP + "the WebView2 runtime cannot be started: "
                         "File not found. (0x80070002)\n")

    def test_without_the_loader_beside_it_it_says_which_file_is_missing(self):
        if not args.webview2:
            self.skipTest("built without the WebView2 SDK")
        folder = tempfile.mkdtemp(prefix="qv-no-loader-")
        try:
            alone = os.path.join(folder, os.path.basename(args.program))
            shutil.copy(args.program, alone)
            code, stderr = self.run_program(alone)
        finally:
            shutil.rmtree(folder)
        self.assertEqual(code, 1)
        self.assertTrue(stderr.startswith(self.FAILED_SETUP + "the WebView2 loader "), stderr)
        self.assertIn("WebView2Loader.dll cannot be loaded: ", stderr)
        self.assertTrue(stderr.endswith("\n") and stderr.count("\n") == 1, stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--identifier", required=True)
    parser.add_argument("--webview2", choices=["ON", "OFF"], default="OFF",
                        help="whether the program was built with its WebView2 web view")
    args, rest = parser.parse_known_args()
    args.webview2 = args.webview2 == "ON"
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
