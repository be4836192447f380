"""A user's clicks on links that ask for a new window, and on mail and telephone links."""

import json
import unittest

from harness.testcase import ShellTestCase
from harness.waiting import wait_until
from links_page import LinksPage

# link -> what the system handler is given for a plain click on it
GOES_OUTSIDE = (
    ("#other", "https://other.test/elsewhere?x=1"),          # _blank, another site
    ("#mail-blank", "mailto:team@other.test"),               # _blank, mail
    ("#tel-blank", "tel:+79001234567"),                      # _new, telephone
    ("#mail", "mailto:desk@other.test?subject=hello"),       # no target: followed in the page
    ("#tel", "tel:+79007654321"),
)


class PlainClickTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.links = LinksPage.open(self)
        self.home = self.links.page.href

    def assert_page_stayed(self):
        self.assertEqual(self.links.page.run("return location.href"), self.home)
        self.assertEqual([n for _, n, _ in self.env.hub.hellos()], ["main"])
        self.assertEqual(len(self.links.app.windows()), 1)

    def test_same_origin_download_link_runs_in_a_hidden_frame(self):
        self.links.click("#api")
        wait_until(lambda: [r for r in self.env.page_requests() if r.path == "/api/export"], 15,
                   "the download's request")
        self.assertEqual([r.query for r in self.env.page_requests() if r.path == "/api/export"], ["id=7"])
        frames = self.links.page.run("""return [...document.querySelectorAll("iframe")].map((f) =>
            ({src: f.src, display: f.style.display, hidden: f.getAttribute("aria-hidden")}));""")
        self.assertEqual(frames, [{"src": self.home + "api/export?id=7", "display": "none", "hidden": "true"}])
        self.assertEqual(self.links.clicks_seen(), [])  # the bridge took the click
        self.assert_page_stayed()
        self.assertEqual(self.env.opened_urls(), [])

    def test_same_origin_link_moves_the_page_in_place(self):
        self.links.click("#same")
        landing = self.env.wait_page("landing")
        self.assertEqual(landing.href, self.home + "landing.html?from=click#here")
        self.assertEqual(len(self.links.app.windows()), 1)
        self.assertEqual(self.env.opened_urls(), [])

    def test_same_origin_link_to_a_double_slash_path_is_swallowed(self):
        # "/.//evil.example/x" is the portal's own "//evil.example/x": a path the page must not
        # be sent to, since a location change would read it as another host.
        self.links.click("#double-slash")
        self.links.click("#mail")  # a barrier: the system handler hears of it after the first
        self.env.wait_opened("mailto:desk@other.test?subject=hello")
        self.assertEqual([c["id"] for c in self.links.clicks_seen()], ["mail"])
        self.assertEqual(self.env.opened_urls(), ["mailto:desk@other.test?subject=hello"])
        self.assertFalse([r for r in self.env.page_requests() if "evil" in r.path])
        self.assert_page_stayed()

    def test_links_elsewhere_go_to_the_system_handler_and_the_page_stays(self):
        for selector, url in GOES_OUTSIDE:
            with self.subTest(link=selector):
                self.links.click(selector)
                self.env.wait_opened(url)
        self.assertEqual(self.env.opened_urls(), [url for _, url in GOES_OUTSIDE])
        self.assertEqual(self.env.requests("other"), [])
        self.assert_page_stayed()


class ModifiedClickTest(ShellTestCase):
    """The bridge leaves these clicks to the engine; what the engine asks for is the policy's."""

    def test_ctrl_click_on_a_new_window_link_opens_nothing(self):
        links = LinksPage.open(self)
        for selector in ("#same", "#other"):
            with self.subTest(link=selector):
                links.click(selector, modifiers=("ctrl",))
                seen = links.wait_click_seen(selector[1:])
                self.assertEqual((seen["ctrlKey"], seen["defaultPrevented"]), (True, False))
        links.click("#mail")  # barrier
        self.env.wait_opened("mailto:desk@other.test?subject=hello")
        self.assertEqual(self.env.opened_urls(), ["mailto:desk@other.test?subject=hello"])
        self.assertEqual([n for _, n, _ in self.env.hub.hellos()], ["main"])
        self.assertEqual(len(links.app.windows()), 1)

    def test_middle_click_on_a_new_window_link_is_a_new_window_request(self):
        links = LinksPage.open(self)
        links.click("#other", button=2)
        seen = links.wait_click_seen("other", "auxclick")
        self.assertFalse(seen["defaultPrevented"])
        self.env.wait_opened("https://other.test/elsewhere?x=1")
        self.assertEqual(self.env.requests("other"), [])

        links.click("#same", button=2)
        landing = self.env.wait_page("landing")
        self.assertEqual(landing.href, links.page.href + "landing.html?from=click#here")
        self.assertEqual(len(links.app.windows()), 1)
        self.assertEqual(self.env.opened_urls(), ["https://other.test/elsewhere?x=1"])


class FrameLinkTest(ShellTestCase):
    """New-window links inside the portal's own frames (a webmail's message and a message quoted in
    it), clicked as a user would: they behave as in the portal's page itself."""

    MESSAGE = ("#message",)
    QUOTE = ("#message", "#quote")

    def setUp(self):
        super().setUp()
        self.env.portal.route("/", file="webmail.html")
        self.app, self.page = self.start_on_portal()
        self.window = self.app.wait_window()
        self.wait_for_frames()

    def wait_for_frames(self):
        wait_until(lambda: self.page.run(
            "const m = document.getElementById('message').contentDocument;"
            " const q = m && m.getElementById('quote');"
            # Its own document, not the empty one a frame has before it loads (also complete).
            " const d = q && q.contentDocument;"
            " return !!(d && d.readyState === 'complete' && d.getElementById('same'));"),
            20, "the message and its quote to load")

    def click(self, frames, selector, modifiers=()):
        # Where the element lies in the window: its box in its own document, moved by the box
        # (and border) of every frame around it.
        x, y = self.page.run(f"""let doc = document, x = 0, y = 0;
            for (const id of {json.dumps(list(frames))}) {{
              const f = doc.querySelector(id), r = f.getBoundingClientRect();
              x += r.x + f.clientLeft; y += r.y + f.clientTop; doc = f.contentDocument;
            }}
            const r = doc.querySelector({json.dumps(selector)}).getBoundingClientRect();
            return [x + r.x + r.width / 2, y + r.y + r.height / 2];""")
        self.env.x.click(self.window, round(x), round(y), 1, modifiers)

    def test_links_elsewhere_reach_the_system_handler_once(self):
        cases = ((self.MESSAGE, "#other", "https://other.test/from-mail?x=1"),
                 (self.MESSAGE, "#mail", "mailto:team@other.test"),
                 (self.MESSAGE, "#tel", "tel:+79001234567"),
                 (self.QUOTE, "#other", "https://other.test/from-quote"))
        for frames, selector, url in cases:
            with self.subTest(frame=frames[-1], link=selector):
                self.click(frames, selector)
                self.env.wait_opened(url)
        self.assertEqual(self.env.opened_urls(), [url for _, _, url in cases])
        self.assertEqual(self.env.requests("other"), [])
        self.assertEqual(self.page.run("return location.href"), self.env.portal_url)
        self.assertEqual(len(self.app.windows()), 1)

    def test_portal_links_move_the_main_window(self):
        for frames, href in ((self.MESSAGE, "landing.html?from=mail#top"), (self.QUOTE, "landing.html?from=quote")):
            with self.subTest(frame=frames[-1]):
                mark = self.env.page_mark()
                self.click(frames, "#same")
                landing = self.env.wait_page("landing", after=mark)
                self.assertEqual(landing.href, self.env.portal_url + href)
                self.assertEqual(len(self.app.windows()), 1)
                mark = self.env.page_mark()
                landing.run("setTimeout(() => history.back(), 100);")
                self.page = self.env.wait_page("main", after=mark)
                self.wait_for_frames()
        self.assertEqual(self.env.opened_urls(), [])

    def test_ctrl_and_shift_clicks_open_nothing(self):
        for modifier in ("ctrl", "shift"):
            with self.subTest(modifier=modifier):
                self.click(self.MESSAGE, "#other", modifiers=(modifier,))
        self.click(self.MESSAGE, "#mail")  # a barrier: heard of after the clicks before it
        self.env.wait_opened("mailto:team@other.test")
        self.assertEqual(self.env.opened_urls(), ["mailto:team@other.test"])
        self.assertEqual(self.env.requests("other"), [])
        self.assertEqual(len(self.app.windows()), 1)


if __name__ == "__main__":
    unittest.main()
