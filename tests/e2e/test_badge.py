"""The unread badge, as the taskbar sees it: the window icon with the badge drawn onto it."""

import unittest

from harness.testcase import ShellTestCase
from harness.waiting import wait_until

DISC = (0x2F, 0x6F, 0xED)  # the badge's disc colour
WHITE = (0xFF, 0xFF, 0xFF)  # its digits


def near(argb, rgb, tolerance=6):
    px = ((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF)
    return argb >> 24 >= 0xF0 and all(abs(a - b) <= tolerance for a, b in zip(px, rgb))


def changes(plain, badged):
    """Per icon size: the pixels (x, y, argb) of the badged icon that differ from the plain one."""
    before = {(w, h): px for w, h, px in plain}
    out = {}
    for w, h, px in badged:
        old = before.get((w, h), [0] * (w * h))
        out[(w, h)] = [(i % w, i // w, new) for i, (new, was) in enumerate(zip(px, old)) if new != was]
    return out


class BadgeTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.app, self.page = self.start_on_portal()
        self.window = self.app.wait_window()
        self.plain_icon = self.env.x.icons(self.window)

    def icon(self):
        return self.env.x.icons(self.window)

    def set_badge(self, count):
        return self.page.invoke("native_set_badge", {"count": count})

    def show_five(self):
        self.assertTrue(self.set_badge(5).ok)
        badged = wait_until(lambda: (i := self.icon()) != self.plain_icon and i, 15, "the badge on the icon")
        # Drawn onto one corner of the icon: everything that changed lies in one quarter of it,
        # and what changed is the badge's disc and its white digit.
        for (w, h), changed in changes(self.plain_icon, badged).items():
            with self.subTest(icon_size=(w, h)):
                quarters = {(x >= w // 2, y >= h // 2) for x, y, _ in changed}
                self.assertEqual(len(quarters), 1, f"changes spread over {sorted(quarters)}")
                self.assertTrue(any(near(argb, DISC) for _, _, argb in changed))
                self.assertTrue(any(near(argb, WHITE) for _, _, argb in changed))
        return badged

    def test_count_shows_a_badge_and_zero_or_clearing_the_session_removes_it(self):
        for label, remove in (("count 0", lambda: self.set_badge(0)),
                              ("clear session", lambda: self.page.invoke("native_clear_session"))):
            with self.subTest(label):
                self.show_five()
                answer = remove()
                self.assertTrue(answer.ok, answer.error)
                self.assertIsNone(answer.value)
                wait_until(lambda: self.icon() == self.plain_icon, 15, "the plain icon to come back")
        self.assertTrue(self.set_badge(0).ok)  # a second 0 is harmless
        self.assertEqual(self.icon(), self.plain_icon)

    def test_invalid_counts_fail_with_the_argument_error_and_leave_the_badge(self):
        badged = self.show_five()
        for count in (2.5, -1, "3", None):
            with self.subTest(count=count):
                answer = self.set_badge(count)
                self.assertFalse(answer.ok)
                self.assertIn("native_set_badge", answer.error)
                self.assertIn("count", answer.error)
        # Each failed call answered before returning, so nothing of it can still be on its way.
        self.assertEqual(self.icon(), badged)


if __name__ == "__main__":
    unittest.main()
