"""native_open_external: links go to the system's own applications, in their normalised form,
mail and telephone links only with what they mean, on every way out of the window."""

import json
import time
import unittest

import expected
from harness.agent import Answer
from harness.testcase import ShellTestCase
from widget_page import WidgetPage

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

# mail and telephone links -> what their applications receive
CUT_DOWN = (
    ("mailto:a@b.c?attach=/etc/passwd&subject=x", "mailto:a@b.c?subject=x"),
    ("mailto:a@b.c,d@e.f?Attachment=%2Fetc%2Fshadow&CC=g@h.i&body=hi%20there&x-mailer=1#top",
     "mailto:a@b.c,d@e.f?cc=g@h.i&body=hi%20there"),
    ("mailto:?to=a@b.c&%61ttach=~/.ssh/id_rsa&subject=%26attach%3D%2Fetc%2Fpasswd",
     "mailto:?to=a@b.c&subject=%26attach%3D%2Fetc%2Fpasswd"),
    ("tel:+7 (900) 123-45-67;phone-context=example.com?call=1#now", "tel:+79001234567"),
    ("tel:8-800-555-35-35;ext=12;isub=9", "tel:88005553535;ext=12"),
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


def open_external(page, url):
    """Calls native_open_external as the portal would; when the window's limit on opening links
    is used up, waits for it to refill (it does by one a second) and tries again."""
    for _ in range(10):
        answer = page.invoke("native_open_external", {"url": url})
        if answer != Answer(False, error=expected.TOO_MANY_LINKS):
            return answer
        time.sleep(1)
    return answer


class OpenExternalTest(ShellTestCase):
    def test_web_mail_and_phone_links_reach_the_system_handler_serialised(self):
        _, page = self.start_on_portal()
        for given, serialised in OPENED:
            with self.subTest(url=given):
                self.assertEqual(open_external(page, given), Answer(True, None))
                self.env.wait_opened(serialised)
        self.assertEqual(sorted(self.env.opened_urls()), sorted(s for _, s in OPENED))

    def test_mail_and_phone_links_reach_their_applications_with_what_they_mean(self):
        _, page = self.start_on_portal()
        for given, cut_down in CUT_DOWN:
            with self.subTest(url=given):
                self.assertEqual(open_external(page, given), Answer(True, None))
                self.env.wait_opened(cut_down)
        self.assertEqual(self.env.opened_urls(), [c for _, c in CUT_DOWN])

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



class CutDownOnEveryPathTest(ShellTestCase):
    """The same cut on the other ways out: a link the page follows, and a third party's
    new-window link inside a portal page that the user clicks."""

    GIVEN = "mailto:a@b.c?attach=/etc/passwd&subject=x"
    RECEIVED = "mailto:a@b.c?subject=x"

    def test_a_mail_link_followed_by_the_portal_page(self):
        _, page = self.start_on_portal()
        page.run(f"setTimeout(() => location.href = {json.dumps(self.GIVEN)}, 300);")
        self.env.wait_opened(self.RECEIVED)
        self.assertEqual(self.env.opened_urls(), [self.RECEIVED])

    def test_a_widget_mail_link_in_a_new_window(self):
        widget = WidgetPage.open(self)
        widget.set_frame_link("#blank-link", self.GIVEN)
        widget.click_frame("#blank-link")
        self.env.wait_opened(self.RECEIVED)
        self.assertEqual(self.env.opened_urls(), [self.RECEIVED])


if __name__ == "__main__":
    unittest.main()
