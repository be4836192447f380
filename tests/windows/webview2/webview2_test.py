#!/usr/bin/env python3
"""The WebView2 binding's handling of the engine, under Wine against the scripted stand-in: the
program (built from the program's own objects) runs with the stand-in's WebView2Loader.dll beside
it, in a throw-away prefix on the wine_display fixture's display; each group below starts it once
and plays the engine's part (standin_driver.py). Web and mail links handed to the system reach
handler_recorder.exe, registered as their handler in the prefix.

  webview2_test.py --wine W --wineserver S --display-file F --work DIR --program P
                   --standin WebView2Loader.dll --recorder handler_recorder.exe --identifier ID
"""
import argparse
import json
import re
import os
import sys
import unittest
from pathlib import Path

from standin_driver import PATIENCE, Ended, Prefix, Session

SOURCE = Path(__file__).resolve().parents[3]
TITLE = "Кворвейн (0.1.9)"
# The compiled-in portal: only its pages are granted the bridge's commands.
PORTAL = "https://portal.quorvane.ru"
PORTAL_URL = PORTAL + "/"
LOADER = "quorvane://localhost/index.html"
LOADER_ORIGIN = "quorvane://localhost"
FAILED_SETUP = "error while running Quorvane native shell: "
# The page scripts every frame gets, in the order the application adds them, then the
# top-level-only bridge: each known by its first line.
PAGE_SCRIPT_MARKERS = [
    "// Page side of the command layer",
    "// URL opener's page side",
    "// Notification facility's page side",
    "// Message dialog facility's page side",
]
BRIDGE_MARKER = "// Portal bridge"

args = None
prefix = None


def setUpModule():
    global prefix
    prefix = Prefix(args)
    prefix.up()


def tearDownModule():
    if prefix is not None:
        prefix.down()


def start(extra_env=None):
    """The program, started, with its loader page loaded from the local scheme."""
    session = Session(prefix, PORTAL, extra_env)
    try:
        session.wait({"event": "NavigationCompleted", "view": 1},
                     fail_on=lambda r: "error" in r, what="the start document loaded")
    except BaseException:
        session.kill()
        raise
    return session


def go_to_portal(session, path="/"):
    """The loader hands over to the portal: the page's own navigation, committed."""
    since = session.mark()
    session.send("navigation-starting", view=1, uri=PORTAL + path)
    done = session.wait({"event": "NavigationCompleted", "view": 1}, since=since)
    assert done["success"], done


def message(session, since, view=1, frame=None, answer_id=None):
    """The answer the program posted to a page message, as JSON: on the view, or on the frame."""
    method = "ICoreWebView2Frame2::PostWebMessageAsJson" if frame else "ICoreWebView2::PostWebMessageAsJson"

    def answered(report):
        if report.get("call") != method or report.get("view") != view:
            return False
        if frame is not None and report.get("frame") != frame:
            return False
        try:
            body = json.loads(report["json"])
        except ValueError:
            return True
        return answer_id is None or (isinstance(body, dict) and body.get("id") == answer_id)

    def unheard(report):
        # Nobody listening: no answer can come.
        return report.get("event") in ("WebMessageReceived", "FrameWebMessageReceived") \
            and report.get("view") == view and report.get("handlers") == 0

    report = session.wait(answered, since=since, fail_on=unheard,
                          what=f"an answer on view {view}" + (f" frame {frame}" if frame else ""))
    return json.loads(report["json"])


def request(cmd, args_json="{}", origin=None, call_id=1):
    body = {"id": call_id, "cmd": cmd, "args": args_json}
    if origin is not None:
        body["origin"] = origin
    return json.dumps(body)


# Every setting the window relies on, as the program sets it (the engine's defaults differ for
# the developer tools, the status bar and autofill).
EXPECTED_SETTINGS = {
    "IsScriptEnabled": True,
    "IsWebMessageEnabled": True,
    "AreHostObjectsAllowed": False,
    "AreDefaultScriptDialogsEnabled": True,
    "IsBuiltInErrorPageEnabled": True,
    "AreDevToolsEnabled": False,
    "AreDefaultContextMenusEnabled": True,
    "IsStatusBarEnabled": False,
    "IsZoomControlEnabled": True,
    "AreBrowserAcceleratorKeysEnabled": True,
    "IsPasswordAutosaveEnabled": False,
    "IsGeneralAutofillEnabled": False,
    "IsPinchZoomEnabled": True,
    "IsSwipeNavigationEnabled": True,
}


def context_menu(session, items, link="", source="", view=1):
    """What the program leaves of the engine's context menu `items` (names, "-" a separator)."""
    since = session.mark()
    session.send("context-menu-requested", view=view, items=items, link=link, source=source)
    outcome = session.wait({"event": "ContextMenuRequested", "view": view}, since=since,
                           what="the context menu's outcome")
    assert outcome["handlers"] == 1, outcome
    assert not outcome["handled"], "the engine shows the menu itself"
    return outcome["items"]


def settings_set(session, view=1):
    """The settings the program put on a view's engine, by name."""
    return {r["call"].split("::put_")[1]: r["value"] for r in session.log
            if str(r.get("call", "")).startswith("ICoreWebView2Settings") and "::put_" in r["call"]
            and r.get("view") == view}


class DeveloperTools(unittest.TestCase):
    def test_the_developer_tools_come_on_with_their_switch_alone(self):
        for value, on in (("1", True), ("0", False), ("yes", False)):
            with self.subTest(value=value):
                session = start({"QUORVANE_DEVTOOLS": value})
                try:
                    self.assertEqual(settings_set(session),
                                     {**EXPECTED_SETTINGS, "AreDevToolsEnabled": on})
                    self.assertEqual(context_menu(session, ["reload", "-", "inspectElement"]),
                                     ["reload", "-", "inspectElement"] if on else ["reload"])
                finally:
                    session.kill()


class KeptZoom(unittest.TestCase):
    """The window's zoom outlives the program: put on the engine before the next start's page."""

    def zooms_put(self, session):
        return [c["zoom"] for c in session.calls("ICoreWebView2Controller::put_ZoomFactor")]

    def test_the_zoom_left_comes_back_at_the_next_start_and_a_damaged_one_is_100(self):
        record = prefix.user / "AppData/Roaming" / args.identifier / "webview-profile" / "zoom-main"
        self.addCleanup(lambda: record.unlink(missing_ok=True))
        record.unlink(missing_ok=True)
        session = start()
        try:
            self.assertEqual(self.zooms_put(session), [])
            since = session.mark()
            session.send("user-zoom", view=1, zoom=1.25)
            changed = session.wait({"event": "ZoomFactorChanged", "view": 1}, since=since)
            self.assertEqual(changed["handlers"], 1)
            # The handler has run by the time the event is reported.
            self.assertEqual(record.read_text(), "1.25\n")
            self.assertEqual(sorted(p.name for p in record.parent.glob("zoom-main*")),
                             ["zoom-main"])
        finally:
            session.kill()
        for name, content, put in (("kept", None, [1.25]), ("damaged", b"12,5\x00", [])):
            with self.subTest(name):
                if content is not None:
                    record.write_bytes(content)
                session = start()
                try:
                    self.assertEqual(self.zooms_put(session), put)
                finally:
                    session.kill()


class OneStart(unittest.TestCase):
    """A group of checks that share one program start; ON_PORTAL: moved on to the portal first."""

    ON_PORTAL = False

    @classmethod
    def setUpClass(cls):
        cls.session = start()
        if cls.ON_PORTAL:
            go_to_portal(cls.session)

    @classmethod
    def tearDownClass(cls):
        cls.session.kill()


class StartUp(OneStart):
    """From the environment's creation to the loaded start document; one program start."""

    def test_environment_is_made_with_the_profile_and_the_local_scheme(self):
        created = self.session.wait({"call": "CreateCoreWebView2EnvironmentWithOptions"}, since=0)
        folder = created["user_data_folder"]
        self.assertTrue(folder.endswith("\\" + args.identifier + "\\webview-profile"), folder)
        self.assertTrue(created["user_data_folder_exists"])
        options = created["options"]
        self.assertIn("--autoplay-policy=no-user-gesture-required", options["browser_arguments"])
        self.assertRegex(options["target_version"], r"^\d+\.\d+\.\d+\.\d+$")
        local = [s for s in options["schemes"] if s["name"] == "quorvane"]
        self.assertEqual(len(local), 1, options["schemes"])
        self.assertTrue(local[0]["treat_as_secure"])
        self.assertTrue(local[0]["has_authority_component"])

    def test_start_document_is_the_built_in_loader(self):
        self.session.wait({"call": "ICoreWebView2::Navigate", "uri": LOADER}, since=0)
        served = self.session.wait({"event": "WebResourceRequested", "uri": LOADER}, since=0)
        response = served["response"]
        self.assertIsNotNone(response, "the start document was not answered")
        self.assertEqual(response["status"], 200)
        headers = {name.lower(): value for name, value in response["headers"]}
        self.assertTrue(headers.get("content-type", "").startswith("text/html"), headers)
        self.assertIn("<title>Кворвейн</title>", response["body"])

    def test_loader_assets_are_answered_with_the_built_in_files(self):
        assets = sorted((SOURCE / "web/loader/assets").iterdir())
        self.assertTrue(assets)
        contexts = {".js": "script", ".css": "stylesheet", ".svg": "image"}
        for asset in assets:
            with self.subTest(asset=asset.name):
                uri = "quorvane://localhost/assets/" + asset.name
                since = self.session.mark()
                self.session.send("web-resource-requested", view=1, uri=uri,
                                  context=contexts.get(asset.suffix, "other"))
                served = self.session.wait({"event": "WebResourceRequested", "uri": uri}, since=since)
                self.assertTrue(served["matched"], "no filter covers the local scheme")
                self.assertEqual(served["response"]["status"], 200)
                # The build fills in its @NAME@ placeholders.
                text = re.escape(asset.read_text(encoding="utf-8"))
                self.assertRegex(served["response"]["body"],
                                 "^" + re.sub(r"@[A-Z_]+@", ".+?", text) + "$")

    def test_document_start_scripts_arrive_as_one_script_in_order(self):
        added = self.session.calls("ICoreWebView2::AddScriptToExecuteOnDocumentCreated", view=1)
        self.assertEqual(len(added), 1, [a["script"][:60] for a in added])
        script = added[0]["script"]
        places = [script.find(marker) for marker in PAGE_SCRIPT_MARKERS + [BRIDGE_MARKER]]
        self.assertNotIn(-1, places, "a page script is missing")
        self.assertEqual(places, sorted(places), "the scripts are out of order")
        guard = script.rfind("window === window.top", 0, places[-1])
        self.assertGreater(guard, places[-2], "the bridge is not kept to the top-level document")

    def test_every_setting_the_window_relies_on_is_set(self):
        self.assertEqual(settings_set(self.session), EXPECTED_SETTINGS)
        self.assertFalse([r for r in self.session.log
                          if str(r.get("unimplemented", "")).startswith("ICoreWebView2Settings")])

    def test_the_engines_keys_act_only_where_they_are_the_windows(self):
        # The engine's own key is left on (the page still has it first) for the window's keys;
        # for its other keys it is turned off, and no key is taken from the page.
        vk = {"F5": 0x74, "F3": 0x72, "F7": 0x76, "LEFT": 0x25, "OEM_PLUS": 0xBB, "OEM_MINUS": 0xBD}
        cases = (
            ("F5", dict(key=vk["F5"]), True),
            ("Shift+F5", dict(key=vk["F5"], shift=True), True),
            ("Ctrl+R", dict(key=ord("R"), ctrl=True), True),
            ("Ctrl+P", dict(key=ord("P"), ctrl=True), True),
            ("Ctrl+F", dict(key=ord("F"), ctrl=True), True),
            ("Ctrl+=", dict(key=vk["OEM_PLUS"], ctrl=True), True),
            ("Ctrl+-", dict(key=vk["OEM_MINUS"], ctrl=True), True),
            ("Ctrl+0", dict(key=ord("0"), ctrl=True), True),
            ("Alt+Left", dict(key=vk["LEFT"], alt=True), True),
            ("Ctrl+S", dict(key=ord("S"), ctrl=True), False),
            ("Ctrl+U", dict(key=ord("U"), ctrl=True), False),
            ("F3", dict(key=vk["F3"]), False),
            ("F7", dict(key=vk["F7"]), False),
            ("R alone", dict(key=ord("R")), False),
            ("AltGr+R", dict(key=ord("R"), ctrl=True, alt=True), False),
        )
        for what, press, engine_acts in cases:
            with self.subTest(what):
                since = self.session.mark()
                self.session.send("accelerator-key-pressed", view=1, **press)
                outcome = self.session.wait({"event": "AcceleratorKeyPressed", "view": 1}, since=since,
                                            fail_on={"event": "AcceleratorKeyPressed", "handlers": 0})
                self.assertEqual(outcome["browser_key"], engine_acts)
                self.assertFalse(outcome["handled"])

    def test_the_window_gets_its_focus_into_the_page_at_start(self):
        # The window is activated when it is first shown, before the controller exists.
        self.session.wait({"call": "ICoreWebView2Controller::MoveFocus", "view": 1}, since=0,
                          what="MoveFocus after the first activation")

    def test_nothing_the_program_calls_is_missing_from_the_stand_in(self):
        self.session.sync()
        self.assertEqual([r for r in self.session.log if "unimplemented" in r], [])


class PageMessages(OneStart):
    """Page-to-native messages and their answers; the caller is known by the event's Source."""

    def test_messages(self):
        s = self.session
        refused_acl = "Command portal_url not allowed by ACL"
        # (what, source, body, expected status is 200, expected body or None)
        loader = [
            ("the loader asks for the portal URL", LOADER,
             request("portal_url", origin=LOADER_ORIGIN, call_id=1), True, json.dumps(PORTAL_URL)),
            # The body's reading of the origin never names the caller: still the loader.
            ("the loader claims the portal's origin", LOADER,
             request("portal_url", origin=PORTAL, call_id=2), True, json.dumps(PORTAL_URL)),
            ("the loader reads its origin as opaque", LOADER,
             request("portal_url", origin="null", call_id=9), False, None),
        ]
        portal = [
            ("the portal asks for the portal URL", PORTAL + "/app",
             request("portal_url", origin=PORTAL, call_id=3), False, refused_acl),
            ("the portal sets the badge", PORTAL + "/app",
             request("native_set_badge", json.dumps({"count": 3}), origin=PORTAL, call_id=4), True, "null"),
            ("the portal claims the loader's origin", PORTAL + "/app",
             request("portal_url", origin=LOADER_ORIGIN, call_id=5), False, refused_acl),
            ("a message without a command", PORTAL + "/app",
             json.dumps({"id": 6, "args": "{}", "origin": PORTAL}), False, None),
        ]
        for rows in (loader, portal):
            if rows is portal:
                go_to_portal(s, "/app")
            for what, source, body, ok, expected in rows:
                with self.subTest(what):
                    since = s.mark()
                    s.send("web-message", view=1, source=source, json=body)
                    answer = message(s, since, answer_id=json.loads(body)["id"])
                    self.assertEqual(answer.get("status") == 200, ok, answer)
                    if expected is not None:
                        self.assertEqual(answer["body"], expected)

        with self.subTest("a message that is not an object is answered with a failure"):
            since = s.mark()
            s.send("web-message", view=1, source=PORTAL + "/app", json="[1,2]")
            answer = message(s, since)
            self.assertNotEqual(answer.get("status"), 200, answer)

        frames = [
            ("a frame of the portal's own", 6, PORTAL + "/mail/1",
             request("native_set_badge", json.dumps({"count": 1}), origin=PORTAL, call_id=10), True),
            ("a third-party frame in the portal", 7, "https://ads.example/frame",
             request("native_set_badge", json.dumps({"count": 1}), origin="https://ads.example", call_id=7),
             False),
            ("a sandboxed frame of the portal", 8, PORTAL + "/sandboxed",
             request("native_set_badge", json.dumps({"count": 1}), origin="null", call_id=8), False),
        ]
        for what, frame, source, body, ok in frames:
            with self.subTest(what):
                since = s.mark()
                s.send("frame-created", view=1, frame=frame, name="f%d" % frame)
                s.wait({"event": "FrameCreated", "frame": frame}, since=since)
                s.send("frame-web-message", view=1, frame=frame, source=source, json=body)
                answer = message(s, since, frame=frame, answer_id=json.loads(body)["id"])
                self.assertEqual(answer.get("status") == 200, ok, answer)
        s.sync()
        self.assertIsNone(s.process.poll(), "the program ended")


# (URI, proceeds, handed to the system handler)
TOP_LEVEL = [
    (PORTAL + "/chat", True, False),
    ("https://portal.quorvane.ru:443/x", True, False),
    ("https://oauth.yandex.ru/authorize?client_id=x", True, False),
    ("about:blank", True, False),
    (LOADER, True, False),
    ("blob:" + PORTAL + "/0b1c", True, False),
    ("blob:https://other.example/0b1c", False, False),
    ("https://other.example/page", False, True),
    ("http://portal.quorvane.ru/", False, True),
    ("mailto:someone@example.com", False, True),
    ("tel:+74951234567", False, True),
    ("javascript:alert(1)", False, False),
    ("file:///C:/Windows/win.ini", False, False),
    ("data:text/html,<p>hi", False, False),
]


class TopLevelNavigation(OneStart):
    """What the page's own top-level navigations come to; one program start."""

    ON_PORTAL = True


    def test_a_redirect_to_another_site_is_cancelled(self):
        s = self.session
        since = s.mark()
        s.send("navigation-starting", view=1, uri=PORTAL + "/sso", user_initiated=True, hold=True)
        first = s.wait({"event": "NavigationStarting", "uri": PORTAL + "/sso"}, since=since)
        self.assertFalse(first["cancel"])
        s.send("navigation-starting", view=1, uri="https://other.example/landing", redirected=True,
               id=first["id"])
        redirected = s.wait({"event": "NavigationStarting", "uri": "https://other.example/landing"},
                            since=since)
        self.assertTrue(redirected["cancel"])
        done = s.wait({"event": "NavigationCompleted", "id": first["id"]}, since=since)
        self.assertFalse(done["success"])
        s.opened(since)
        go_to_portal(s)

    def test_history_steps_never_land_on_a_built_in_page(self):
        s = self.session
        # (where the step goes, how it is asked for, proceeds)
        cases = [
            (LOADER, "back_or_forward", False),
            ("quorvane://localhost/page-stopped.html", "back_or_forward", False),
            (PORTAL + "/earlier", "back_or_forward", True),
            # Not a step in the history: the navigation rules alone decide, as for any load.
            (LOADER, "new_document", True),
        ]
        first = s.mark()
        for uri, kind, proceeds in cases:
            with self.subTest(uri=uri, kind=kind):
                since = s.mark()
                s.send("navigation-starting", view=1, uri=uri, user_initiated=True,
                       navigation_kind=kind)
                outcome = s.wait({"event": "NavigationStarting", "uri": uri}, since=since)
                self.assertEqual(outcome["cancel"], not proceeds, outcome)
                s.wait({"event": "NavigationCompleted", "id": outcome["id"]}, since=since)
        # None of them is anything the system handler gets.
        self.assertEqual(s.opened(first), [])
        go_to_portal(s)

    def test_a_cancelled_load_does_not_finish_a_page_load(self):
        # The page-load hook gives the window back its own title when a portal page finishes;
        # the window's X name is changed behind the program's back to see whether it runs.
        s = self.session
        window = s.window(TITLE)
        prefix.x("xdotool", "set_window", "--name", "renamed by the test", window)
        since = s.mark()
        s.send("navigation-starting", view=1, uri="file:///C:/Windows/win.ini", user_initiated=True)
        s.wait({"event": "NavigationCompleted", "success": False}, since=since)
        s.sync()
        self.assertEqual(prefix.x("xdotool", "getwindowname", window), "renamed by the test",
                         "a cancelled load finished a page load")
        # A load that does finish restores it, which shows the check can see it.
        go_to_portal(s, "/after")
        s.sync()
        self.assertEqual(prefix.x("xdotool", "getwindowname", window), TITLE)


class TopLevelNavigationTable(OneStart):
    """The table alone, in a program start of its own: the shell lets a window open only a few
    links outside in a row."""

    ON_PORTAL = True

    def test_top_level_navigations(self):
        s = self.session
        start_mark = s.mark()
        for uri, proceeds, external in TOP_LEVEL:
            with self.subTest(uri=uri):
                since = s.mark()
                s.send("navigation-starting", view=1, uri=uri, user_initiated=True, hold=True)
                started = s.wait({"event": "NavigationStarting", "uri": uri}, since=since)
                self.assertEqual(not started["cancel"], proceeds)
                if not proceeds:
                    s.wait({"event": "NavigationCompleted", "id": started["id"]}, since=since)
                self.assertEqual(s.opened(since, at_least=1 if external else 0),
                                 [[uri]] if external else [])
        # A last link of our own: whatever an earlier row started has reported by then.
        s.send("navigation-starting", view=1, uri="mailto:last@example.com", user_initiated=True)
        self.assertEqual(s.opened(start_mark, at_least=len([r for r in TOP_LEVEL if r[2]]) + 1),
                         [[uri] for uri, _, external in TOP_LEVEL if external] + [["mailto:last@example.com"]])
        # What was let through stays held; the portal again for what follows.
        go_to_portal(s)


class NewWindows(OneStart):
    """window.open and target=_blank from the portal; one program start."""

    ON_PORTAL = True

    def request_window(self, uri, user=True, frame_source=PORTAL_URL, **extra):
        s = self.session
        since = s.mark()
        s.send("new-window-requested", view=1, uri=uri, user_initiated=user, frame_source=frame_source, **extra)
        return since, s.wait({"event": "NewWindowRequested", "uri": uri}, since=since)

    def test_1_a_sign_in_pop_up_opens_in_a_view_of_its_own(self):
        s = self.session
        uri = "https://oauth.yandex.ru/authorize?client_id=portal"
        since, outcome = self.request_window(uri, features={"width": 500, "height": 600})
        self.assertTrue(outcome["deferral"]["taken"])
        self.assertTrue(outcome["deferral"]["completed"])
        self.assertEqual(outcome["new_window"], 2)
        self.assertTrue(outcome["handled"])
        log = s.log[since:]
        put = next(i for i, r in enumerate(log)
                   if r.get("call") == "ICoreWebView2NewWindowRequestedEventArgs::put_NewWindow")
        self.assertEqual(log[put]["new_view"], 2)
        self.assertNotIn("refused", log[put])
        # Resource handling for the new view is set up after it was handed over.
        for method in ("ICoreWebView2::add_WebResourceRequested",
                       "ICoreWebView2_22::AddWebResourceRequestedFilterWithRequestSourceKinds"):
            places = [i for i, r in enumerate(log) if r.get("call") == method and r.get("view") == 2]
            self.assertTrue(places, method + " never called for the pop-up")
            self.assertGreater(min(places), put, method + " before put_NewWindow")
        # The engine loads the requested page into it.
        s.wait({"event": "NavigationCompleted", "view": 2}, since=since)
        self.__class__.popup_since = since

    def test_2_a_pop_up_cannot_call_the_shell(self):
        s = self.session
        since = s.mark()
        s.send("web-message", view=2, source="https://oauth.yandex.ru/authorize",
               json=request("native_set_badge", json.dumps({"count": 2}), origin="https://oauth.yandex.ru",
                            call_id=21))
        answer = message(s, since, view=2, answer_id=21)
        self.assertNotEqual(answer.get("status"), 200, answer)

    def test_3_a_pop_ups_title_is_its_pages(self):
        s = self.session
        s.send("document-title-changed", view=2, title="Вход — Яндекс ID")
        s.window("Вход — Яндекс ID")

    def test_4_a_pop_up_closed_by_its_page_goes(self):
        s = self.session
        since = s.mark()
        s.send("window-close-requested", view=2)
        closed = s.wait({"call": "ICoreWebView2Controller::Close", "view": 2}, since=since)
        self.assertEqual(closed["handlers_left"], 0, closed["left"])

        s.sync()
        self.assertFalse(s.has_window("Вход — Яндекс ID"), "the pop-up's window is still there")

    def test_5_requests_that_open_no_window(self):
        s = self.session
        # (what, URI, user-initiated, initiator, handed to the system handler)
        rows = [
            ("not user-initiated sign-in", "https://oauth.yandex.ru/authorize", False, PORTAL_URL, False),
            ("not user-initiated external", "https://other.example/", False, PORTAL_URL, False),
            ("an external site", "https://other.example/doc", True, PORTAL_URL, True),
            ("mail", "mailto:help@example.com", True, PORTAL_URL, True),
            ("about:blank", "about:blank", True, PORTAL_URL, False),
            ("the portal from another site's frame", PORTAL + "/x", True, "https://ads.example/", False),
        ]
        start_mark = s.mark()
        for what, uri, user, initiator, external in rows:
            with self.subTest(what):
                since, outcome = self.request_window(uri, user=user, frame_source=initiator)
                self.assertIsNone(outcome["new_window"])
                self.assertTrue(outcome["handled"], "the engine would open a window of its own")
                self.assertEqual(s.opened(since, at_least=1 if external else 0),
                                 [[uri]] if external else [])
        s.send("navigation-starting", view=1, uri="mailto:last@example.com", user_initiated=True)
        self.assertEqual(s.opened(start_mark, at_least=len([r for r in rows if r[4]]) + 1),
                         [[r[1]] for r in rows if r[4]] + [["mailto:last@example.com"]])
        self.assertEqual([r for r in s.log if r.get("event") == "ControllerCreated"][1:],
                         [{"event": "ControllerCreated", "view": 2}], "another pop-up was made")

    def test_6_the_portal_in_a_new_window_goes_to_the_main_window(self):
        s = self.session
        since, outcome = self.request_window(PORTAL + "/inbox?x=1")
        self.assertIsNone(outcome["new_window"])
        # Shown on the portal already: the page itself is told to go there.
        found = s.wait(lambda r: r.get("view") == 1 and r.get("call") in (
            "ICoreWebView2::ExecuteScript", "ICoreWebView2_21::ExecuteScriptWithResult")
            and "/inbox?x=1" in r.get("script", ""), since=since, what="the navigation script")
        self.assertIsNotNone(found)


class Downloads(OneStart):
    """What the program lets the engine save; one program start on the portal."""

    ON_PORTAL = True

    def download(self, uri, suggested):
        s = self.session
        since = s.mark()
        s.send("download-starting", view=1, uri=uri, result_path="C:\\standin\\" + suggested,
               mime="application/pdf", content="%PDF-1.4 test")
        return s.wait({"event": "DownloadStarting", "uri": uri}, since=since)

    def test_downloads(self):
        downloads = "C:\\users\\" + prefix.user.name + "\\Downloads\\"
        rows = [
            ("a portal file", PORTAL + "/files/report.pdf", "report.pdf", downloads + "report.pdf"),
            ("the same name again", PORTAL + "/files/report.pdf?2", "report.pdf", downloads + "report (1).pdf"),
            ("a third-party file", "https://other.example/report.pdf", "other.pdf", None),
            ("a blob the portal made", "blob:" + PORTAL + "/5e1d", "blob.pdf", downloads + "blob.pdf"),
            ("a blob another site made", "blob:https://other.example/5e1d", "foreign.pdf", None),
        ]
        for what, uri, suggested, saved in rows:
            with self.subTest(what):
                outcome = self.download(uri, suggested)
                if saved is None:
                    self.assertTrue(outcome["cancel"], outcome)
                    self.assertFalse(outcome["written"])
                else:
                    self.assertFalse(outcome["cancel"], outcome)
                    self.assertEqual(outcome["path"].lower(), saved.lower())
                    self.assertTrue(outcome["handled"], "the engine's own download bar would ask")
                    self.assertTrue(outcome["written"])


class ContextMenus(OneStart):
    """What the program leaves of the engine's menus on the portal; one program start."""

    ON_PORTAL = True

    def test_context_menus(self):
        link = ["openLinkInNewWindow", "saveLinkAs", "copyLinkLocation", "-",
                "copyLinkToHighlight", "-", "inspectElement"]
        image = ["openImageInNewWindow", "saveImageAs", "copyImage", "copyImageLocation", "-",
                 "createQrCode"]
        rows = [
            ("a portal link", link, {"link": PORTAL + "/files/report.pdf"},
             ["saveLinkAs", "copyLinkLocation"]),
            ("another site's link", link, {"link": "https://other.example/report.pdf"},
             ["copyLinkLocation"]),
            ("a portal image", image, {"source": PORTAL + "/logo.png"},
             ["saveImageAs", "copyImage", "copyImageLocation"]),
            ("another site's image", image, {"source": "https://other.example/logo.png"},
             ["copyImage", "copyImageLocation"]),
            ("a text field", ["spellCheck", "spellCheck", "-", "undo", "redo", "-", "cut", "copy",
                              "paste", "pasteAndMatchStyle", "selectAll", "-", "emoji",
                              "writingDirection"],
             {}, ["spellCheck", "spellCheck", "-", "undo", "redo", "-", "cut", "copy", "paste",
                  "pasteAndMatchStyle", "selectAll", "-", "emoji"]),
            ("the page", ["back", "forward", "reload", "-", "saveAs", "print", "-", "share",
                          "webCapture", "-", "inspectElement"], {}, ["back", "forward", "reload"]),
        ]
        for what, items, target, kept in rows:
            with self.subTest(what):
                self.assertEqual(context_menu(self.session, items, **target), kept)


class TheWindow(unittest.TestCase):
    """The main window's focus, minimising, moving and closing, driven on the X side; one start."""

    @classmethod
    def setUpClass(cls):
        cls.session = start()
        cls.window = cls.session.window(TITLE)

    @classmethod
    def tearDownClass(cls):
        cls.session.kill()

    def test_1_minimise_and_restore(self):
        s = self.session
        since = s.mark()
        prefix.x("xdotool", "windowminimize", self.window)
        s.wait({"call": "ICoreWebView2Controller::put_IsVisible", "visible": False}, since=since,
               what="the web view hidden with its window")
        since = s.mark()
        s.activate(self.window)
        s.wait({"call": "ICoreWebView2Controller::put_IsVisible", "visible": True}, since=since,
               what="the web view shown again")
        s.wait({"call": "ICoreWebView2Controller::MoveFocus"}, since=since,
               what="the focus into the page on activation")

    def test_2_moving_the_window_tells_the_engine(self):
        s = self.session
        since = s.mark()
        prefix.x("xdotool", "windowmove", self.window, "40", "50")
        s.wait({"call": "ICoreWebView2Controller::NotifyParentWindowPositionChanged"}, since=since)

    def test_3_closing_lets_go_of_everything(self):
        s = self.session
        since = s.mark()
        s.close_window(self.window)
        closed = s.wait({"call": "ICoreWebView2Controller::Close", "view": 1}, since=since)
        self.assertEqual(closed["handlers_left"], 0, closed["left"])
        self.assertEqual(s.end(), 0, s.context())
        released = [r for r in s.log if r.get("event") in ("EnvironmentReleased", "ProcessExit")]
        self.assertTrue(released, "the stand-in saw no end")
        self.assertEqual(released[0]["alive"], {}, "objects left alive")


class EngineFailures(unittest.TestCase):
    """The engine's processes failing; a program start each."""

    def test_a_renderer_failure_brings_the_page_back_then_the_page_stopped_page(self):
        s = start()
        try:
            go_to_portal(s, "/inbox")

            def fail_page():
                since = s.mark()
                s.send("process-failed", view=1, kind="render_process_exited", reason="crashed",
                       exit_code=3)
                s.wait({"event": "ProcessFailed", "view": 1}, since=since,
                       fail_on={"event": "ProcessFailed", "handlers": 0})
                return s.wait({"call": "ICoreWebView2::Navigate", "view": 1}, since=since), since

            # The page that was shown comes back in the same window...
            navigated, since = fail_page()
            self.assertEqual(navigated["uri"], PORTAL + "/inbox")
            s.wait({"event": "NavigationCompleted", "view": 1}, since=since)
            # ...and when it fails again soon, a page of the program's own says so.
            navigated, _ = fail_page()
            self.assertEqual(navigated["uri"], "quorvane://localhost/page-stopped.html")
            s.sync()
            self.assertIsNone(s.process.poll(), "the program ended")
        finally:
            s.kill()

    def test_the_browser_process_gone_ends_the_program(self):
        s = start()
        try:
            since = s.mark()
            s.send("process-failed", view=1, kind="browser_process_exited", reason="crashed", exit_code=9,
                   description="msedgewebview2.exe")
            s.wait({"event": "ProcessFailed", "view": 1}, since=since,
                   fail_on={"event": "ProcessFailed", "handlers": 0})
            self.assertEqual(s.end(), 1, s.context())
            line = s.wait_stderr(lambda l: l.startswith(FAILED_SETUP), "the failure text")
            self.assertIn("WebView2", line)
            self.assertFalse(s.has_window(TITLE), "a dead window was left")
        finally:
            s.kill()


class Scripts(unittest.TestCase):
    """Scripts the shell runs in the page answer their caller whatever the engine does."""

    def test_a_script_failing_at_once_is_answered(self):
        s = start()
        try:
            go_to_portal(s)
            s.send("script-result", view=1, sync_hresult="0x80004005")
            s.wait({"event": "ScriptPlanSet"})
            s.send("new-window-requested", view=1, uri=PORTAL + "/next", user_initiated=True,
                   frame_source=PORTAL_URL)
            s.wait_stderr(lambda l: l.startswith("quorvane-native: navigate eval failed: "),
                          "the failed navigation script reported")
        finally:
            s.kill()

    def test_a_script_pending_when_the_view_closes_is_answered(self):
        s = start()
        try:
            go_to_portal(s)
            s.send("script-result", view=1, hold=True)
            s.wait({"event": "ScriptPlanSet"})
            since = s.mark()
            s.send("new-window-requested", view=1, uri=PORTAL + "/next", user_initiated=True,
                   frame_source=PORTAL_URL)
            s.wait({"event": "ScriptHeld"}, since=since)
            window = s.window(TITLE)
            s.close_window(window)
            s.wait_stderr(lambda l: l.startswith("quorvane-native: navigate eval failed: "),
                          "the pending navigation script answered")
        finally:
            s.kill()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for name in ("wine", "wineserver", "display-file", "work", "program", "standin", "recorder",
                 "identifier"):
        parser.add_argument("--" + name, required=True)
    args, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
