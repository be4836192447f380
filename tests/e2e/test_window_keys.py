"""The window's keys and buttons, pressed as a person would: reload, zoom, back and forward,
each left to the page first."""

import os
import stat

from harness.testcase import ShellTestCase
from harness.waiting import wait_until


class WindowKeysTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.env.portal.route("/", file="home.html")
        for path in ("/a", "/b", "/c"):
            self.env.portal.route(path, file="home.html")
        self.app, self.page = self.start_on_portal()
        self.window = self.app.wait_window()
        self.focus_page()

    def focus_page(self):
        # A click on the page's blank part gives the web view the keyboard, as a user's would.
        self.env.x.click(self.window, 640, 700)

    def press(self, *keys):
        self.env.x.type_keys(*keys)

    def loads_of(self, path):
        return [r for r in self.env.page_requests() if r.path == path and r.is_navigation]

    def press_and_wait_page(self, *keys):
        mark = self.env.page_mark()
        self.press(*keys)
        page = self.env.wait_page(after=mark)
        self.focus_page()
        return page

    def keep(self, page, keys):
        """Makes the page cancel keydown for `keys` ([key, altKey, ctrlKey, shiftKey] each)."""
        page.run("""
            const keys = %s;
            addEventListener("keydown", (e) => {
              if (keys.some(([k, alt, ctrl, shift]) =>
                  e.key === k && e.altKey === alt && e.ctrlKey === ctrl && e.shiftKey === shift)) {
                e.preventDefault();
              }
            });
            return true;""" % keys)

    def test_reload_keys_load_the_page_again_with_or_without_the_cache(self):
        cases = (
            ("F5", None),
            ("ctrl+r", None),
            ("shift+F5", "no-cache"),
            ("ctrl+shift+r", "no-cache"),
        )
        for keys, cache_control in cases:
            with self.subTest(keys):
                before = len(self.loads_of("/"))
                page = self.press_and_wait_page(keys)
                self.assertEqual(page.href, f"https://{self.env.world.portal_host}/")
                loads = self.loads_of("/")
                self.assertEqual(len(loads), before + 1)
                self.assertEqual(loads[-1].headers.get("cache-control"), cache_control)

    def test_a_page_that_takes_a_reload_key_keeps_it(self):
        self.keep(self.page, '[["F5", false, false, false], ["r", false, true, false]]')
        before = len(self.loads_of("/"))
        self.press("F5", "ctrl+r")
        # A barrier: Shift+F5 is heard of after the keys before it.
        self.press_and_wait_page("shift+F5")
        self.assertEqual(len(self.loads_of("/")), before + 1)

    def zoom(self, page):
        """The page's zoom as the page sees it: CSS pixels across a window of 1280."""
        return page.run("return 1280 / window.innerWidth")

    def wait_zoom(self, page, level):
        wait_until(lambda: abs(self.zoom(page) - level) < 0.01, 20, f"the page at {level:.0%}")

    def test_zoom_keys_and_ctrl_wheel_step_through_the_usual_levels(self):
        steps = (
            (("ctrl+plus",), 1.1),
            (("ctrl+equal",), 1.25),
            (("ctrl+minus",), 1.1),
            (("ctrl+0",), 1.0),
            (("ctrl+minus",), 0.9),
            (("ctrl+KP_Add",), 1.0),
        )
        for keys, level in steps:
            with self.subTest(keys):
                self.press(*keys)
                self.wait_zoom(self.page, level)
        for button, level in ((4, 1.1), (5, 1.0), (5, 0.9)):
            with self.subTest(wheel=button):
                self.env.x.click(self.window, 640, 400, button=button, modifiers=("ctrl",))
                self.wait_zoom(self.page, level)

    def test_a_page_that_takes_ctrl_plus_or_the_wheel_keeps_it(self):
        self.keep(self.page, '[["+", false, true, true]]')
        self.page.run("""
            addEventListener("wheel", (e) => { if (e.ctrlKey && e.deltaY < 0) e.preventDefault(); },
                             { passive: false });
            return true;""")
        self.press("ctrl+plus")
        self.env.x.click(self.window, 640, 400, button=4, modifiers=("ctrl",))
        # Zooming out is left to the window: 90 %, not 100 % as it would be had the page lost
        # either of the two before.
        self.press("ctrl+minus")
        self.wait_zoom(self.page, 0.9)

    def test_the_zoom_is_kept_for_the_next_start(self):
        record = os.path.join(self.env.profile_dir, "zoom-main")
        self.press("ctrl+plus")
        self.press("ctrl+plus")
        self.wait_zoom(self.page, 1.25)
        wait_until(lambda: os.path.exists(record), 20, "the zoom written to the profile folder")
        self.assertEqual(stat.S_IMODE(os.stat(record).st_mode), 0o600)

        # Damaged, missing or kept: what the next start shows, and whether it touches the file.
        cases = (
            ("kept", None, 1.25),
            ("damaged", b"\x00\xffbig\n", 1.0),
            ("missing", "delete", 1.0),
        )
        app = self.app
        for name, content, level in cases:
            with self.subTest(name):
                app.close_window()
                self.assertEqual(app.wait_exit(30), 0, app.stderr())
                if content == "delete":
                    os.unlink(record)
                elif content is not None:
                    with open(record, "wb") as f:
                        f.write(content)
                before = os.stat(record).st_mtime_ns if os.path.exists(record) else None
                app, page = self.start_on_portal()
                self.assertAlmostEqual(self.zoom(page), level, places=2)
                # Starting is no change: the file is as it was, and no temporary one is left.
                after = os.stat(record).st_mtime_ns if os.path.exists(record) else None
                self.assertEqual(after, before)
                self.assertEqual([f for f in os.listdir(self.env.profile_dir)
                                  if f.startswith("zoom-main.")], [])

    def go(self, page, path):
        """Follows a link of the page to `path`, clicked as a user would."""
        x, y = page.run("""
            const link = document.createElement("a");
            link.href = %r;
            link.textContent = "дальше";
            link.style = "position: fixed; left: 100px; top: 100px; font-size: 40px";
            document.body.append(link);
            const box = link.getBoundingClientRect();
            return [box.x + box.width / 2, box.y + box.height / 2];""" % path)
        mark = self.env.page_mark()
        self.env.x.click(self.window, int(x), int(y))
        return self.env.wait_page(after=mark)

    def test_history_keys_and_thumb_buttons_go_back_and_forward(self):
        host = self.env.world.portal_host
        self.go(self.go(self.page, "/a"), "/b")
        steps = (
            (lambda: self.press("alt+Left"), "/a"),
            (lambda: self.press("alt+Right"), "/b"),
            (lambda: self.env.x.click(self.window, 640, 400, button=8), "/a"),
            (lambda: self.env.x.click(self.window, 640, 400, button=9), "/b"),
            (lambda: self.press("alt+KP_Left"), "/a"),
        )
        for act, path in steps:
            with self.subTest(path=path):
                mark = self.env.page_mark()
                act()
                page = self.env.wait_page(after=mark)
                self.assertEqual(page.href, f"https://{host}{path}")
                self.focus_page()

    def test_a_page_that_takes_alt_left_keeps_it(self):
        host = self.env.world.portal_host
        page = self.go(self.go(self.go(self.page, "/a"), "/b"), "/c")
        self.focus_page()
        self.keep(page, '[["ArrowLeft", true, false, false]]')
        self.press("alt+Left")
        # A barrier: a reload after it shows which page the window was on then.
        page = self.press_and_wait_page("F5")
        self.assertEqual(page.href, f"https://{host}/c")
