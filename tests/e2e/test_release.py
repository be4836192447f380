"""A release made by scripts/release.sh, served as it is uploaded, met by the shell of the previous
version installed from the Debian package: offered, confirmed, verified and handed to the package
installer; and the same release tampered with, refused. Run by tests/release/release_test.py,
which makes the release (QV_E2E_RELEASE_DIR, its version QV_E2E_RELEASE_VERSION) with the key
the test program trusts; without one these tests are skipped."""

import json
import os
import shutil
import subprocess
import unittest

import expected
from harness.waiting import wait_until
from updates import UpdateTestCase

RELEASE_DIR = os.environ.get("QV_E2E_RELEASE_DIR", "")
VERSION = os.environ.get("QV_E2E_RELEASE_VERSION", "")
WRITE_INSTALLER_KIND = os.environ.get("QV_E2E_WRITE_INSTALLER_KIND", "")
# Where the release folder is served: its base URL's path.
BASE_PATH = "/downloads/apps"
INSTALL = expected.UPDATER_LOG_PREFIX + "install failed: "


class ReleaseTestCase(UpdateTestCase):
    def setUp(self):
        if not RELEASE_DIR or not VERSION or not WRITE_INSTALLER_KIND:
            self.skipTest("no release to serve (QV_E2E_RELEASE_DIR, QV_E2E_RELEASE_VERSION, "
                          "QV_E2E_WRITE_INSTALLER_KIND)")
        super().setUp()
        self.deb_name = f"quorvane-portal_{VERSION}_amd64.deb"
        with open(os.path.join(RELEASE_DIR, self.deb_name), "rb") as f:
            self.deb = f.read()
        # The copy the Debian package installed: its installer kind says so.
        self.previous = os.path.join(self.env.root, "quorvane-portal-deb")
        shutil.copy(self.env.world.binary, self.previous)
        subprocess.run([WRITE_INSTALLER_KIND, self.previous, "deb"], check=True, timeout=30,
                       stdout=subprocess.DEVNULL)

    def serve_release(self, replace=None):
        """Every file of the release folder under the base path; `replace` maps a file's path in
        the folder to other bytes."""
        replace = replace or {}
        for folder, _, files in os.walk(RELEASE_DIR):
            for name in files:
                path = os.path.relpath(os.path.join(folder, name), RELEASE_DIR)
                if path in replace:
                    body = replace[path]
                else:
                    with open(os.path.join(folder, name), "rb") as f:
                        body = f.read()
                kind = "application/json" if path.endswith(".json") else "application/octet-stream"
                self.env.portal.route(f"{BASE_PATH}/{path}", body=body, content_type=kind)

    def manifest(self):
        with open(os.path.join(RELEASE_DIR, "updates", "linux-x86_64.json"), encoding="utf-8") as f:
            return json.load(f)


class ReleaseInstallTest(ReleaseTestCase):
    def test_the_previous_version_installs_the_released_package(self):
        self.serve_release()
        app = self.start(binary=self.previous)
        self.assertEqual(self.wait_manifest_request().path, expected.UPDATE_MANIFEST_PATH)
        _, texts, _ = self.wait_dialog(app)
        self.assertEqual(texts, (expected.update_dialog_text(VERSION),))
        app.press(expected.UPDATE_CONFIRM)
        self.assertEqual(app.wait_exit(60), 0, app.stderr())
        self.assertEqual(self.updater_lines(app), [])
        self.assertEqual([r.path for r in self.requests(path=f"{BASE_PATH}/{self.deb_name}")],
                         [f"{BASE_PATH}/{self.deb_name}"])
        opened = wait_until(lambda: self.env.opened_files(), 20, "the package installer to be started")
        self.assertEqual(len(opened), 1)
        self.assertEqual(os.path.basename(opened[0]), f"Кворвейн-{VERSION}-installer.deb")
        with open(opened[0], "rb") as f:
            self.assertEqual(f.read(), self.deb)


class ReleaseTamperTest(ReleaseTestCase):
    def test_a_tampered_release_is_refused_and_the_shell_runs_on(self):
        announced = self.manifest()
        bumped = dict(announced, version=_next_patch(VERSION))
        flipped = bytearray(self.deb)
        flipped[len(flipped) // 2] ^= 0x01
        cases = (
            ("a byte of the package changed", {self.deb_name: bytes(flipped)},
             INSTALL + "the update's signature could not be verified: the signature does not match "
             "the data"),
            ("the manifest announces a later version", {
                "updates/linux-x86_64.json": json.dumps(bumped).encode()},
             INSTALL + f"The update was signed for version {VERSION} but the update endpoint "
             f"announced version {bumped['version']}. The endpoint response may have been tampered "
             "with to force installing a different release."),
        )
        for name, replace, line in cases:
            with self.subTest(name):
                self.serve_release(replace)
                app = self.start(binary=self.previous)
                self.wait_dialog(app)
                app.press(expected.UPDATE_CONFIRM)
                self.assertEqual(self.wait_updater_line(app), line)
                self.assertTrue(app.running())
                self.assertEqual(self.env.opened_files(), [])
                self.assertEqual(self.temporary_files(), [])
                app.kill()


def _next_patch(version):
    major, minor, patch = version.split("-")[0].split(".")
    return f"{major}.{minor}.{int(patch) + 1}"


if __name__ == "__main__":
    unittest.main()
