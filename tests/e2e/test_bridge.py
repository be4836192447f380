"""The bridge object and window.open as portal pages meet them, in the real engine."""

import os
import unittest

import expected
from harness.agent import Answer
from harness.testcase import ShellTestCase
from harness.waiting import wait_until
from links_page import ROUTER_STUB

BRIDGE = "window.__QUORVANE_NATIVE__"

# A same-origin frame in the page: the shell puts its bridge into top-level documents only, so the
# frame is a document where the bridge's own source can be run under a test's conditions.
RUN_SOURCE_IN_FRAME = """
    const frame = document.createElement("iframe");
    frame.src = "/frame-document";
    await new Promise((resolve) => { frame.onload = resolve; document.body.append(frame); });
    const win = frame.contentWindow;
    const before = typeof win.__QUORVANE_NATIVE__;
    %s
    const script = frame.contentDocument.createElement("script");
    script.src = "/bridge-source.js";
    await new Promise((resolve, reject) => {
      script.onload = resolve; script.onerror = reject; frame.contentDocument.head.append(script);
    });
    const bridge = win.__QUORVANE_NATIVE__;
    %s
"""


class BridgeTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        with open(os.environ["QV_E2E_BRIDGE_SCRIPT"], encoding="utf-8") as f:
            self.env.portal.route("/bridge-source.js", body=f.read(), content_type="text/javascript; charset=utf-8")
        self.env.portal.route("/frame-document", body="<!doctype html><title>Вставка портала</title>")
        self.app, self.page = self.start_on_portal()

    def in_frame(self, setup, result):
        return self.page.run(RUN_SOURCE_IN_FRAME % (setup, result))

    def test_object_offers_its_members(self):
        members = self.page.run(f"""const b = {BRIDGE};
            const kind = (k) => typeof b[k] === "function" || k === "windowFocused" ? typeof b[k] : b[k];
            return Object.fromEntries(Object.keys(b).map((k) => [k, kind(k)]));""")
        self.assertEqual(members, {
            "shell": True, "version": "2", "phase": 5, "platform": "desktop", "windowFocused": "boolean",
            "navigate": "function", "openExternal": "function", "setBadge": "function",
            "clearSession": "function", "notify": "function", "notificationPermission": "function",
            "requestNotificationPermission": "function",
        })

    def test_running_the_script_again_installs_nothing(self):
        again = self.page.run(f"""const bridge = {BRIDGE}, open = window.open;
            const script = document.createElement("script");
            script.src = "/bridge-source.js";
            await new Promise((resolve, reject) => {{
              script.onload = resolve; script.onerror = reject; document.head.append(script);
            }});
            return [{BRIDGE} === bridge, window.open === open];""")
        self.assertEqual(again, [True, True])
        # The same source where no bridge of phase 5 or more is found: it installs its own.
        cases = (
            ("nothing there", "", "installed"),
            ("an older phase", "win.__QUORVANE_NATIVE__ = {phase: 4};", "installed"),
            ("phase 5 already", "win.__QUORVANE_NATIVE__ = {phase: 5, mine: true};", "kept"),
        )
        for label, setup, outcome in cases:
            with self.subTest(label):
                result = self.in_frame(setup, """return [before, bridge.mine ? "kept" :
                                                  bridge.version === "2" ? "installed" : "other"];""")
                self.assertEqual(result, ["undefined", outcome])

    def test_navigate_takes_root_relative_paths_only(self):
        self.page.run(ROUTER_STUB)
        ignored = ('"//other.test/x"', '"https://other.test/x"', '"inbox"', "42")
        for value in ignored:
            with self.subTest(href=value):
                self.page.run(f"{BRIDGE}.navigate({value});")
        self.page.run(f'{BRIDGE}.navigate("/inbox/7?tab=1#last");')
        self.assertEqual(self.page.run("return window.routerCalls"), ["/inbox/7?tab=1#last"])
        self.assertEqual(self.page.run("return location.href"), self.env.portal_url)

        # A router that fails, and no router at all: a full load of the path.
        mark = self.env.page_mark()
        self.page.run(f"""window.next = {{router: {{push() {{ throw new Error("router broke"); }}}}}};
            setTimeout(() => {BRIDGE}.navigate("/landing.html?via=fallback"), 300);""")
        landing = self.env.wait_page("landing", after=mark)
        self.assertEqual(landing.href, self.env.portal_url + "landing.html?via=fallback")
        mark = self.env.page_mark()
        landing.run(f'setTimeout(() => {BRIDGE}.navigate("/landing.html?q=1#f"), 300);')
        landing = self.env.wait_page("landing", after=mark)
        self.assertEqual(landing.href, self.env.portal_url + "landing.html?q=1#f")
        self.assertFalse([r for r in self.env.page_requests() if r.path.startswith("/inbox") or "other" in r.path])
        self.assertEqual(self.env.opened_urls(), [])

    def test_set_badge_sends_what_the_command_gets_directly(self):
        window = self.app.wait_window()
        icon = lambda: self.env.x.icons(window)  # noqa: E731
        plain = icon()

        def badge_of(call):
            """Shows 5 first, so that a count of 0 has something to remove; returns (answer, icon)."""
            self.assertTrue(self.page.invoke("native_set_badge", {"count": 5}).ok)
            five = wait_until(lambda: (i := icon()) != plain and i, 15, "the badge 5")
            answer = call()
            if answer.ok:
                wait_until(lambda: icon() != five, 15, "the badge to change")
            return answer, icon()

        # bridge argument -> the count the command is given
        cases = ((-3, 0), (150000, 99999), ('"abc"', 0), ('"12"', 12), (2.5, 2.5))
        for argument, count in cases:
            with self.subTest(argument=argument):
                direct = badge_of(lambda: self.page.invoke("native_set_badge", {"count": count}))
                bridged = badge_of(lambda: self.page.try_run(f"return await {BRIDGE}.setBadge({argument});"))
                self.assertEqual(bridged, direct)
                if count == 2.5:  # sent unrounded: the command itself refuses the fraction
                    self.assertIn("native_set_badge", bridged[0].error)
                    self.assertIn("count", bridged[0].error)

    def test_open_external_without_a_link_sends_an_empty_one(self):
        answer = self.page.try_run(f"return await {BRIDGE}.openExternal();")
        self.assertEqual(answer, Answer(False, error=expected.BAD_LINK))
        barrier = "https://other.test/barrier"
        self.assertTrue(self.page.try_run(f"return await {BRIDGE}.openExternal({barrier!r});").ok)
        self.env.wait_opened(barrier)
        self.assertEqual(self.env.opened_urls(), [barrier])

    def test_window_open_takes_over_portal_paths_and_passes_the_rest_on(self):
        self.page.run(ROUTER_STUB)
        self.assertIsNone(self.page.run('return window.open("/inbox/3", "_self");'))
        self.assertEqual(self.page.run("return window.routerCalls"), ["/inbox/3"])
        self.assertEqual(self.page.run("return location.href"), self.env.portal_url)
        # What it passes on reaches the window.open it found: here a recording one.
        passed = self.in_frame(
            """win.open = function (...args) { (win.opened ||= []).push(args); return "previous open's result"; };
               win.next = {router: {push(href) { (win.routed ||= []).push(href); }}};""",
            """return [win.open(""), win.open("javascript:void 0", "x", "popup"), win.open("/inbox/4", "_self"),
                       win.opened, win.routed];""")
        self.assertEqual(passed, ["previous open's result", "previous open's result", None,
                                  [["", None, None], ["javascript:void 0", "x", "popup"]], ["/inbox/4"]])


if __name__ == "__main__":
    unittest.main()
