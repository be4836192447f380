"""Top-level navigations of the window: which stay inside, which go to the system handler, which
go nowhere; and the window's title after a page has loaded."""

import json
import time
import unittest

import expected
from harness.testcase import ShellTestCase
from harness.waiting import wait_until
from links_page import LinksPage

SETTLE_SECONDS = 2  # for a refused navigation to have been decided; never a claim about speed


def go(page, url):
    # From a timer, so that the script's own answer is on its way before the page may leave.
    page.run(f"setTimeout(() => location.assign({json.dumps(url)}), 300);")


class NavigationTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.host = self.env.world.portal_host
        self.app, self.page = self.start_on_portal()

    def assert_page_stayed(self):
        self.assertEqual(self.page.run("return location.href"), self.env.portal_url)
        self.assertEqual([n for _, n, _ in self.env.hub.hellos()], ["main"])
        self.assertEqual(len(self.app.windows()), 1)

    def test_portal_sign_in_and_video_pages_load_inside(self):
        cases = (
            (f"https://{self.host}:443/landing.html", "landing", f"https://{self.host}/landing.html"),
            ("https://oauth.yandex.ru/signin.html", "signin", "https://oauth.yandex.ru/signin.html"),
            ("https://youtube.com/video.html", "video", "https://youtube.com/video.html"),
        )
        for url, agent, href in cases:
            with self.subTest(url=url):
                mark = self.env.page_mark()
                go(self.page, url)
                self.page = self.env.wait_page(agent, after=mark)
                self.assertEqual(self.page.href, href)
        self.assertEqual(len(self.app.windows()), 1)
        self.assertEqual(self.env.opened_urls(), [])

    def test_blank_page_loads_inside(self):
        go(self.page, "about:blank")
        self.app.wait_document(lambda d: d.title == "" and not d.lines, what="the blank page")
        self.assertEqual(len(self.app.windows()), 1)
        self.assertEqual(self.env.opened_urls(), [])

    def test_blob_page_made_by_the_portal_loads_inside(self):
        # A blob document has the portal's origin but no base for relative URLs.
        html = ("<title>blob page</title><script>fetch(location.origin + '/report', {method: 'POST',"
                " body: JSON.stringify({event: 'blob page', href: location.href})});</script>")
        url = self.page.run(f"return URL.createObjectURL(new Blob([{json.dumps(html)}],"
                            " {type: 'text/html; charset=utf-8'}));")
        self.assertTrue(url.startswith(f"blob:https://{self.host}/"), url)
        go(self.page, url)
        report = wait_until(lambda: [r for r in self.env.reports() if r.get("event") == "blob page"], 20,
                            "the blob page's report")
        self.assertEqual(report[0]["href"], url)
        self.app.wait_document(lambda d: d.title == "blob page", what="the blob page")
        self.assertEqual(self.env.opened_urls(), [])

    def test_web_links_elsewhere_go_to_the_system_handler_and_the_page_stays(self):
        urls = (f"http://{self.host}/landing.html",                     # same host, plain http
                f"https://{self.env.world.portal_subdomain}/landing.html",  # a subdomain
                "https://other.test/landing.html")
        for url in urls:
            with self.subTest(url=url):
                go(self.page, url)
                self.env.wait_opened(url)
        self.assertEqual(self.env.opened_urls(), list(urls))
        self.assert_page_stayed()

    def test_file_ws_and_data_urls_are_refused_and_open_nothing(self):
        # Top-level data: URLs are stopped by the engine itself (as in every current browser);
        # whatever stops them, nothing may go outside.
        for url in ("file:///etc/hostname", "ws://youtube.com/", "data:text/html,<p>data</p>"):
            with self.subTest(url=url):
                go(self.page, url)
                time.sleep(SETTLE_SECONDS)
                self.assert_page_stayed()
        barrier = f"http://{self.host}/barrier"
        go(self.page, barrier)
        self.env.wait_opened(barrier)
        self.assertEqual(self.env.opened_urls(), [barrier])
        self.assert_page_stayed()


UPLOAD_BYTES = 2 * 1024 * 1024


class RefusedNavigationLeavesThePageTest(ShellTestCase):
    """A link out of the portal goes to the system handler; the page that stays must not notice:
    none of its loads is cut off, and it is never asked whether it may be left."""

    def test_link_out_during_an_upload(self):
        self.env.portal.route("/", file="upload.html")
        self.env.portal.route("/upload", body="stored", content_type="text/plain; charset=utf-8")
        app, page = self.start_on_portal()
        links = LinksPage(self.env, app, page)
        cases = (("#other", "https://other.test/elsewhere?from=upload"),  # a same-tab link
                 ("#mail", "mailto:desk@other.test?subject=upload"),
                 ("#send", "https://other.test/form"))  # a form posted to another site
        for selector, url in cases:
            with self.subTest(link=selector):
                uploads = len(self._uploads())
                # The server keeps its answer until the link has been handed outside: the
                # upload is still under way when the user clicks.
                self.env.portal.hold()
                page.run(f"startUpload({UPLOAD_BYTES});")
                wait_until(lambda: len(self._uploads()) > uploads, 20, "the upload to reach the server")
                links.click(selector)
                self.env.wait_opened(url)
                self.env.portal.release()
                outcome = wait_until(lambda: page.run("return upload.state === 'running' ? null : upload"),
                                     20, "the upload to end")
                self.assertEqual(outcome, {"state": "done", "status": 200, "text": "stored"})
                self.assertEqual(page.run("return beforeUnloads"), 0)
        self.assertEqual([len(r.body) for r in self._uploads()], [UPLOAD_BYTES] * len(cases))
        self.assertEqual(self.env.opened_urls(), [url for _, url in cases])
        self.assertEqual(self.env.requests("other"), [])
        self.assertEqual(page.run("return location.href"), self.env.portal_url)
        self.assertEqual([n for _, n, _ in self.env.hub.hellos()], ["main"])

    def _uploads(self):
        return [r for r in self.env.page_requests() if r.path == "/upload"]


class ThirdPartyFrameTest(ShellTestCase):
    def test_frame_of_another_site_loads_and_navigates_inside_its_frame(self):
        # Each of these, as a navigation of the window itself, would go to the system handler.
        self.env.portal.route("/", file="frame.html")
        app, page = self.start_on_portal()
        frame = self.env.wait_page("frame")
        self.assertEqual(frame.href, "https://other.test/frame-child.html")
        mark = self.env.page_mark()
        go(frame, "https://www.other.test/frame-child.html")
        frame = self.env.wait_page("frame", after=mark)
        self.assertEqual(frame.href, "https://www.other.test/frame-child.html")
        self.assertEqual(page.run("return location.href"), self.env.portal_url)

        barrier = f"http://{self.env.world.portal_host}/barrier"
        go(page, barrier)
        self.env.wait_opened(barrier)
        self.assertEqual(self.env.opened_urls(), [barrier])
        self.assertEqual(len(app.windows()), 1)


class WindowTitleTest(ShellTestCase):
    STALE = "left over from before"  # ASCII: WM_NAME is set here as a Latin-1 STRING

    def test_portal_and_sign_in_loads_restore_the_title_and_a_video_load_leaves_it(self):
        app, page = self.start_on_portal()
        window = app.wait_window()
        x = self.env.x
        cases = (
            ("https://youtube.com/video.html", "video", False),
            (f"https://{self.env.world.portal_host}/landing.html", "landing", True),
            ("https://youtube.com/video.html", "video", False),
            ("https://oauth.yandex.ru/signin.html", "signin", True),
        )
        for url, agent, restored in cases:
            with self.subTest(url=url):
                # Put there behind the program's back, so that only a restore can change it.
                x.set_title(window, self.STALE)
                mark = self.env.page_mark()
                go(page, url)
                page = self.env.wait_page(agent, after=mark)
                self.assertNotIn(page.info["title"], (expected.WINDOW_TITLE, self.STALE))
                page.run("if (document.readyState !== 'complete')"
                         " await new Promise((resolve) => addEventListener('load', resolve));")
                if restored:
                    wait_until(lambda: (x.wm_name(window), x.title(window)) == (expected.WINDOW_TITLE,) * 2,
                               15, "the shell's title")
                else:
                    time.sleep(SETTLE_SECONDS)
                    self.assertEqual((x.wm_name(window), x.title(window)), (self.STALE,) * 2)


if __name__ == "__main__":
    unittest.main()
