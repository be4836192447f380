"""Web content runs in the engine's sandbox: what a hostile page's process can see, and what the
program does where the sandbox cannot start."""

import os
import unittest

import expected
from harness.testcase import ShellTestCase
from harness.waiting import wait_until
from links_page import LinksPage

NAMESPACES = ("mnt", "pid", "net")
SWITCH = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"
# Runs the program as root without any capability, as in a container that may not make
# namespaces: bubblewrap then fails for real.
NO_NAMESPACES = ("setpriv", "--inh-caps=-all", "--ambient-caps=-all", "--bounding-set=-all")


# A file input laid over the page's top left; what the page reads of the chosen file, and the
# status of its upload as a form, land in window.picked.
FILE_PICKER = """
const input = document.createElement("input");
input.type = "file";
input.id = "pick";
input.style.cssText = "position: fixed; left: 0; top: 0; width: 400px; height: 200px; z-index: 9";
input.addEventListener("change", async () => {
  const file = input.files[0];
  const form = new FormData();
  form.append("document", file);
  const sent = await fetch("/upload", {method: "POST", body: form});
  window.picked = {name: file.name, text: await file.text(), status: sent.status};
});
document.body.append(input);
return true;
"""


def namespaces(pid):
    return {n: os.readlink(f"/proc/{pid}/ns/{n}") for n in NAMESPACES}


def sees(pid, path):
    """Whether `path` exists in the file system as process `pid` sees it."""
    return os.path.lexists(f"/proc/{pid}/root{path}")


def files_under(pid, folder):
    """Every file (not folder) below `folder` as process `pid` sees it."""
    root = f"/proc/{pid}/root"
    return sorted(os.path.join(d, f)[len(root):] for d, _, names in os.walk(root + folder) for f in names)


class SandboxedTest(ShellTestCase):
    def test_the_page_process_has_namespaces_of_its_own_and_sees_none_of_the_users_files(self):
        secret = os.path.join(self.env.session.home, "secret.txt")
        with open(secret, "w", encoding="utf-8") as f:
            f.write("not for web pages\n")
        app, page = self.start_on_portal()
        self.assertEqual(page.run("return document.title"), "Тестовый портал")
        web = wait_until(app.web_processes, 15, "the web process")
        shell = namespaces(app.pid)
        cookies = os.path.join(self.env.profile_dir, "cookies.sqlite")
        wait_until(lambda: os.path.exists(cookies), 15, "the cookie store")
        for pid in web:
            with self.subTest(web_process=pid):
                self.assertEqual({n: v != shell[n] for n, v in namespaces(pid).items()},
                                 {n: True for n in NAMESPACES})
                # The view through /proc works: what the sandbox exposes is there.
                self.assertTrue(sees(pid, "/usr/share"))
                self.assertFalse(sees(pid, secret))
                # Cookies, storage and cache are the network process's; of the profile the engine
                # binds only its folder for media keys (encrypted media) into the sandbox.
                media_keys = os.path.join(self.env.profile_dir, "data", "mediakeys") + "/"
                self.assertEqual([f for f in files_under(pid, self.env.profile_dir)
                                  if not f.startswith(media_keys)], [])
        self.assertTrue(sees(app.pid, secret))
        self.assertIn(cookies, files_under(app.pid, self.env.profile_dir))

    def test_a_file_the_user_picks_reaches_the_page_and_its_upload(self):
        # The page's process cannot see the home folder, yet a file the user chooses is the
        # page's to read and send: the engine hands it over outside the sandbox.
        path = os.path.join(self.env.session.home, "contract.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("Договор № 7\n")
        self.env.portal.route("/upload", body="ok")
        links = LinksPage.open(self)
        links.page.run(FILE_PICKER)
        links.click("#pick")
        nodes = lambda: self.env.a11y.nodes(links.app.pid) or []  # noqa: E731
        wait_until(lambda: any(n["role"] == "file chooser" for n in nodes()), 20, "the file chooser")
        chooser = [w for w in links.app.windows() if w != links.window][0]
        self.env.x.focus(chooser)
        self.env.x.type_keys("ctrl+l")
        # The location completes folder names while one types; a completion that lands late can
        # garble the text, so a person (and this test) types it again.
        for attempt in range(3):
            self.env.x.type_keys("ctrl+a")
            self.env.x.type_text(path)
            try:
                wait_until(lambda: any(n["role"] == "text" and n["text"] == path for n in nodes()), 10,
                           "the chooser's location to read the path")
                break
            except AssertionError:
                if attempt == 2:
                    raise
        links.app.press("Open")
        picked = wait_until(lambda: links.page.run("return window.picked || null"), 20, "the page to read the file")
        self.assertEqual(picked, {"name": "contract.txt", "text": "Договор № 7\n", "status": 200})
        uploads = [r for r in self.env.requests() if r.path == "/upload"]
        self.assertEqual(len(uploads), 1)
        self.assertIn("Договор № 7\n".encode(), uploads[0].body)
        self.assertFalse(any(sees(pid, path) for pid in links.app.web_processes()))

    def test_the_engines_switch_runs_web_content_without_the_sandbox(self):
        app, _ = self.start_on_portal(extra_env={SWITCH: "1"}, wrapper=NO_NAMESPACES)
        web = wait_until(app.web_processes, 15, "the web process")
        self.assertEqual([namespaces(pid) for pid in web], [namespaces(app.pid)] * len(web))


class GoneSessionBusTest(ShellTestCase):
    def test_a_session_bus_whose_folder_is_gone_leaves_the_program_running_without_it(self):
        cases = (
            ("the bus's folder is gone", "unix:path=/gone/dir/bus"),
            # The engine reads a list as one socket name, whose folder does not exist either.
            ("a list of addresses", "unix:path=/gone/dir/bus;" + self.env.session.bus_address),
        )
        for label, address in cases:
            with self.subTest(label):
                app, _ = self.start_on_portal(extra_env={"DBUS_SESSION_BUS_ADDRESS": address})
                web = wait_until(app.web_processes, 15, "the web process")
                # Still sandboxed, only without a bus.
                self.assertNotIn(namespaces(app.pid), [namespaces(pid) for pid in web])
                self.assertIn(f"the session bus address {address} names a folder that does not exist",
                              app.stderr())
                app.close_window()
                self.assertEqual(app.wait_exit(30), 0, app.stderr())


class SandboxCannotStartTest(ShellTestCase):
    def test_start_up_ends_with_the_reason_and_no_window(self):
        cases = (
            ("no right to make namespaces", {"wrapper": NO_NAMESPACES}, None, "bwrap: "),
            ("bubblewrap cannot be run", {}, "/usr/bin/bwrap", "/usr/bin/bwrap"),
            ("the bus filter cannot be run", {}, "/usr/bin/xdg-dbus-proxy", "/usr/bin/xdg-dbus-proxy"),
        )
        for label, start, unrunnable, cause in cases:
            with self.subTest(label):
                if unrunnable:
                    self.addCleanup(self.env.make_unrunnable(unrunnable))
                app = self.env.start_shell(**start)
                windows_seen = []

                def ended():
                    windows_seen.extend(app.windows())
                    return not app.running()
                wait_until(ended, 30, "the shell to give up")
                # An orderly end with the cause, not the engine's abort.
                self.assertEqual(app.proc.returncode, 1, app.stderr())
                self.assertEqual(windows_seen, [])
                said = app.stderr()
                self.assertIn(expected.FATAL_START, said)
                self.assertIn("the web content sandbox cannot start", said)
                self.assertIn(cause, said)
                self.assertIn(SWITCH + "=1", said)
                self.assertEqual(app.helper_processes(), [])


if __name__ == "__main__":
    unittest.main()
