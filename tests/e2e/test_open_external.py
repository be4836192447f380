"""native_open_external: links go to the system's own applications, in their normalised form."""

import unittest

import expected
from harness.agent import Answer
from harness.testcase import ShellTestCase

# what the page gives -> what the system handler receives
OPENED = (
    ("https://other.test/path?q=1#part", "https://other.test/path?q=1#part"),
    ("  https://other.test/spaced\t\n", "https://other.test/spaced"),
    ("HTTPS://Other.TEST/Caps", "https://other.test/Caps"),
    ("http://other.test", "http://other.test/"),
    ("https://other.test:443/default-port", "https://other.test/default-port"),
    ("https://other.test/a b", "https://other.test/a%20b"),
    ("mailto:team@other.test?subject=Привет",
     "mailto:team@other.test?subject=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82"),
    ("tel:+79001234567", "tel:+79001234567"),
)

REFUSED = (
    ("", expected.BAD_LINK),
    ("/docs", expected.BAD_LINK),
    ("https:", expected.BAD_LINK),
    ("file:///etc/passwd", expected.FORBIDDEN_LINK_TYPE),
    ("javascript:alert(1)", expected.FORBIDDEN_LINK_TYPE),
    ("ws://x", expected.FORBIDDEN_LINK_TYPE),
    ("ftp://other.test/file", expected.FORBIDDEN_LINK_TYPE),
)


class OpenExternalTest(ShellTestCase):
    def test_web_mail_and_phone_links_reach_the_system_handler_serialised(self):
        _, page = self.start_on_portal()
        for given, serialised in OPENED:
            with self.subTest(url=given):
                self.assertEqual(page.invoke("native_open_external", {"url": given}), Answer(True, None))
                self.env.wait_opened(serialised)
        self.assertEqual(sorted(self.env.opened_urls()), sorted(s for _, s in OPENED))

    def test_unusable_links_are_refused_with_their_text_and_open_nothing(self):
        _, page = self.start_on_portal()
        for given, text in REFUSED:
            with self.subTest(url=given):
                self.assertEqual(page.invoke("native_open_external", {"url": given}), Answer(False, error=text))
        # Launching is asynchronous: once a later link has arrived, an earlier one would have too.
        barrier = "https://other.test/barrier"
        self.assertTrue(page.invoke("native_open_external", {"url": barrier}).ok)
        self.env.wait_opened(barrier)
        self.assertEqual(self.env.opened_urls(), [barrier])


if __name__ == "__main__":
    unittest.main()
