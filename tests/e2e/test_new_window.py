"""New-window requests the bridge does not take over, and moving the main window to a portal path.

The requests come from a form with a new-window target or a middle click: the bridge sees
neither, so they reach the shell's new-window policy as the engine makes them.
"""

import time
import unittest

from harness.testcase import ShellTestCase
from harness.waiting import wait_until
from links_page import ROUTER_STUB, LinksPage, submit_form_script

BLOCKED_LINE = "quorvane-native: blocked unsafe notification href"
SETTLE_SECONDS = 1  # for a refused request to have been carried out; never a claim about speed


class NewWindowTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.links = LinksPage.open(self)

    def windows(self):
        return self.links.app.windows()

    def test_sign_in_page_opens_in_a_pop_up_that_knows_its_opener(self):
        self.links.page.run("window.messages = []; addEventListener('message', (e) => messages.push(e.data));")
        self.links.with_user_activation(submit_form_script("https://oauth.yandex.ru/signin.html?step=1", rel="opener"))
        signin = self.env.wait_page("signin")
        self.assertEqual(signin.href, "https://oauth.yandex.ru/signin.html?step=1")
        wait_until(lambda: len(self.windows()) == 2, 15, "the pop-up window")
        loads = [r for r in self.env.reports() if r.get("page") == "signin"]
        self.assertEqual([r["hasOpener"] for r in loads], [True])
        messages = wait_until(lambda: self.links.page.run("return messages"), 15, "the pop-up's message")
        self.assertEqual(messages, [{"from": "signin", "href": signin.href}])
        self.assertEqual(self.links.page.run("return location.href"), self.env.portal_url)
        self.assertEqual(self.env.opened_urls(), [])

    def test_portal_url_moves_the_main_window_keeping_an_empty_query_and_fragment(self):
        self.links.with_user_activation(submit_form_script("/landing.html?#"), leaves=True)
        landing = self.env.wait_page("landing")
        self.assertEqual(landing.href, self.env.portal_url + "landing.html?#")
        loads = [(r.method, r.query) for r in self.env.page_requests() if r.path == "/landing.html"]
        self.assertEqual(loads, [("GET", "")])  # a move of the page, not the form's own request
        self.assertEqual(len(self.windows()), 1)
        self.assertEqual(self.env.opened_urls(), [])

    def test_video_page_goes_to_the_system_handler(self):
        self.links.with_user_activation(submit_form_script("https://youtube.com/video.html"))
        self.env.wait_opened("https://youtube.com/video.html")
        self.assertEqual(self.env.requests("other"), [])
        self.assertEqual(len(self.windows()), 1)

    def test_blank_data_and_local_pages_open_nothing(self):
        for url in ("about:blank", "data:text/html,<p>data</p>", "quorvane://localhost/index.html"):
            with self.subTest(url=url):
                self.links.page.run(f"document.getElementById('other').href = {url!r};")
                self.links.click("#other", button=2)
                self.links.wait_click_seen("other", "auxclick")
                self.links.page.run("window.clicksSeen = [];")
        self.links.click("#mail-blank", button=2)  # a barrier: a request the policy sends outside
        self.env.wait_opened("mailto:team@other.test")
        time.sleep(SETTLE_SECONDS)
        self.assertEqual(self.env.opened_urls(), ["mailto:team@other.test"])
        self.assertEqual(len(self.windows()), 1)
        self.assertEqual([n for _, n, _ in self.env.hub.hellos()], ["main"])

    def test_window_open_of_a_blank_page_falls_through_and_opens_no_window(self):
        # The bridge passes "" on to the engine's window.open: a new window for the blank page,
        # which the policy denies.
        self.links.with_user_activation("window.open(''); return true;")
        self.assert_no_window_opened()

    def test_window_open_from_a_frame_without_the_bridge_is_decided_by_the_policy(self):
        self.links.page.run("""const frame = document.createElement("iframe");
            frame.id = "portal-frame"; frame.src = "/landing.html"; document.body.append(frame);
            await new Promise((resolve) => frame.onload = resolve);""")
        self.assertEqual(self.links.page.run(
            "return typeof document.getElementById('portal-frame').contentWindow.__QUORVANE_NATIVE__"), "undefined")
        self.links.with_user_activation(
            "document.getElementById('portal-frame').contentWindow.open('https://other.test/from-frame'); return true;")
        self.env.wait_opened("https://other.test/from-frame")
        self.assert_no_window_opened()

    def assert_no_window_opened(self):
        time.sleep(SETTLE_SECONDS)
        self.assertEqual(len(self.windows()), 1, "a pop-up window opened")
        self.assertEqual([r.path for r in self.env.requests("other")], [])


class NavigateMainWindowTest(ShellTestCase):
    """A same-origin new window moves the main window, brought forward, to the path."""

    def setUp(self):
        super().setUp()
        self.env.start_window_manager()
        self.links = LinksPage.open(self)
        self.window = self.links.window
        self.links.page.run(ROUTER_STUB)

    def request_while_minimised(self, action):
        """Submits a form to a new window from a user's click, while the window is minimised.

        The click's handler waits on a request the server holds until the window is minimised,
        then submits: the request keeps the click's activation and comes from a minimised window.
        """
        self.links.page.run("window.onGesture = () => { const gate = new XMLHttpRequest();"
                            " gate.open('GET', '/gate', false); gate.send(); "
                            + submit_form_script(action) + " };")
        self.env.portal.hold()
        try:
            self.links.click("#gesture")
            wait_until(lambda: [r for r in self.env.page_requests() if r.path == "/gate"], 15,
                       "the click's handler to wait")
            self.env.x.minimize(self.window)
            self.assertTrue(self.env.x.is_minimized(self.window))
        finally:
            self.env.portal.release()

    def test_minimised_window_is_restored_focused_and_moved_through_the_router(self):
        self.request_while_minimised("/inbox/42?tab=unread#last")
        wait_until(lambda: self.links.router_calls(), 15, "the router to be asked")
        self.assertEqual(self.links.router_calls(), ["/inbox/42?tab=unread#last"])
        wait_until(lambda: not self.env.x.is_minimized(self.window), 15, "the window to be restored")
        wait_until(lambda: self.env.x.active_window() == self.window, 15, "the window to be active")
        self.assertEqual(self.links.page.run("return location.href"), self.env.portal_url)
        self.assertFalse([r for r in self.env.page_requests() if r.path.startswith("/inbox")])
        self.assertEqual(len(self.links.app.windows()), 1)
        self.assertEqual(self.env.opened_urls(), [])

    def test_path_that_would_leave_the_portal_is_blocked_and_changes_nothing(self):
        # The portal's own "//evil.example/steal": a location change would read it as a host.
        self.request_while_minimised("/.//evil.example/steal?x=1#y")
        wait_until(lambda: BLOCKED_LINE in self.links.app.stderr(), 15, "the blocked line")
        time.sleep(SETTLE_SECONDS)
        self.assertTrue(self.env.x.is_minimized(self.window))
        self.assertEqual(self.links.router_calls(), [])
        self.assertEqual(self.links.page.run("return location.href"), self.env.portal_url)
        self.assertFalse([r for r in self.env.requests() if "evil" in r.path])
        self.assertEqual(self.env.opened_urls(), [])
        self.env.x.activate(self.window)
        self.assertEqual(self.links.app.windows(), [self.window])


if __name__ == "__main__":
    unittest.main()
