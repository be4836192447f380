"""The main window: what it looks like to the window system, how it starts and how it ends."""

import os
import unittest

import expected
from harness.testcase import ShellTestCase
from harness.waiting import wait_until


class WindowLooksTest(ShellTestCase):
    def test_title_size_and_minimum_size(self):
        # Sizes are logical pixels: a monitor scaled by 2 gets twice as many physical pixels.
        for scale in (1, 2):
            with self.subTest(scale=scale):
                app = self.env.start_shell(extra_env={"GDK_SCALE": str(scale)})
                window = app.wait_window()
                self.assertEqual(self.env.x.title(window), expected.WINDOW_TITLE)
                self.assertEqual(self.env.x.size(window), tuple(scale * v for v in expected.INITIAL_SIZE))
                hints = self.env.x.normal_hints(window)
                self.assertEqual(hints.get("program specified minimum size"),
                                 tuple(scale * v for v in expected.MINIMUM_SIZE), hints)
                app.kill()

    def test_title_stays_the_shells_after_a_portal_page_with_its_own_title_loads(self):
        app, page = self.start_on_portal()
        self.assertNotEqual(page.info["title"], expected.WINDOW_TITLE)
        self.assertEqual(self.env.x.title(app.wait_window()), expected.WINDOW_TITLE)


class StartTest(ShellTestCase):
    def test_loader_page_comes_first_then_the_portal(self):
        cases = (
            ("default portal", None, "/"),
            ("portal from the environment", f"https://{self.env.world.portal_host}/app/", "/app"),
        )
        for label, portal_url, path in cases:
            with self.subTest(label):
                self.env.portal.route(path, file="home.html")
                self.env.portal.hold()
                mark = self.env.page_mark()
                app = self.env.start_shell(portal_url=portal_url)
                app.wait_window()
                doc = app.wait_document(expected.is_loader, what="the loader page")
                self.assertIn(expected.CONNECTING, doc.lines)
                self.env.portal.release()
                page = self.env.wait_page(after=mark)
                self.assertEqual(page.href, f"https://{self.env.world.portal_host}{path}")
                app.kill()

    def test_started_with_its_standard_streams_closed_it_gives_them_the_null_device(self):
        # As some launchers start programs: the shell replaces itself with the program.
        closed = ("sh", "-c", 'exec "$0" 0<&- 1>&- 2>&-')
        app, _ = self.start_on_portal(wrapper=closed)
        streams = {fd: os.readlink(f"/proc/{app.pid}/fd/{fd}") for fd in (0, 1, 2)}
        self.assertEqual(streams, {0: "/dev/null", 1: "/dev/null", 2: "/dev/null"})

    def test_first_start_creates_the_profile_folder(self):
        self.assertFalse(os.path.exists(self.env.profile_dir))
        self.start_on_portal()
        self.assertTrue(os.path.isdir(self.env.profile_dir))

    def test_unusable_data_folder_ends_start_up_without_a_window(self):
        not_a_folder = os.path.join(self.env.root, "data-is-a-file")
        with open(not_a_folder, "w", encoding="ascii") as f:
            f.write("not a folder\n")
        full = self.env.full_folder("full-data")
        profile = os.path.join(full, self.env.world.identifier, "webview-profile")
        cases = (
            ("data folder is a file", not_a_folder, os.strerror(20)),  # ENOTDIR
            ("data folder is read-only", self.env.read_only_folder("read-only-data"), os.strerror(30)),  # EROFS
            ("data folder's disk is full", full, f"there is no room left in the folder {profile}"),
        )
        for label, data_home, cause in cases:
            with self.subTest(label):
                app = self.env.start_shell(data_home=data_home)
                windows_seen = []

                def ended():
                    windows_seen.extend(app.windows())
                    return not app.running()
                wait_until(ended, 30, "the shell to give up")
                self.assertNotEqual(app.proc.returncode, 0)
                self.assertEqual(windows_seen, [])
                self.assertIn(cause, app.stderr())


class EndTest(ShellTestCase):
    def test_closing_the_window_ends_the_program_and_everything_it_started(self):
        app, _ = self.start_on_portal()
        self.assertTrue(app.helper_processes())
        app.close_window()
        self.assertEqual(app.wait_exit(30), 0, app.stderr())
        wait_until(lambda: not app.helper_processes(), 15,
                   "the browser engine's helper processes to end")


if __name__ == "__main__":
    unittest.main()
