"""The offline banner at the bottom of every page while the network is down."""

import unittest

import expected
from harness.testcase import ShellTestCase
from harness.waiting import wait_until

BANNER = """
    const banner = document.getElementById("quorvane-native-offline-banner");
    const box = banner.getBoundingClientRect();
    return {show: banner.dataset.show, role: banner.getAttribute("role"), text: banner.textContent,
            position: getComputedStyle(banner).position, display: getComputedStyle(banner).display,
            left: box.left, right: innerWidth - box.right, bottom: innerHeight - box.bottom};
"""


class PortalPageBannerTest(ShellTestCase):
    def test_banner_shows_at_the_bottom_while_offline_and_hides_when_back(self):
        app, page = self.start_on_portal()
        self.assertEqual(page.run(BANNER)["display"], "none")

        self.env.set_network(False)
        shown = wait_until(lambda: (b := page.run(BANNER))["show"] == "1" and b, 30, "the banner to show")
        self.assertEqual(shown, {"show": "1", "role": "status", "text": expected.OFFLINE_BANNER,
                                 "position": "fixed", "display": "block", "left": 16, "right": 16, "bottom": 16})
        app.wait_document(lambda d: expected.OFFLINE_BANNER in d.lines, what="the banner on screen")

        self.env.set_network(True)
        hidden = wait_until(lambda: (b := page.run(BANNER))["show"] == "0" and b, 30, "the banner to hide")
        self.assertEqual(hidden["display"], "none")
        app.wait_document(lambda d: d.lines and expected.OFFLINE_BANNER not in d.lines, what="the banner gone")
        self.assertEqual(page.run("return document.querySelectorAll('#quorvane-native-offline-banner').length"), 1)


class LoaderPageBannerTest(ShellTestCase):
    def test_banner_shows_on_the_loader_while_offline_and_hides_when_back(self):
        self.env.portal.hold()  # the loader keeps waiting for the portal meanwhile
        app = self.env.start_shell()
        app.wait_window()
        app.wait_document(lambda d: expected.is_loader(d) and expected.CONNECTING in d.lines, what="the loader")
        self.env.set_network(False)
        app.wait_document(lambda d: expected.is_loader(d) and expected.OFFLINE_BANNER in d.lines,
                          what="the banner on the loader")
        self.env.set_network(True)
        app.wait_document(lambda d: expected.is_loader(d) and expected.OFFLINE_BANNER not in d.lines,
                          what="the banner to go")
        self.env.portal.release()
        self.env.wait_page()


if __name__ == "__main__":
    unittest.main()
