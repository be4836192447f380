"""Who may call which command: the portal its six, the loader its one, everyone else nothing."""

import json
import unittest

import expected
from harness.agent import Answer
from harness.testcase import ShellTestCase

ALL_SHELL_COMMANDS = dict(expected.NATIVE_COMMANDS, portal_url={})


ANY_ANSWER = object()  # admitted; what it answers is another test's business

# command -> what a portal page gets back
ADMITTED_TO_PORTAL = {
    "native_clear_session": None,
    "native_notification_permission": "granted",
    "native_notify": ANY_ANSWER,
    "native_open_external": None,
    "native_request_notification_permission": "granted",
    "native_set_badge": None,
}


class PortalPageTest(ShellTestCase):
    def test_portal_page_gets_the_native_commands_and_nothing_else(self):
        _, page = self.start_on_portal()
        for command, value in ADMITTED_TO_PORTAL.items():
            with self.subTest(command=command, expect="admitted"):
                answer = page.invoke(command, expected.NATIVE_COMMANDS[command])
                self.assertNotEqual(answer.error, expected.acl_refusal(command))
                if value is not ANY_ANSWER:
                    self.assertEqual(answer, Answer(True, value))
        for command in (("portal_url",) + expected.FACILITY_COMMANDS + expected.BUILTIN_COMMANDS
                        + expected.UNKNOWN_COMMANDS):
            with self.subTest(command=command, expect="refused"):
                self.assertEqual(page.invoke(command, {}), Answer(False, error=expected.acl_refusal(command)))


class ThirdPartyFrameTest(ShellTestCase):
    # A frame can also skip the entry point and talk to the transport behind it directly.
    RAW_CALL = """
        try {
          const r = await fetch("quorvane-ipc://localhost/" + %s,
                                {method: "POST", body: JSON.stringify(%s)});
          return {status: r.status, body: await r.text()};
        } catch (e) { return {status: 0, body: String(e)}; }
    """

    def test_frame_of_another_site_in_a_portal_page_is_refused_everything(self):
        self.env.portal.route("/", file="frame.html")
        _, page = self.start_on_portal()
        frame = self.env.wait_page("frame")
        self.assertEqual(frame.info["origin"], "https://other.test")
        has_entry_point = frame.run("return typeof window.__QUORVANE_IPC__") != "undefined"
        others = expected.FACILITY_COMMANDS + expected.BUILTIN_COMMANDS
        for command, args in dict(ALL_SHELL_COMMANDS, **{c: {} for c in others}).items():
            with self.subTest(command=command):
                if has_entry_point:
                    self.assertEqual(frame.invoke(command, args).error, expected.acl_refusal(command))
                raw = frame.run(self.RAW_CALL % (json.dumps(command), json.dumps(args)))
                self.assertNotEqual(raw["status"], 200, raw)
        # The page around the frame keeps its own rights.
        self.assertTrue(page.invoke("native_notification_permission").ok)
        self.assertEqual(self.env.opened_urls(), [])


class RefusedCallerBodyTest(ShellTestCase):
    """A caller the table refuses is answered before anything of its request's body is read: a
    body far over the largest the shell takes still gets the plain refusal."""

    HUGE = '{pad: "x".repeat(4 * 1024 * 1024)}'
    RAW_CALL = """
        try {
          const r = await fetch("quorvane-ipc://localhost/%s",
                                {method: "POST", body: JSON.stringify(%s)});
          return {status: r.status, body: await r.text()};
        } catch (e) { return {status: 0, body: String(e)}; }
    """

    def test_refusal_comes_before_the_body(self):
        self.env.portal.route("/", file="frame.html")
        _, page = self.start_on_portal()
        frame = self.env.wait_page("frame")
        cases = (
            ("the portal, a command not its own", page, "portal_url"),
            ("a frame of another site", frame, "native_notify"),
        )
        for label, caller, command in cases:
            with self.subTest(label):
                raw = caller.run(self.RAW_CALL % (command, self.HUGE))
                self.assertEqual(raw, {"status": 403, "body": expected.acl_refusal(command)})
        # Admitted, the same body is still more than the shell reads.
        raw = page.run(self.RAW_CALL % ("native_notification_permission", self.HUGE))
        self.assertNotEqual(raw["status"], 200, raw)
        self.assertTrue(page.invoke("native_notification_permission").ok)


# bridge object call -> the command it makes
BRIDGE_CALLS = (
    ('openExternal("https://other.test/from-bridge")', "native_open_external"),
    ("setBadge(3)", "native_set_badge"),
    ("clearSession()", "native_clear_session"),
    ('notify({kind: "message", title: "Проверка", body: "", href: "/"})', "native_notify"),
    ("notificationPermission()", "native_notification_permission"),
    ("requestNotificationPermission()", "native_request_notification_permission"),
)


class ForeignPortalTest(ShellTestCase):
    def test_portal_elsewhere_than_the_portal_host_over_https_may_call_nothing(self):
        host = self.env.world.portal_host
        for portal_url, server in (("https://other.test/", "other"), (f"http://{host}/", "portal-http")):
            app, page = self.start_on_portal(portal_url=portal_url)
            self.assertEqual(page.info["server"], server)
            for command, args in ALL_SHELL_COMMANDS.items():
                with self.subTest(portal=portal_url, command=command):
                    self.assertEqual(page.invoke(command, args).error, expected.acl_refusal(command))
            for call, command in BRIDGE_CALLS:
                with self.subTest(portal=portal_url, bridge=call):
                    answer = page.try_run(f"return await window.__QUORVANE_NATIVE__.{call};")
                    self.assertEqual(answer.error, expected.acl_refusal(command))
            app.kill()
        self.assertEqual(self.env.opened_urls(), [])


if __name__ == "__main__":
    unittest.main()
