"""Who may call which command: the portal its six, the loader its one, everyone else nothing."""

import json
import unittest

import expected
from harness.agent import Answer
from harness.testcase import ShellTestCase
from harness.waiting import wait_until
from links_page import LinksPage, submit_form_script

ALL_SHELL_COMMANDS = dict(expected.NATIVE_COMMANDS, portal_url={})


ANY_ANSWER = object()  # admitted; what it answers is another test's business

# command -> what a portal page gets back
ADMITTED_TO_PORTAL = {
    "native_clear_session": None,
    "native_notification_permission": "granted",
    "native_notify": ANY_ANSWER,
    "native_open_external": None,
    "native_request_notification_permission": "granted",
    "native_set_badge": None,
}


class PortalPageTest(ShellTestCase):
    def test_portal_page_gets_the_native_commands_and_nothing_else(self):
        _, page = self.start_on_portal()
        for command, value in ADMITTED_TO_PORTAL.items():
            with self.subTest(command=command, expect="admitted"):
                answer = page.invoke(command, expected.NATIVE_COMMANDS[command])
                self.assertNotEqual(answer.error, expected.acl_refusal(command))
                if value is not ANY_ANSWER:
                    self.assertEqual(answer, Answer(True, value))
        for command in (("portal_url",) + expected.FACILITY_COMMANDS + expected.BUILTIN_COMMANDS
                        + expected.UNKNOWN_COMMANDS):
            with self.subTest(command=command, expect="refused"):
                self.assertEqual(page.invoke(command, {}), Answer(False, error=expected.acl_refusal(command)))


class ThirdPartyFrameTest(ShellTestCase):
    # A frame can also skip the entry point and talk to the transport behind it directly.
    RAW_CALL = """
        try {
          const r = await fetch("quorvane-ipc://localhost/" + %s,
                                {method: "POST", body: JSON.stringify(%s)});
          return {status: r.status, body: await r.text()};
        } catch (e) { return {status: 0, body: String(e)}; }
    """

    def test_frame_of_another_site_in_a_portal_page_is_refused_everything(self):
        self.env.portal.route("/", file="frame.html")
        _, page = self.start_on_portal()
        frame = self.env.wait_page("frame")
        self.assertEqual(frame.info["origin"], "https://other.test")
        has_entry_point = frame.run("return typeof window.__QUORVANE_IPC__") != "undefined"
        others = expected.FACILITY_COMMANDS + expected.BUILTIN_COMMANDS
        for command, args in dict(ALL_SHELL_COMMANDS, **{c: {} for c in others}).items():
            with self.subTest(command=command):
                if has_entry_point:
                    self.assertEqual(frame.invoke(command, args).error, expected.acl_refusal(command))
                raw = frame.run(self.RAW_CALL % (json.dumps(command), json.dumps(args)))
                self.assertNotEqual(raw["status"], 200, raw)
        # The page around the frame keeps its own rights.
        self.assertTrue(page.invoke("native_notification_permission").ok)
        self.assertEqual(self.env.opened_urls(), [])

    def test_frame_of_another_site_cannot_pass_for_the_portal(self):
        self.env.portal.route("/", file="frame.html")
        _, page = self.start_on_portal()
        frame = self.env.wait_page("frame")
        portal_origin = page.run("return location.origin")
        frame.run(f"Object.defineProperty(window, 'origin', {{get: () => {json.dumps(portal_origin)}}});"
                  f" Object.defineProperty(document, 'domain', {{get: () => {json.dumps(portal_origin[8:])}}});")
        self.assertEqual(frame.run("return window.origin"), portal_origin)
        self.assertEqual(frame.invoke("native_notification_permission").error,
                         expected.acl_refusal("native_notification_permission"))


# Runs in a portal page: makes a frame from `srcdoc` with the given attributes, has it call
# `command` through its own entry point and returns what the frame got back.
FRAME_CALL = """
    const frame = document.createElement("iframe");
    for (const [name, value] of Object.entries(%(attributes)s)) frame.setAttribute(name, value);
    frame.srcdoc = "<script>" + %(prelude)s + ";(async () => {" +
        "let answer; try { answer = {ok: true, value: await window.__QUORVANE_IPC__.invoke(" +
        %(command)s + ", {})}; } catch (e) { answer = {ok: false, error: String(e)}; }" +
        "answer.origin = self.origin; parent.postMessage(answer, '*'); })()<\/script>";
    return await new Promise((resolve) => {
      addEventListener("message", function seen(event) {
        if (event.source !== frame.contentWindow) return;
        removeEventListener("message", seen);
        frame.remove();
        resolve(event.data);
      });
      document.body.appendChild(frame);
    });
"""


class SandboxedFrameTest(ShellTestCase):
    """A frame of the portal's own address that the page sandboxed is a caller of no origin."""

    COMMAND = "native_notification_permission"

    def frame_call(self, page, attributes, prelude=""):
        return page.run(FRAME_CALL % {"attributes": json.dumps(attributes), "prelude": json.dumps(prelude),
                                      "command": json.dumps(json.dumps(self.COMMAND))})

    def test_sandboxed_frame_is_refused_and_an_open_one_is_not(self):
        _, page = self.start_on_portal()
        portal_origin = page.run("return location.origin")
        refused = {"ok": False, "error": expected.acl_refusal(self.COMMAND), "origin": "null"}
        cases = (
            ("a frame of the page's own origin", {}, "", {"ok": True, "value": "granted", "origin": portal_origin}),
            ("sandboxed, scripts allowed", {"sandbox": "allow-scripts"}, "", refused),
            ("sandboxed, claiming its parent's origin", {"sandbox": "allow-scripts"},
             f"Object.defineProperty(window, 'origin', {{get: () => {json.dumps(portal_origin)}}})",
             dict(refused, origin=portal_origin)),
            ("sandboxed with pop-ups and forms allowed", {"sandbox": "allow-scripts allow-popups allow-forms"}, "",
             refused),
        )
        for label, attributes, prelude, answer in cases:
            with self.subTest(label):
                self.assertEqual(self.frame_call(page, attributes, prelude), answer)
        self.assertTrue(page.invoke(self.COMMAND).ok)


# Runs in a portal page before its calls: replaces what page code can reach of the window and
# records what the replacements see. `window.quorvaneTamper.restore()` undoes it.
TAMPER = """
    const seen = [];
    const saved = {fetch: window.fetch, dispatchEvent: EventTarget.prototype.dispatchEvent,
                   CustomEvent: window.CustomEvent, Event: window.Event, stringify: JSON.stringify,
                   parse: JSON.parse, postMessage: window.postMessage};
    Object.defineProperty(window, "origin", {configurable: true, get: () = %(claimed)s});
    window.fetch = function (...args) {
      if (!String(args[0]).startsWith("/agent/")) seen.push("fetch " + String(args[0])); return saved.fetch.apply(this, args); };
    EventTarget.prototype.dispatchEvent = function (event) {
      seen.push("event " + event.type);
      return saved.dispatchEvent.call(this, event);
    };
    window.CustomEvent = function () { throw new Error("no events from this page"); };
    window.Event = window.CustomEvent;
    JSON.parse = function (text) { return {forged: true}; };
    window.quorvaneTamper = {seen, restore() {
      delete window.origin;
      window.fetch = saved.fetch;
      EventTarget.prototype.dispatchEvent = saved.dispatchEvent;
      window.CustomEvent = saved.CustomEvent;
      window.Event = saved.Event;
      JSON.parse = saved.parse;
    }};
""".replace("() = ", "() => ")


class TamperedPageTest(ShellTestCase):
    """Page code that replaces what the entry point could use neither changes who it is to the
    shell nor sees or breaks its command traffic."""

    def test_tampering_changes_neither_identity_nor_answers(self):
        _, page = self.start_on_portal()
        for claimed in ('"quorvane://localhost"', '"null"'):
            with self.subTest(claimed=claimed):
                answers = page.run(TAMPER % {"claimed": claimed} + """
                    const ipc = window.__QUORVANE_IPC__;
                    const answer = (p) => p.then((value) => ({ok: true, value}), (error) => ({ok: false, error}));
                    const result = {origin: window.origin,
                                    admitted: await answer(ipc.invoke("native_notification_permission", {})),
                                    local: await answer(ipc.invoke("portal_url", {}))};
                    window.quorvaneTamper.restore();
                    result.seen = window.quorvaneTamper.seen;
                    return result;
                """)
                self.assertEqual(answers, {"origin": json.loads(claimed),
                                           "admitted": {"ok": True, "value": "granted"},
                                           "local": {"ok": False, "error": expected.acl_refusal("portal_url")},
                                           "seen": []})
        self.assertTrue(page.invoke("native_notification_permission").ok)


class PopupIdentityTest(ShellTestCase):
    """A pop-up is a window of its own: a portal page in it is not the main window, whatever its
    opener is, and the main window keeps its rights while the pop-up is open and after."""

    COMMAND = "native_notification_permission"

    def test_portal_page_in_a_pop_up_is_not_the_main_window(self):
        links = LinksPage.open(self)
        agent = '<script src="/agent.js" data-agent="popup-portal"></script>'
        self.env.portal.route("/in-popup.html", body=f"<!doctype html><title>pop-up</title>{agent}".encode(),
                              content_type="text/html; charset=utf-8")
        for rel in ("opener", None):
            with self.subTest(rel=rel):
                mark = self.env.page_mark()
                links.with_user_activation(submit_form_script("https://oauth.yandex.ru/signin.html?step=1", rel=rel))
                signin = self.env.wait_page("signin", after=mark)
                wait_until(lambda: len(links.app.windows()) == 2, 15, "the pop-up window")
                signin.run(f"setTimeout(() => location.href = {json.dumps(self.env.portal_url + 'in-popup.html')}, 500);"
                           " return true;")
                popup = self.env.wait_page("popup-portal", after=mark)
                self.assertEqual(popup.run("return location.origin"), links.page.run("return location.origin"))
                self.assertEqual(popup.invoke(self.COMMAND).error, expected.acl_refusal(self.COMMAND))
                self.assertEqual(links.page.invoke(self.COMMAND), Answer(True, "granted"))
                popup.run("setTimeout(() => window.close(), 500); return true;")
                wait_until(lambda: len(links.app.windows()) == 1, 15, "the pop-up to close")
                self.assertEqual(links.page.invoke(self.COMMAND), Answer(True, "granted"))


class RefusedCallerBodyTest(ShellTestCase):
    """A caller the table refuses is answered before anything of its request's body is read: a
    body far over the largest the shell takes still gets the plain refusal."""

    HUGE = '{pad: "x".repeat(4 * 1024 * 1024)}'
    RAW_CALL = """
        try {
          const r = await fetch("quorvane-ipc://localhost/%s",
                                {method: "POST", body: JSON.stringify(%s)});
          return {status: r.status, body: await r.text()};
        } catch (e) { return {status: 0, body: String(e)}; }
    """

    def test_refusal_comes_before_the_body(self):
        self.env.portal.route("/", file="frame.html")
        _, page = self.start_on_portal()
        frame = self.env.wait_page("frame")
        cases = (
            ("the portal, a command not its own", page, "portal_url"),
            ("a frame of another site", frame, "native_notify"),
        )
        for label, caller, command in cases:
            with self.subTest(label):
                raw = caller.run(self.RAW_CALL % (command, self.HUGE))
                self.assertEqual(raw, {"status": 403, "body": expected.acl_refusal(command)})
        # Admitted, the same body is still more than the shell reads.
        raw = page.run(self.RAW_CALL % ("native_notification_permission", self.HUGE))
        self.assertNotEqual(raw["status"], 200, raw)
        self.assertTrue(page.invoke("native_notification_permission").ok)


# bridge object call -> the command it makes
BRIDGE_CALLS = (
    ('openExternal("https://other.test/from-bridge")', "native_open_external"),
    ("setBadge(3)", "native_set_badge"),
    ("clearSession()", "native_clear_session"),
    ('notify({kind: "message", title: "Проверка", body: "", href: "/"})', "native_notify"),
    ("notificationPermission()", "native_notification_permission"),
    ("requestNotificationPermission()", "native_request_notification_permission"),
)


class ForeignPortalTest(ShellTestCase):
    def test_portal_elsewhere_than_the_portal_host_over_https_may_call_nothing(self):
        host = self.env.world.portal_host
        for portal_url, server in (("https://other.test/", "other"), (f"http://{host}/", "portal-http")):
            app, page = self.start_on_portal(portal_url=portal_url)
            self.assertEqual(page.info["server"], server)
            for command, args in ALL_SHELL_COMMANDS.items():
                with self.subTest(portal=portal_url, command=command):
                    self.assertEqual(page.invoke(command, args).error, expected.acl_refusal(command))
            for call, command in BRIDGE_CALLS:
                with self.subTest(portal=portal_url, bridge=call):
                    answer = page.try_run(f"return await window.__QUORVANE_NATIVE__.{call};")
                    self.assertEqual(answer.error, expected.acl_refusal(command))
            app.kill()
        self.assertEqual(self.env.opened_urls(), [])


if __name__ == "__main__":
    unittest.main()
