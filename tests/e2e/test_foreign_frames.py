"""A third party's widget inside a portal page cannot move the portal through the shell.

A new-window request for a portal address moves the main window there in place, as the portal's
own navigation, with every cookie the portal has. Only the portal's own documents may ask for
that. The widget's links keep their clicks to themselves and its button calls window.open from
its own click handler, so no script of the shell or the portal sees them: the engine's new-window
request is all that reaches the shell. The user clicks them, as a user would.
"""

import json
import time
import unittest

from harness.testcase import ShellTestCase
from widget_page import WidgetPage

SETTLE_SECONDS = 2  # for a request the shell let through to have reached the server; never a claim about speed
REVOKE = "settings?revoke=all"
WIDGET_LINKS = ("#blank-link", "#noreferrer-link", "#no-referrer-policy-link", "#noopener-link")
WINDOW_FEATURES = ("", "noopener", "noreferrer")


class WidgetNewWindowTest(ShellTestCase):
    BARRIER = "https://other.test/barrier"

    def setUp(self):
        super().setUp()
        self.widget = WidgetPage.open(self)
        self.revoke = self.widget.portal_url(REVOKE)
        self.widget.set_frame_link("#barrier-link", self.BARRIER)
        self.barrier_place = self.widget.frame_place("#barrier-link")

    def assert_portal_stayed(self):
        time.sleep(SETTLE_SECONDS)
        self.assertEqual([r.query for r in self.env.page_requests() if r.path == "/settings"], [],
                         "the widget moved the portal")
        # A barrier: the widget's new-window link to its own site still goes to the system handler.
        self.widget.click_at(self.barrier_place)
        self.env.wait_opened(self.BARRIER)
        time.sleep(SETTLE_SECONDS)
        self.assertEqual([r.query for r in self.env.page_requests() if r.path == "/settings"], [])
        self.assertEqual(self.widget.page.run("return location.href"), self.env.portal_url)
        self.assertEqual(self.env.opened_urls(), [self.BARRIER])
        self.assertEqual(len(self.widget.app.windows()), 1)

    def test_widget_links_to_a_portal_address_do_not_move_the_portal(self):
        for link in WIDGET_LINKS:
            self.widget.set_frame_link(link, self.revoke)
        # Where each link lies is taken first: on a shell that lets the widget move the portal,
        # the widget is gone after the first click.
        places = [self.widget.frame_place(link) for link in WIDGET_LINKS]
        for link, place in zip(WIDGET_LINKS, places):
            with self.subTest(link=link):
                self.widget.click_at(place)
                self.widget.wait_frame_click(link[1:])
        self.assert_portal_stayed()

    def test_widget_window_open_of_a_portal_address_does_not_move_the_portal(self):
        plan = [[self.revoke, features] for features in WINDOW_FEATURES]
        self.widget.frame.run(f"window.openPlan = {json.dumps(plan)};")
        place = self.widget.frame_place("#open-button")
        for number, features in enumerate(WINDOW_FEATURES, start=1):
            with self.subTest(features=features):
                self.widget.click_at(place)
                self.widget.wait_frame_click("open-button", times=number)
        self.assert_portal_stayed()


class PortalFrameNewWindowTest(ShellTestCase):
    """The portal's own documents keep moving the main window: a portal frame without the bridge."""

    def test_window_open_from_a_portal_frame_moves_the_main_window(self):
        self.env.portal.route("/", file="widget.html")
        _, page = self.start_on_portal()
        page.run("""const frame = document.createElement("iframe");
            frame.id = "portal-frame"; frame.src = "/landing.html"; document.body.append(frame);
            await new Promise((resolve) => frame.onload = resolve);
            document.getElementById("gesture").onclick = () => {
              frame.contentWindow.open("/landing.html?from=frame#top");
            };""")
        mark = self.env.page_mark()
        box = page.run("const r = document.getElementById('gesture').getBoundingClientRect();"
                       " return [r.x + r.width / 2, r.y + r.height / 2];")
        app_window = self.env.apps[0].wait_window()
        self.env.x.click(app_window, round(box[0]), round(box[1]))
        # The frame said hello as "landing" before the click; this one is the window's own page.
        landing = self.env.wait_page("landing", after=mark)
        self.assertEqual(landing.href, self.env.portal_url + "landing.html?from=frame#top")
        self.assertEqual(self.env.apps[0].windows(), [app_window])
        self.assertEqual(self.env.opened_urls(), [])


if __name__ == "__main__":
    unittest.main()
