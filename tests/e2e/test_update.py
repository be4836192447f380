"""The update check of each start: the request, the Russian dialog, the install, and a stalled
server that holds nothing up."""

import json
import os
import shutil
import stat
import subprocess
import unittest

import expected
from harness.waiting import wait_until
from updates import FAKE_DEB, INSTALLER_PATH, PUB_DATE, UpdateTestCase, manifest, signature

WRITE_INSTALLER_KIND = os.environ.get("QV_E2E_WRITE_INSTALLER_KIND", "")


class UpdateDialogTest(UpdateTestCase):
    def test_one_check_three_seconds_after_start_then_the_dialog_names_both_versions(self):
        # A leading "v" is not part of the version the user is shown.
        self.serve(manifest(self.installer_url, signature(FAKE_DEB), version="v0.2.0"))
        app = self.start()
        request = self.wait_manifest_request()
        self.assertGreaterEqual(request.at - app.started_at, 3.0)
        self.assertEqual(request.method, "GET")
        self.assertEqual(request.headers.get("accept"), "application/json")
        title, texts, buttons = self.wait_dialog(app)
        self.assertEqual(title, expected.UPDATE_DIALOG_TITLE)
        self.assertEqual(texts, (expected.update_dialog_text("0.2.0"),))
        self.assertEqual(buttons, (expected.UPDATE_CONFIRM, expected.UPDATE_DECLINE))
        self.assertEqual(len(self.manifest_requests()), 1)

    def test_each_start_asks_for_the_manifest_once_in_its_whole_life(self):
        offered = manifest(self.installer_url, signature(FAKE_DEB))
        answers = (
            ("an update, declined", 200, offered),
            ("no update", 204, ""),
            ("a failing check", 404, "not found"),
        )
        for name, status, body in answers:
            with self.subTest(name):
                self.serve(body, manifest_status=status)
                # A second start finds the profile the first one left.
                for _ in range(2):
                    app = self.start()
                    self.wait_manifest_request()
                    if status == 200:
                        self.wait_dialog(app)
                        app.press(expected.UPDATE_DECLINE)
                        wait_until(lambda: self.dialog(app) is None, 20, "the dialog to close")
                    app.close_window()
                    self.assertEqual(app.wait_exit(15), 0, app.stderr())
                    self.assertEqual(len(self.manifest_requests()), 1, self.manifest_requests())

    def test_later_escape_and_the_close_button_decline_without_a_word(self):
        self.serve(manifest(self.installer_url, signature(FAKE_DEB)))
        ways = (
            ("button", lambda app: app.press(expected.UPDATE_DECLINE)),
            ("Escape", lambda app: self.press_escape(app)),
            ("close button", lambda app: self.env.x.close(self.dialog_window(app))),
        )
        for name, decline in ways:
            with self.subTest(name):
                app = self.start()
                self.wait_dialog(app)
                decline(app)
                wait_until(lambda: self.dialog(app) is None, 20, "the dialog to close")
                # The shell carries on: its page still answers.
                self.assertTrue(app.running())
                self.assertTrue(app.windows())
                self.assertEqual(self.updater_lines(app), [])
                self.assertEqual(self.requests(path=INSTALLER_PATH), [])
                self.assertEqual(self.temporary_files(), [])
                app.kill()

    def press_escape(self, app):
        self.env.x.focus(self.dialog_window(app))
        self.env.x.type_keys("Escape")


class UpdateInstallTest(UpdateTestCase):
    def test_the_verified_package_goes_to_the_package_installer_and_the_shell_ends(self):
        self.serve(manifest(self.installer_url, signature(FAKE_DEB)))
        app = self.start()
        self.wait_dialog(app)
        app.press(expected.UPDATE_CONFIRM)
        self.assertEqual(app.wait_exit(60), 0, app.stderr())
        self.assertEqual(self.updater_lines(app), [])

        downloads = self.requests(path=INSTALLER_PATH)
        self.assertEqual(len(downloads), 1)
        self.assertEqual(downloads[0].headers.get("accept"), "application/octet-stream")

        opened = wait_until(lambda: self.env.opened_files(), 20, "the package installer to be started")
        self.assertEqual(len(opened), 1)
        path = opened[0]
        self.assertEqual(os.path.basename(path), "Кворвейн-0.2.0-installer.deb")
        folder = os.path.dirname(path)
        self.assertEqual(os.path.dirname(folder), self.tmp)
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), FAKE_DEB)
        self.assertEqual(self.temporary_files(), [path])


    def test_a_copy_marked_as_a_debian_package_takes_the_download_for_its_kind(self):
        if not WRITE_INSTALLER_KIND:
            self.skipTest("no installer-kind tool (QV_E2E_WRITE_INSTALLER_KIND)")
        marked = os.path.join(self.env.root, "quorvane-portal-deb")
        shutil.copy(self.env.world.binary, marked)
        subprocess.run([WRITE_INSTALLER_KIND, marked, "deb"], check=True, timeout=30,
                       stdout=subprocess.DEVNULL)
        host = self.env.world.portal_host
        body = json.dumps({"version": "0.2.0", "pub_date": PUB_DATE, "platforms": {
            "linux-x86_64": {"url": f"https://{host}/downloads/not-for-this-kind.deb",
                             "signature": signature(FAKE_DEB)},
            "linux-x86_64-deb": {"url": self.installer_url, "signature": signature(FAKE_DEB)},
        }})
        self.serve(body)
        app = self.start(binary=marked)
        self.wait_dialog(app)
        app.press(expected.UPDATE_CONFIRM)
        self.assertEqual(app.wait_exit(60), 0, app.stderr())
        self.assertEqual(len(self.requests(path=INSTALLER_PATH)), 1)
        self.assertEqual(self.requests(path="/downloads/not-for-this-kind.deb"), [])
        wait_until(lambda: self.env.opened_files(), 20, "the package installer to be started")


class EarlyCloseTest(UpdateTestCase):
    def test_closing_the_window_before_the_check_ends_the_program_and_the_check(self):
        self.serve(manifest(self.installer_url, signature(FAKE_DEB)))
        app = self.start()
        app.close_window()
        self.assertEqual(app.wait_exit(15), 0, app.stderr())
        wait_until(lambda: not app.processes_left(), 15, "every process of the shell to end")
        self.assertEqual(self.manifest_requests(), [])
        self.assertEqual(self.updater_lines(app), [])


class StalledServerTest(UpdateTestCase):
    def test_closing_the_window_ends_the_program_while_the_update_server_stalls(self):
        stalls = (
            # A name server that never answers, its resolver set to wait for minutes.
            ("the host-name look-up", "look-up"),
            ("the check", "check"),
            ("the download", "download"),
        )
        for name, stall in stalls:
            with self.subTest(name):
                # The loader's portal keeps its name, so that every query for the portal host
                # is the update check's.
                names = (self.env.silence_name_server(keep=("localhost", "other.test"))
                         if stall == "look-up" else None)
                try:
                    self.close_while_stalled(stall, names)
                finally:
                    if names:
                        names.stop()

    def close_while_stalled(self, stall, names):
        portal = {"QUORVANE_PORTAL_URL": "https://other.test/"} if names else None
        if stall == "check":
            self.env.portal.route(expected.UPDATE_MANIFEST_PATH, hang=True)
        else:
            self.serve(manifest(self.installer_url, signature(FAKE_DEB)))
            self.env.portal.route(INSTALLER_PATH, hang=True)
        app = self.start(extra_env=portal)
        try:
            if stall == "look-up":
                host = self.env.world.portal_host
                wait_until(lambda: host in names.queries(), 30, "the update check to ask the name server")
            elif stall == "check":
                self.wait_manifest_request()
            else:
                self.wait_dialog(app)
                app.press(expected.UPDATE_CONFIRM)
                wait_until(lambda: self.requests(path=INSTALLER_PATH), 30, "the download to start")
            app.close_window()
            self.assertEqual(app.wait_exit(15), 0, app.stderr())
            wait_until(lambda: not app.processes_left(), 15, "every process of the shell to end")
            self.assertEqual(self.temporary_files(), [])
            # The request cut short by the end is no failure to report.
            self.assertEqual(self.updater_lines(app), [])
        finally:
            app.kill()


if __name__ == "__main__":
    unittest.main()
