"""What the platform's facilities change in every page: dialogs and notifications go nowhere."""

import time
import unittest

from harness.testcase import ShellTestCase

CONFIRM = """
    const answer = window.confirm("Продолжить?");
    const isPromise = answer instanceof Promise;
    let settled = "not a promise";
    if (isPromise) {
      const late = new Promise((resolve) => setTimeout(() => resolve("still pending"), 10000));
      settled = await Promise.race([answer.then(() => "resolved", () => "rejected"), late]);
    }
    return {isPromise, settled};
"""


class PageFacilitiesTest(ShellTestCase):
    def test_alert_returns_at_once_and_shows_nothing(self):
        app, page = self.start_on_portal()
        windows = app.windows()
        self.assertIsNone(page.run('return window.alert("Проверка")', timeout=15))
        time.sleep(1)  # a dialog, if one were made, is made by then; this is no claim about speed
        self.assertEqual(app.windows(), windows)
        roles = {n["role"] for n in self.env.a11y.nodes(app.pid) or []}
        self.assertFalse(roles & {"dialog", "alert", "message box"}, roles)

    def test_confirm_returns_a_promise_that_rejects(self):
        _, page = self.start_on_portal()
        self.assertEqual(page.run(CONFIRM, timeout=30), {"isPromise": True, "settled": "rejected"})

    def test_notification_permission_reads_granted(self):
        _, page = self.start_on_portal()
        self.assertEqual(page.run("return Notification.permission"), "granted")


if __name__ == "__main__":
    unittest.main()
