"""Desktop notifications as a notification server and the user meet them: what arrives on the bus,
replacement by tag, the click that brings the portal to the link, no server at all, a flood."""

import json
import os
import subprocess
import time
import unittest

import expected
from harness.agent import Answer
from harness.testcase import ShellTestCase
from harness.waiting import wait_until
from links_page import ROUTER_STUB

APP_ICON_SIZE = 128  # the program's own icon, the one its windows show


def notify_code(payload):
    return f"return await window.__QUORVANE_NATIVE__.notify({json.dumps(payload, ensure_ascii=False)});"


def message(title="Новое сообщение", body="Привет", href="/chat/1", kind="message", **more):
    return dict(kind=kind, title=title, body=body, href=href, **more)


class NotificationTestCase(ShellTestCase):
    """A portal page, a window manager and, unless a test says otherwise, the recording server."""

    start_server = True

    def setUp(self):
        super().setUp()
        self.env.start_window_manager()
        self.server = self.env.start_notification_server() if self.start_server else None
        self.app, self.page = self.start_on_portal()
        self.window = self.app.wait_window()
        self.page.run(ROUTER_STUB)

    def notify(self, payload):
        return self.page.try_run(notify_code(payload))

    def shown(self, payload):
        """Notifies, expects true, and returns the Notify call the server got for it."""
        before = len(self.server.notifies())
        answer = self.notify(payload)
        self.assertEqual(answer, Answer(True, value=True))
        return self.server.wait_notifies(before + 1)[before]

    def router_calls(self):
        return self.page.run("return window.routerCalls || []")


class WhatArrivesTest(NotificationTestCase):
    def test_title_is_cut_body_escaped_and_the_product_named(self):
        call = self.shown(message(title="  <i>" + "Ж" * 200, href=" /chat/1 ",
                                  body=' <b>x</b> & "q" \'a\' \u202eevil\u0007 '))
        self.assertEqual(call["summary"], "<i>" + "Ж" * 117)  # 120 code points, as plain text
        self.assertEqual(call["body"], "&lt;b&gt;x&lt;/b&gt; &amp; &quot;q&quot; &apos;a&apos; \u202eevil&#x7;")
        self.assertEqual(call["app_name"], expected.PRODUCT_NAME)
        self.assertEqual(call["actions"], ["default", expected.PRODUCT_NAME])  # the click alone
        self.assertEqual(call["replaces_id"], 0)
        self.assertEqual(call["expire_timeout"], -1)
        hints = call["hints"]
        self.assertEqual(set(hints), {"desktop-entry", "suppress-sound", "image-data"})
        self.assertEqual(hints["desktop-entry"], self.env.world.identifier)
        self.assertIs(hints["suppress-sound"], True)
        image = hints["image-data"]
        self.assertEqual((image["width"], image["height"], image["channels"], image["bits_per_sample"]),
                         (APP_ICON_SIZE, APP_ICON_SIZE, 4, 8))
        self.assertEqual(image["rowstride"], APP_ICON_SIZE * 4)
        self.assertIs(image["has_alpha"], True)
        self.assertEqual(image["bytes"], APP_ICON_SIZE * APP_ICON_SIZE * 4)
        self.assertGreater(image["opaque_pixels"], 0)

    def test_hostile_payloads_get_the_cores_answers_and_nothing_else_arrives(self):
        huge = "я" * 200_000  # 400 kB of text each in title and body, inside the command size limit
        cases = [
            ("bad kind", message(kind="alert"), Answer(False, error=expected.BAD_NOTIFICATION_KIND)),
            ("bad kind and bad link", message(kind="Mention", href="https://evil.example/"),
             Answer(False, error=expected.BAD_NOTIFICATION_KIND)),
            ("link to another host", message(href="//evil.example/x"),
             Answer(False, error=expected.BAD_NOTIFICATION_LINK)),
            ("link with a control character", message(href="/a\u0000b"),
             Answer(False, error=expected.BAD_NOTIFICATION_LINK)),
            ("title of white space", message(title=" \u3000\t"),
             Answer(False, error=expected.EMPTY_NOTIFICATION_TITLE)),
        ]
        for name, payload, answer in cases:
            with self.subTest(name):
                self.assertEqual(self.notify(payload), answer)
        for name, payload in (("not an object", "text"), ("title a number", message(title=5)),
                              ("href missing", {"kind": "message", "title": "t", "body": ""}),
                              ("tag an object", message(tag={"x": 1}))):
            with self.subTest(name):
                answer = self.notify(payload)
                self.assertFalse(answer.ok)
                self.assertIn("native_notify", answer.error)
        self.assertEqual(self.server.notifies(), [])

        shown = [
            ("huge texts", message(title=huge, body=huge), "я" * 120, "я" * 240),
            ("markup and entities", message(title="<b>&amp;</b>", body="<a href='x'>&lt;</a>"),
             "<b>&amp;</b>", "&lt;a href=&apos;x&apos;&gt;&amp;lt;&lt;/a&gt;"),
            ("bidi overrides and controls", message(title="\u202eabc\u202c\u0001", body="\u2066x\u2069\u001b[1m"),
             "\u202eabc\u202c\u0001", "\u2066x\u2069&#x1b;[1m"),
            ("a NUL, which the bus cannot carry", message(title="a\u0000b", body="c\u0000d"),
             "a\ufffdb", "c\ufffdd"),
        ]
        for name, payload, summary, body in shown:
            with self.subTest(name):
                call = self.shown(payload)
                self.assertEqual((call["summary"], call["body"]), (summary, body))
        self.assertEqual(len(self.server.notifies()), len(shown))

    def test_a_server_without_markup_gets_the_body_as_it_is(self):
        self.server.stop()
        self.server = self.env.start_notification_server(capabilities=("actions",))
        call = self.shown(message(body="<b>x</b> & y"))
        self.assertEqual(call["body"], "<b>x</b> & y")


class ReplacementTest(NotificationTestCase):
    def test_the_same_tag_replaces_the_notification_the_server_showed(self):
        first = self.shown(message(tag="chat-1"))
        self.assertEqual(first["replaces_id"], 0)
        second = self.shown(message(title="Ещё одно", tag=" chat-1 "))
        self.assertEqual(second["replaces_id"], first["id"])
        self.assertEqual(second["id"], first["id"])
        for name, payload in (("another tag", message(tag="chat-2")), ("no tag", message()),
                              ("a tag of spaces", message(tag="   ")), ("a null tag", message(tag=None))):
            with self.subTest(name):
                self.assertEqual(self.shown(payload)["replaces_id"], 0)

        # Once the server has closed it, nothing is left to replace.
        self.server.close(first["id"])
        # The close reaches the shell as a signal, queued for its main loop; a notification
        # answered after the signal was sent is handled after it, so the shell has heard of it.
        self.shown(message(tag="chat-2"))
        self.assertEqual(self.shown(message(tag="chat-1"))["replaces_id"], 0)

    def test_the_click_on_a_replaced_notification_goes_to_the_newer_link(self):
        self.shown(message(tag="chat-1", href="/chat/1?old"))
        call = self.shown(message(tag="chat-1", href="/chat/1?new"))
        self.server.invoke(call["id"])
        wait_until(self.router_calls, 15, "the router to be asked")
        self.assertEqual(self.router_calls(), ["/chat/1?new"])


class ClickTest(NotificationTestCase):
    def test_a_click_restores_and_focuses_the_minimised_window_and_moves_the_portal(self):
        call = self.shown(message(href=" /inbox/42?tab=unread#last "))
        self.env.x.minimize(self.window)
        self.assertTrue(self.env.x.is_minimized(self.window))
        # Not a click: other actions, and notifications of other programs, change nothing.
        self.server.invoke(call["id"], action="reply")
        self.server.invoke(call["id"] + 1000)
        self.server.invoke(call["id"])
        wait_until(self.router_calls, 15, "the router to be asked")
        self.assertEqual(self.router_calls(), ["/inbox/42?tab=unread#last"])
        wait_until(lambda: not self.env.x.is_minimized(self.window), 15, "the window to be restored")
        wait_until(lambda: self.env.x.active_window() == self.window, 15, "the window to be active")
        self.assertEqual(self.page.run("return location.href"), self.env.portal_url)
        self.assertFalse([r for r in self.env.page_requests() if r.path.startswith("/inbox")])
        self.assertEqual(self.env.opened_urls(), [])


class NoServerTest(NotificationTestCase):
    start_server = False

    def test_without_a_server_the_page_gets_the_error_and_a_later_server_is_used(self):
        for attempt in range(2):  # a failure is not remembered
            with self.subTest(attempt=attempt):
                answer = self.notify(message())
                self.assertFalse(answer.ok)
                self.assertIn("org.freedesktop.Notifications", answer.error)
        self.assertEqual(self.page.invoke("native_set_badge", {"count": 3}), Answer(True, value=None))
        self.assertTrue(self.app.running())

        self.server = self.env.start_notification_server()
        call = self.shown(message(tag="chat-1"))
        self.assertEqual(call["replaces_id"], 0)
        self.server.invoke(call["id"])
        wait_until(self.router_calls, 15, "the router to be asked")
        self.assertEqual(self.router_calls(), ["/chat/1"])


class NoBusTest(ShellTestCase):
    def test_without_a_session_bus_the_page_gets_the_error_and_the_shell_keeps_running(self):
        missing = "unix:path=" + self.env.root + "/no-bus-here"
        app, page = self.start_on_portal(extra_env={"DBUS_SESSION_BUS_ADDRESS": missing})
        answer = page.try_run(notify_code(message()))
        self.assertFalse(answer.ok)
        self.assertIn("session bus", answer.error)
        self.assertEqual(page.invoke("native_set_badge", {"count": 3}), Answer(True, value=None))
        self.assertTrue(app.running())


FLOOD = """
const bridge = window.__QUORVANE_NATIVE__;
const payload = {kind: "message", title: "Поток", body: "", href: "/chat/1"};
const answers = await Promise.all(Array.from({length: 10000},
    () => bridge.notify(payload).then((v) => String(v), (e) => "error: " + e)));
const counts = {};
for (const a of answers) counts[a] = (counts[a] || 0) + 1;
return counts;
"""


class FloodTest(NotificationTestCase):
    def test_ten_thousand_calls_show_thirty_and_the_page_stays_responsive(self):
        self.assertEqual(self.page.run(FLOOD, timeout=240), {"true": 30, "false": 9970})
        self.assertEqual(len(self.server.notifies()), 30)
        self.assertEqual(self.page.run("return 6 * 7"), 42)
        self.assertEqual(self.page.invoke("native_set_badge", {"count": 1}), Answer(True, value=None))
        self.assertEqual(self.notify(message()), Answer(True, value=False))
        self.assertEqual(len(self.server.notifies()), 30)
        self.assertEqual(self.app.windows(), [self.window])


class DunstTest(NotificationTestCase):
    """Once against a real notification daemon: seen on screen, clicked with the pointer."""

    start_server = False

    def dunst_windows(self):
        return self.env.x.windows_of_class("Dunst")

    def displayed(self):
        res = subprocess.run(["dunstctl", "count", "displayed"], env=self.env.session.env(),
                             capture_output=True, text=True, timeout=10)
        return int(res.stdout.strip() or -1)

    def test_a_real_click_on_the_shown_notification_brings_the_portal_to_the_link(self):
        self.env.start_dunst()
        self.assertEqual(self.notify(message(title="Новое сообщение от Анны", href="/chat/7#m3")),
                         Answer(True, value=True))
        wait_until(lambda: self.displayed() == 1, 15, "dunst to display the notification")
        popup = wait_until(lambda: (w := self.dunst_windows()) and w[0], 15, "dunst's window")
        os.makedirs(self.env.world.artifacts, exist_ok=True)
        self.env.screenshot(os.path.join(self.env.world.artifacts, "dunst-notification.png"))
        width, height = self.env.x.size(popup)
        self.env.x.minimize(self.window)
        self.env.x.click(popup, width // 2, height // 2)
        wait_until(self.router_calls, 15, "the router to be asked")
        self.assertEqual(self.router_calls(), ["/chat/7#m3"])
        wait_until(lambda: not self.env.x.is_minimized(self.window), 15, "the window to be restored")
        wait_until(lambda: self.displayed() == 0, 15, "the notification to close")


if __name__ == "__main__":
    unittest.main()
