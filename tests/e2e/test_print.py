"""Printing, asked for as a person or a page would: Ctrl+P and window.print() both bring the
engine's print dialog, over the window."""

from harness.testcase import ShellTestCase
from harness.waiting import wait_until


class PrintTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.env.portal.route("/", file="home.html")
        self.app, self.page = self.start_on_portal()
        self.window = self.app.wait_window()

    def dialogs(self):
        return [w for w in self.env.x.visible_windows(self.app.pid) if w != self.window]

    def test_ctrl_p_and_window_print_bring_the_print_dialog(self):
        cases = (
            ("Ctrl+P", lambda: (self.env.x.click(self.window, 640, 700),
                                self.env.x.type_keys("ctrl+p"))),
            # Later, so that the page's call returns before print() holds the page's script.
            ("window.print()", lambda: self.page.run("setTimeout(() => print()); return true")),
        )
        for what, ask in cases:
            with self.subTest(what):
                ask()
                dialog = wait_until(self.dialogs, 30, "the print dialog")[0]
                self.assertEqual(self.env.x.title(dialog), "Print")
                self.env.x.close(dialog)
                wait_until(lambda: not self.dialogs(), 30, "the print dialog closed")
