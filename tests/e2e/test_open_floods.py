"""A page cannot flood the system's applications: every way out of the window shares one limit.

The limit is a bucket of BURST opens that refills REFILL_PER_SECOND opens a second, per window;
whatever a page does, the system handler is asked at most BURST + REFILL_PER_SECOND * t times
in t seconds. The tests measure t themselves and check that bound, never how fast anything went.
(A third party's frame cannot loop new-window requests at all: the engine blocks pop-ups that no
click of the user's asked for, so each of those costs the user a click.)
"""

import math
import time
import unittest

import expected
from harness.testcase import ShellTestCase

BURST = 5
REFILL_PER_SECOND = 1
DROPPED_LINE = "quorvane-native: too many links opened outside the window; dropped "
SETTLE_SECONDS = 2  # for opens the shell let through to reach the recorder; never a claim about speed


class OpenFloodTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.env.portal.route("/", file="widget.html")
        self.app, self.page = self.start_on_portal()

    def flood(self, loop_body, count=50, delay_ms=100):
        """Runs `loop_body` (page code using `i`) `count` times, `delay_ms` apart; returns when
        the loop started."""
        started = time.monotonic()
        self.page.run(f"for (let i = 0; i < {count}; i++) {{ {loop_body}"
                      f" await new Promise((resolve) => setTimeout(resolve, {delay_ms})); }} return true;",
                      timeout=count * delay_ms / 1000 + 30)
        return started

    def assert_held(self, started, at_least=1):
        """No more opens than the bucket allows in the time since `started`, and some at all."""
        time.sleep(SETTLE_SECONDS)
        opened = self.env.opened_urls()
        elapsed = time.monotonic() - started  # read after the opens: the bound only grows
        allowed = BURST + math.ceil(REFILL_PER_SECOND * elapsed)
        self.assertGreaterEqual(len(opened), at_least, "nothing was opened at all")
        self.assertLessEqual(len(opened), allowed, f"{len(opened)} opens in {elapsed:.1f} s: {opened}")
        self.assertIn(DROPPED_LINE, self.app.stderr())
        return opened

    def test_location_changes_to_a_mail_link(self):
        started = self.flood("location.href = 'mailto:x@y.z';")
        opened = self.assert_held(started)
        self.assertEqual(set(opened), {"mailto:x@y.z"})

    def test_open_external_calls(self):
        started = time.monotonic()
        answers = self.page.run("""const answers = [];
            for (let i = 0; i < 50; i++) {
              answers.push(await window.__QUORVANE_NATIVE__.openExternal('https://other.test/n' + i)
                .then(() => "opened", (error) => String(error)));
            }
            return answers;""", timeout=60)
        opened = self.assert_held(started)
        self.assertEqual(answers.count("opened"), len(opened))
        self.assertEqual(set(answers) - {"opened"}, {expected.TOO_MANY_LINKS})

    def test_window_open_in_the_portal_page(self):
        # The bridge takes window.open of another site over and hands it to the system handler.
        started = self.flood("window.open('https://other.test/w' + i);")
        self.assert_held(started)

    def test_location_changes_and_bridge_calls_share_the_limit(self):
        # Each way alone would get the whole limit if each had its own: the page's location
        # changes (the navigation policy) and its bridge calls, interleaved.
        started = self.flood("location.href = 'tel:+7900000' + i;"
                             " window.__QUORVANE_NATIVE__.openExternal('mailto:n' + i + '@other.test');",
                             count=30)
        self.assert_held(started)


if __name__ == "__main__":
    unittest.main()
