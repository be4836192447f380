"""The bridge's windowFocused flag follows the native window, relayed by the shell."""

import subprocess
import time
import unittest

from harness.testcase import ShellTestCase
from harness.waiting import wait_until

# Records every write of the flag, and whether a page-side listener made it (during a focus, blur
# or visibility event of the window or document) or a script of the shell's own (outside any).
WATCH_WRITES = """
    const bridge = window.__QUORVANE_NATIVE__;
    let value = bridge.windowFocused;
    let during = null;
    window.focusWrites = [];
    for (const [target, type] of [[window, "focus"], [window, "blur"], [document, "visibilitychange"]]) {
      target.addEventListener(type, (e) => { if (e.target === target) during = type; }, true);
      target.addEventListener(type, () => { during = null; });
    }
    Object.defineProperty(bridge, "windowFocused", {
      get: () => value,
      set: (v) => { value = v; focusWrites.push({value: v, during}); },
      configurable: true, enumerable: true,
    });
"""
SETTLE_SECONDS = 1  # for a would-be evaluation to have run; never a claim about speed


class FocusRelayTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.env.start_window_manager()
        self.app, self.page = self.start_on_portal()
        self.window = self.app.wait_window()
        self.other = self.another_program_window()
        self.env.x.activate(self.window)
        wait_until(lambda: self.page.run("return window.__QUORVANE_NATIVE__.windowFocused") is True, 15,
                   "the portal page to have the focus")
        self.page.run(WATCH_WRITES)

    def another_program_window(self):
        proc = subprocess.Popen(["xmessage", "-geometry", "+1400+100", "Другая программа"],
                                env=self.env.session.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(proc.kill)
        return wait_until(lambda: self.env.x.windows_of_class("Xmessage"), 15, "another program's window")[0]

    def shell_writes(self):
        return [w["value"] for w in self.page.run("return focusWrites") if w["during"] is None]

    def wait_shell_write(self, value, count):
        """Waits for the shell's `count`-th write of the flag and checks it wrote `value`."""
        writes = wait_until(lambda: len(w := self.shell_writes()) >= count and w, 15,
                            f"the shell to write windowFocused={value}")
        self.assertEqual(writes[count - 1], value, writes)
        self.assertEqual(self.page.run("return window.__QUORVANE_NATIVE__.windowFocused"), value)

    def test_activating_another_window_and_coming_back(self):
        self.env.x.activate(self.other)
        self.wait_shell_write(False, 1)
        self.env.x.activate(self.window)
        self.wait_shell_write(True, 2)

    def test_minimising_and_restoring(self):
        self.env.x.minimize(self.window)
        self.wait_shell_write(False, 1)
        self.env.x.activate(self.window)
        self.wait_shell_write(True, 2)

    def test_resizing_and_moving_evaluate_nothing(self):
        self.page.run("window.__QUORVANE_NATIVE__.windowFocused = 'sentinel'; focusWrites.length = 0;")
        self.env.x.resize(self.window, 1100, 700)
        wait_until(lambda: self.page.run("return [innerWidth, innerHeight]") == [1100, 700], 15,
                   "the page to have the new size")
        self.env.x.move(self.window, 200, 150)
        time.sleep(SETTLE_SECONDS)
        self.assertEqual(self.page.run("return [window.__QUORVANE_NATIVE__.windowFocused, focusWrites]"),
                         ["sentinel", []])
        # A focus change still overwrites it.
        self.env.x.activate(self.other)
        self.wait_shell_write(False, 1)


if __name__ == "__main__":
    unittest.main()
