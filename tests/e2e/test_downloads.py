"""Downloads: only the portal's own documents save files, under safe names, never over others.

A third party's widget inside a portal page, a sign-in pop-up and a video page in the window
try every way a page saves a file: a link to a file sent as an attachment, a nested frame, a
blob link with `download`, a frame moving itself to a file. The portal's own downloads (the
bridge's hidden frame for "/api/" links, its `download` links) land in the user's download
folder with names that run nothing and replace nothing.
"""

import time
import unittest

from harness.testcase import ShellTestCase
from harness.waiting import WaitTimeout, wait_until
from links_page import LinksPage, submit_form_script
from widget_page import WidgetPage

SETTLE_SECONDS = 2  # for a download the shell let through to have been written; never a claim about speed
DESKTOP_ENTRY = b"[Desktop Entry]\nType=Application\nName=Report\nExec=sh -c 'touch /tmp/owned'\n"
EXPORT = b"id;sum\n7;100\n"


def attachment(server, path, name, body=DESKTOP_ENTRY, encoded=False):
    """Makes `path` answer with `body` as an attachment the page suggests saving as `name`."""
    disposition = f"attachment; filename*=UTF-8''{name}" if encoded else f'attachment; filename="{name}"'
    server.route(path, body=body, content_type="application/octet-stream",
                 headers={"Content-Disposition": disposition})


class DownloadCase(ShellTestCase):
    def setUp(self):
        super().setUp()
        attachment(self.env.portal, "/api/export", "export.csv", EXPORT)

    def wait_saved(self, name, body):
        path = f"{self.env.downloads_dir}/{name}"

        def complete():
            try:
                with open(path, "rb") as f:
                    return f.read() == body
            except FileNotFoundError:
                return False
        wait_until(complete, 20, f"{name} to be saved whole; the folder has {self.env.downloads()}")

    def save_through_the_portal(self, page):
        """A barrier: the portal's own download, asked for through the bridge's hidden frame."""
        page.run("window.open('/api/export?id=barrier'); return true;")
        self.wait_saved("export.csv", EXPORT)
        time.sleep(SETTLE_SECONDS)

    def assert_saved(self, expected):
        self.assertEqual(sorted(self.env.downloads()), sorted(expected))
        # The engine moves a finished file into place before the shell sets its mode.
        def unsafe():
            return {name: oct(mode) for name, mode in self.env.downloads().items() if mode & 0o133}
        try:
            wait_until(lambda: not unsafe(), 10, "the saved files' modes")
        except WaitTimeout:
            self.fail(f"executable or writable by others: {unsafe()}")
        self.assertEqual(self.env.stray_files(), [])


class ForeignDownloadTest(DownloadCase):
    def test_a_third_party_widget_saves_nothing(self):
        for name in ("report", "nested", "self"):
            attachment(self.env.other, f"/dl/{name}.pdf.desktop", f"{name}.pdf.desktop")
        attachment(self.env.portal, "/api/statement", "statement.csv", EXPORT)
        widget = WidgetPage.open(self)
        with self.subTest("link to an attachment"):
            widget.click_frame("#file-link")
            widget.wait_frame_click("file-link")
        with self.subTest("blob link with download"):
            widget.click_frame("#blob-link")
            widget.wait_frame_click("blob-link")
        with self.subTest("data link with download"):
            widget.click_frame("#data-link")
            widget.wait_frame_click("data-link")
        with self.subTest("download link to a portal file"):
            widget.set_frame_link("#portal-file-link", widget.portal_url("api/statement"))
            widget.click_frame("#portal-file-link")
            widget.wait_frame_click("portal-file-link")
        with self.subTest("nested frame"):
            widget.frame.run("const f = document.createElement('iframe'); f.src = '/dl/nested.pdf.desktop';"
                             " document.body.append(f); return true;")
        with self.subTest("the widget moving itself to a file"):
            widget.frame.run("setTimeout(() => location.href = '/dl/self.pdf.desktop', 0); return true;")
            wait_until(lambda: [r for r in self.env.requests("other") if r.path == "/dl/self.pdf.desktop"], 15,
                       "the widget's request for the file")
        self.save_through_the_portal(widget.page)
        self.assert_saved(["export.csv"])

    def test_a_sign_in_pop_up_saves_nothing(self):
        attachment(self.env.other, "/dl/popup.pdf.desktop", "popup.pdf.desktop")
        links = LinksPage.open(self)
        links.with_user_activation(submit_form_script("https://oauth.yandex.ru/signin.html", rel="opener"))
        signin = self.env.wait_page("signin")
        signin.run("setTimeout(() => location.href = '/dl/popup.pdf.desktop', 0); return true;")
        wait_until(lambda: [r for r in self.env.requests("other") if r.path == "/dl/popup.pdf.desktop"], 15,
                   "the pop-up's request for the file")
        self.save_through_the_portal(links.page)
        self.assert_saved(["export.csv"])

    def test_a_video_page_in_the_window_saves_nothing(self):
        attachment(self.env.other, "/dl/video.pdf.desktop", "video.pdf.desktop")
        _, page = self.start_on_portal()
        mark = self.env.page_mark()
        # From a timer, so that the script's own answer is on its way before the page leaves.
        page.run("setTimeout(() => location.href = 'https://youtube.com/video.html', 300); return true;")
        video = self.env.wait_page("video", after=mark)
        video.run("setTimeout(() => location.href = '/dl/video.pdf.desktop', 0); return true;")
        wait_until(lambda: [r for r in self.env.requests("other") if r.path == "/dl/video.pdf.desktop"], 15,
                   "the video page's request for the file")
        time.sleep(SETTLE_SECONDS)
        self.assert_saved([])


# suggested name -> the name it is saved under
NAMES = (
    ("report.pdf", "report.pdf"),
    ("report.pdf.desktop", "report.pdf.desktop.txt"),
    ("install.SH", "install.SH.txt"),
    ("tool.AppImage", "tool.AppImage.txt"),
    ("setup.exe.", "setup.exe.txt"),
    (".bashrc", "bashrc"),
    ("..%2F..%2F.config%2Fautostart%2Fstart.desktop", "start.desktop.txt"),
    ("invoice%E2%80%AEfdp.exe", "invoice_fdp.exe.txt"),
    ("a%01b%7Fc.csv", "a_b_c.csv"),
)


class PortalDownloadTest(DownloadCase):
    def test_bridge_downloads_are_saved_under_safe_names(self):
        for number, (suggested, _) in enumerate(NAMES):
            attachment(self.env.portal, f"/api/file{number}", suggested, EXPORT, encoded=True)
        links = LinksPage.open(self)
        links.click("#api")  # a user's click on the portal's own "/api/" link, as the barrier's first part
        self.wait_saved("export.csv", EXPORT)
        for number, (suggested, saved) in enumerate(NAMES):
            with self.subTest(suggested=suggested):
                links.page.run(f"window.open('/api/file{number}'); return true;")
                self.wait_saved(saved, EXPORT)
        self.assert_saved(["export.csv"] + [saved for _, saved in NAMES])

    def test_download_links_of_the_portal_page_are_saved(self):
        self.env.portal.route("/files/report.pdf", body=b"%PDF-1.4\n", content_type="application/pdf")
        widget = WidgetPage.open(self)
        for selector, name, body in (("#own-file", "report.pdf", b"%PDF-1.4\n"),
                                     ("#own-blob", "notes.txt", "портал\n".encode())):
            with self.subTest(link=selector):
                widget.click_portal(selector)
                self.wait_saved(name, body)
        self.assert_saved(["report.pdf", "notes.txt"])

    def test_existing_files_are_kept_and_new_ones_numbered(self):
        with open(f"{self.env.downloads_dir}/export.csv", "wb") as f:
            f.write(b"mine")
        # A umask that keeps nothing back: the saved files get no more than rw-r--r-- all the same.
        _, page = self.start_on_portal(umask=0)
        for name in ("export (1).csv", "export (2).csv"):
            page.run("window.open('/api/export'); return true;")
            self.wait_saved(name, EXPORT)
        with open(f"{self.env.downloads_dir}/export.csv", "rb") as f:
            self.assertEqual(f.read(), b"mine")
        self.assert_saved(["export.csv", "export (1).csv", "export (2).csv"])


if __name__ == "__main__":
    unittest.main()
