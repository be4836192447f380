"""Update server material for the tests: installers signed by the real minisign with the key the
test program trusts (made at configure time in the build tree), and release manifests."""

import base64
import json
import os
import subprocess
import tempfile

import expected
from harness.testcase import ShellTestCase
from harness.waiting import wait_until

SECRET_KEY = os.environ.get("QV_E2E_UPDATER_SECRET_KEY", "")
INSTALLER_PATH = "/downloads/apps/quorvane-portal-0.2.0.deb"
# A Debian package as far as its first bytes go.
FAKE_DEB = b"!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n" + bytes(range(256)) * 64
PUB_DATE = "2026-12-01T10:00:00Z"


def make_key(folder):
    """A fresh key pair, not the one the program trusts: (secret key path, public key path)."""
    os.makedirs(folder, exist_ok=True)
    secret, public = os.path.join(folder, "other.key"), os.path.join(folder, "other.pub")
    subprocess.run(["minisign", "-G", "-f", "-W", "-p", public, "-s", secret], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=30)
    return secret, public


def signature_file(data, comment="version:0.2.0", key=None):
    """The minisign signature file (text) of `data`, made by the minisign program."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "installer")
        with open(path, "wb") as f:
            f.write(data)
        subprocess.run(["minisign", "-S", "-s", key or SECRET_KEY, "-m", path, "-x", path + ".minisig",
                        "-t", comment], check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, timeout=30)
        with open(path + ".minisig", encoding="utf-8") as f:
            return f.read()


def b64(text):
    return base64.b64encode(text.encode() if isinstance(text, str) else text).decode()


def signature(data, comment="version:0.2.0", key=None):
    """What a manifest carries: the base64 of the signature file."""
    return b64(signature_file(data, comment, key))


def manifest(url, sig, version="0.2.0", platform="linux-x86_64", **extra):
    body = {"version": version, "notes": "Исправления", "pub_date": PUB_DATE,
            "platforms": {platform: {"url": url, "signature": sig}}}
    body.update(extra)
    return json.dumps(body)


def key_id(public_key_file):
    """The key id named in the public key file's comment line, as 16 hex digits (minisign leaves
    out leading zeros)."""
    with open(public_key_file, encoding="utf-8") as f:
        return f.readline().split()[-1].zfill(16)


class UpdateTestCase(ShellTestCase):
    """Starts the program built with the tests' updater key, its temporary folder its own."""

    def setUp(self):
        super().setUp()
        if not SECRET_KEY:
            self.skipTest("no updater test key (QV_E2E_UPDATER_SECRET_KEY)")
        self.tmp = os.path.join(self.env.root, "tmp")
        os.makedirs(self.tmp)
        self.installer_url = f"https://{self.env.world.portal_host}{INSTALLER_PATH}"

    def serve(self, manifest_body, installer=FAKE_DEB, manifest_status=200):
        self.env.portal.route(expected.UPDATE_MANIFEST_PATH, body=manifest_body, status=manifest_status,
                              content_type="application/json")
        self.env.portal.route(INSTALLER_PATH, body=installer, content_type="application/octet-stream")

    def start(self, binary=None, extra_env=None):
        # Requests of earlier starts in the same test do not count.
        seen = self.env.requests(include_harness=True)
        self.mark = seen[-1].seq if seen else 0
        app = self.env.start_shell(extra_env={"TMPDIR": self.tmp, **(extra_env or {})}, binary=binary)
        self.addCleanup(app.kill)
        app.wait_window()
        return app

    def requests(self, server="portal", path=None):
        """The requests since the last start, to one path or all."""
        return [r for r in self.env.requests(server) if r.seq > getattr(self, "mark", 0)
                and path in (None, r.path)]

    def manifest_requests(self):
        return self.requests(path=expected.UPDATE_MANIFEST_PATH)

    def wait_manifest_request(self, timeout=30):
        return wait_until(lambda: (self.manifest_requests() or [None])[0], timeout, "the update check")

    # --- the dialog ---

    def dialog(self, app):
        """The message dialog: its window title and, as the accessibility tree shows them, its
        texts and buttons; None while there is none."""
        nodes = self.env.a11y.nodes(app.pid) or []
        for i, node in enumerate(nodes):
            if node["role"] == "alert":
                titles = [self.env.x.title(w) for w in app.windows()]
                title = next((t for t in titles if t != expected.WINDOW_TITLE), None)
                texts, buttons = [], []
                for inner in nodes[i + 1:]:
                    if inner["depth"] <= node["depth"]:
                        break
                    if inner["role"] in ("push button", "button"):
                        buttons.append(inner["name"])
                    elif inner["role"] == "label" and inner["text"]:
                        texts.append(inner["text"])
                return title, tuple(texts), tuple(buttons)
        return None

    def wait_dialog(self, app, timeout=30):
        try:
            return wait_until(lambda: self.dialog(app), timeout, "the update dialog", interval=0.3)
        except AssertionError as e:
            shown = [(n["depth"], n["role"], n["name"]) for n in self.env.a11y.nodes(app.pid) or []
                     if n["depth"] <= 2]
            raise AssertionError(f"{e}\nthe accessibility tree's windows: {shown}") from None

    def dialog_window(self, app):
        for w in app.windows():
            if self.env.x.title(w) == expected.UPDATE_DIALOG_TITLE:
                return w
        raise AssertionError("no update dialog window")

    # --- what was left behind ---

    def temporary_files(self):
        found = []
        for folder, _, files in os.walk(self.tmp):
            found += [os.path.join(folder, f) for f in files]
        return found

    def updater_lines(self, app):
        return [line for line in app.stderr().splitlines() if line.startswith(expected.UPDATER_LOG_PREFIX)]

    def wait_updater_line(self, app, timeout=30):
        return wait_until(lambda: (self.updater_lines(app) or [None])[0], timeout, "an updater log line")
