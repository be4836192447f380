"""The loader page: finding the portal, telling the user when it cannot, and handing over."""

import unittest

import expected
from harness.testcase import ShellTestCase


def showing(status, *more_lines):
    """The loader with this status and these lines. The accessibility tree may report the status
    a moment before the detail line that the same update un-hides, so a view is waited for whole."""
    return lambda doc: expected.is_loader(doc) and all(line in doc.lines for line in (status,) + more_lines)


class ReachablePortalTest(ShellTestCase):
    def test_probe_then_page_load_and_the_loader_leaves_no_history(self):
        app, page = self.start_on_portal()
        first_two = [(r.path, r.is_navigation) for r in self.env.page_requests()[:2]]
        self.assertEqual(first_two, [("/", False), ("/", True)])
        loads = [r["historyLength"] for r in self.env.reports() if r.get("event") == "load"]
        self.assertEqual(loads, [1])
        self.assertEqual(page.run("return history.length"), 1)
        self.assertFalse(any(expected.is_loader(d) for d in app.documents()))

    def test_http_error_status_still_counts_as_reachable(self):
        with open(f"{self.env.world.pages}/home.html", encoding="utf-8") as f:
            self.env.portal.route("/", body=f.read(), status=503)
        _, page = self.start_on_portal()
        self.assertEqual(page.href, self.env.portal_url)

    def test_portal_url_is_probed_and_opened_without_its_trailing_slash(self):
        self.env.portal.route("/app", file="home.html")
        _, page = self.start_on_portal(portal_url=f"https://{self.env.world.portal_host}/app/")
        self.assertEqual([r.path for r in self.env.page_requests()[:2]], ["/app", "/app"])
        self.assertEqual(page.href, f"https://{self.env.world.portal_host}/app")

    def test_unusable_portal_setting_falls_back_to_the_default_portal(self):
        for value in ("not a url", "   ", self.env.world.portal_host):
            with self.subTest(QUORVANE_PORTAL_URL=value):
                app, page = self.start_on_portal(portal_url=value)
                self.assertEqual(page.href, self.env.portal_url)
                app.kill()


class OfflineTest(ShellTestCase):
    def test_offline_at_start_asks_nothing_and_connects_when_the_network_returns(self):
        self.env.set_network(False)
        app = self.env.start_shell()
        app.wait_window()
        doc = app.wait_document(showing(expected.OFFLINE, expected.OFFLINE_DETAIL, expected.OFFLINE_BANNER),
                                what="the offline view with the offline banner")
        self.assertIn(expected.OFFLINE_DETAIL, doc.lines)
        self.assertEqual(doc.buttons, (expected.RETRY,))
        self.assertEqual(self.env.page_requests(), [])

        self.env.set_network(True)
        page = self.env.wait_page()
        self.assertEqual([(r.path, r.is_navigation) for r in self.env.page_requests()[:2]],
                         [("/", False), ("/", True)])
        self.assertEqual(page.href, self.env.portal_url)


class UnreachablePortalTest(ShellTestCase):
    def unreachable_view(self, app, url):
        doc = app.wait_document(showing(expected.UNREACHABLE, expected.UNREACHABLE_DETAIL + url),
                                timeout=45, what="the error view")
        self.assertIn(expected.UNREACHABLE_DETAIL + url, doc.lines)
        self.assertEqual(doc.buttons, (expected.RETRY,))

    def test_refused_connection_shows_the_error_and_retry_connects(self):
        self.env.portal.stop()
        app = self.env.start_shell()
        app.wait_window()
        self.unreachable_view(app, self.env.portal_url.rstrip("/"))

        # The network going and coming back does not make the error view try again: the banner
        # shows when the page has heard "offline" and goes when it has heard "online".
        self.env.portal.start()
        self.env.set_network(False)
        app.wait_document(lambda d: expected.OFFLINE_BANNER in d.lines, what="the offline banner")
        self.env.set_network(True)
        doc = app.wait_document(lambda d: expected.is_loader(d) and expected.OFFLINE_BANNER not in d.lines,
                                what="the offline banner to go")
        self.assertIn(expected.UNREACHABLE, doc.lines)
        self.assertEqual(self.env.page_requests(), [])

        app.press(expected.RETRY)
        page = self.env.wait_page()
        self.assertEqual(page.href, self.env.portal_url)

    def test_refusing_host_from_the_environment_is_named_in_the_error(self):
        app = self.env.start_shell(portal_url="https://down.test/")
        app.wait_window()
        self.unreachable_view(app, "https://down.test")

    def test_portal_that_never_answers_shows_the_error(self):
        self.env.portal.hold()
        app = self.env.start_shell()
        app.wait_window()
        self.unreachable_view(app, self.env.portal_url.rstrip("/"))
        self.assertEqual([r.path for r in self.env.page_requests()], ["/"])


if __name__ == "__main__":
    unittest.main()
