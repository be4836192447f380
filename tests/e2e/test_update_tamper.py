"""Update material that must not be installed, and servers that must not be believed: each case one
log line (or none), nothing written to the temporary folder and the shell still running."""

import os
import time
import unittest

import expected
from harness import pki
from harness.servers import tls_context
from updates import (FAKE_DEB, INSTALLER_PATH, SECRET_KEY, UpdateTestCase, b64, key_id,
                     make_key, manifest, signature, signature_file)

CHECK = expected.UPDATER_LOG_PREFIX + "check failed: "
INSTALL = expected.UPDATER_LOG_PREFIX + "install failed: "


class TamperTest(UpdateTestCase):
    def cases(self):
        """(name, what the server does, whether the user is asked, the log line or its start, exact)."""
        url = self.installer_url
        good = signature(FAKE_DEB)
        other_secret, other_public = make_key(os.path.join(self.env.root, "other-key"))
        trusted_public = os.path.splitext(SECRET_KEY)[0] + ".pub"
        four_lines = signature_file(FAKE_DEB).splitlines(keepends=True)
        not_deb = b"\x7fELF\x02\x01\x01" + bytes(64)
        host = self.env.world.portal_host
        return (
            ("another key", dict(manifest=manifest(url, signature(FAKE_DEB, key=other_secret))), True,
             INSTALL + "the update's signature could not be verified: the signature was made with key "
             f"{key_id(other_public)}, not with the configured key {key_id(trusted_public)}", True),
            ("signed for another version", dict(manifest=manifest(url, signature(FAKE_DEB, "version:0.2.1"))),
             True, INSTALL + "The update was signed for version 0.2.1 but the update endpoint announced "
             "version 0.2.0. The endpoint response may have been tampered with to force installing a "
             "different release.", True),
            ("swapped installer", dict(manifest=manifest(url, good), installer=FAKE_DEB + b"\0"), True,
             INSTALL + "the update's signature could not be verified: the signature does not match the data",
             True),
            ("signature not base64", dict(manifest=manifest(url, "not base64!")), True,
             INSTALL + "the update's signature is invalid: the signature is not valid base64", True),
            ("signature cut after two lines", dict(manifest=manifest(url, b64("".join(four_lines[:2])))), True,
             INSTALL + "the update's signature is invalid: the signature must have four lines: untrusted "
             "comment, signature, trusted comment and global signature", True),
            ("manifest not found", dict(manifest="nope", status=404), False,
             CHECK + "Could not fetch a valid release JSON from the remote", True),
            ("no content", dict(manifest="", status=204), False, None, True),
            ("manifest over 1 MiB", dict(manifest=manifest(url, good, notes="x" * (1 << 20))), False,
             CHECK + "the response body is larger than 1048576 bytes", True),
            ("manifest not JSON", dict(manifest="{\"version\": "), False,
             CHECK + "the release manifest is not valid JSON", True),
            ("bad pub_date", dict(manifest=manifest(url, good, pub_date="1 December 2026")), False,
             CHECK + "invalid value for `pub_date`: expected an RFC 3339 date-time", True),
            ("no entry for this platform", dict(manifest=manifest(url, good, platform="windows-x86_64")), False,
             CHECK + "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response "
             "`platforms` object", True),
            ("download not found", dict(manifest=manifest(f"https://{host}/downloads/missing.deb", good)), True,
             INSTALL + "`Download request failed with status: 404 Not Found`", True),
            ("plain-http download", dict(manifest=manifest(f"http://{host}{INSTALLER_PATH}", good)), True,
             INSTALL + "Unsupported protocol", False),
            ("not an installer", dict(manifest=manifest(url, signature(not_deb)), installer=not_deb), True,
             INSTALL + "invalid updater binary format", True),
            ("untrusted certificate", dict(manifest=manifest(url, good), untrusted=True), False,
             CHECK + "SSL peer certificate or SSH remote key was not OK", False),
        )

    def test_refused_updates_leave_one_line_and_nothing_behind(self):
        for name, server, asked, line, exact in self.cases():
            with self.subTest(name):
                self.serve(server["manifest"], server.get("installer", FAKE_DEB), server.get("status", 200))
                if server.get("untrusted"):
                    self.untrusted_portal()
                app = self.start()
                if not server.get("untrusted"):
                    self.wait_manifest_request()
                if asked:
                    self.wait_dialog(app)
                    app.press(expected.UPDATE_CONFIRM)
                if line is None:
                    # The answer has been given; a while later there is still nothing to see.
                    time.sleep(3)
                    self.assertEqual(self.updater_lines(app), [])
                    self.assertIsNone(self.dialog(app))
                else:
                    logged = self.wait_updater_line(app)
                    if exact:
                        self.assertEqual(logged, line)
                    else:
                        self.assertTrue(logged.startswith(line), logged)
                    self.assertEqual(len(self.updater_lines(app)), 1)
                self.assertTrue(app.running())
                self.assertTrue(app.windows())
                self.assertEqual(self.temporary_files(), [])
                self.assertEqual(self.env.opened_files(), [])
                self.assertEqual(self.requests("portal-http"), [])
                app.kill()
                if server.get("untrusted"):
                    self.trusted_portal()

    def untrusted_portal(self):
        cert, key = pki.untrusted_certificate(os.path.join(self.env.root, "untrusted"),
                                              [self.env.world.portal_host])
        self.env.portal.stop()
        self.env.portal.set_tls(tls_context(cert, key))
        self.env.portal.start()

    def trusted_portal(self):
        self.env.portal.stop()
        self.env.portal.set_tls(tls_context(self.env.world.pki.cert, self.env.world.pki.key))
        self.env.portal.start()


if __name__ == "__main__":
    unittest.main()
