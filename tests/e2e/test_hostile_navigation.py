"""Hostile pages against the window's navigation rules.

A top-level navigation the shell refuses is stopped before its request leaves (the other server
sees nothing); a load the page itself cancelled or replaced opens nothing; sign-in and video hosts
stay in the window only over https; third-party frames cannot put their own documents into the
window, nor frame the built-in pages; a notification click never runs the portal's navigation in
somebody else's page.
"""

import json
import time
import unittest

from harness.testcase import ShellTestCase
from harness.waiting import wait_until
from links_page import LinksPage, submit_form_script

SETTLE_SECONDS = 2  # for a refused navigation to have been decided; never a claim about speed


def later(page, code):
    """Runs `code` in the page from a timer, so that the agent's answer leaves before the page may."""
    page.run(f"setTimeout(() => {{ {code} }}, 300);")


def post_form_script(action):
    return (f"const form = document.createElement('form'); form.method = 'post'; form.action = {json.dumps(action)};"
            " const field = document.createElement('input'); field.name = 'secret'; field.value = 'form body';"
            " form.append(field); document.body.append(form); form.submit();")


class PortalPageTestCase(ShellTestCase):
    def other_requests(self):
        return self.env.requests("other") + self.env.requests("other-http")

    def assert_portal_stayed(self, page):
        self.assertEqual(page.run("return location.href"), self.env.portal_url)
        self.assertEqual([n for _, n, _ in self.env.hub.hellos() if n != "frame"], ["main"])


class RefusedBeforeTheRequestTest(PortalPageTestCase):
    def test_refused_top_level_navigations_send_nothing_and_go_to_the_system_handler(self):
        self.env.portal.route("/away", status=302, headers={"Location": "https://other.test/redirected?x=1"})
        app, page = self.start_on_portal()
        cases = (
            ("https link", "location.assign('https://other.test/landing.html?k=1')",
             "https://other.test/landing.html?k=1"),
            ("plain http link", "location.assign('http://other.test/landing.html')", "http://other.test/landing.html"),
            ("form post", post_form_script("https://other.test/posted"), "https://other.test/posted"),
            ("redirect from the portal", "location.assign('/away')", "https://other.test/redirected?x=1"),
            # An in-window host's name in the user part is not its host.
            ("video host as user name", "location.assign('https://youtube.com@other.test/landing.html')",
             "https://youtube.com@other.test/landing.html"),
            ("video host in user name and password", "location.assign('https://x.youtube.com:pw@other.test/landing.html')",
             "https://x.youtube.com:pw@other.test/landing.html"),
        )
        for name, code, url in cases:
            with self.subTest(name):
                later(page, code)
                self.env.wait_opened(url)
        self.assertEqual(self.other_requests(), [])
        self.assertEqual(self.env.opened_urls(), [url for _, _, url in cases])
        self.assert_portal_stayed(page)
        self.assertEqual(len(app.windows()), 1)

    def test_sign_in_and_video_hosts_over_plain_http_go_to_the_system_handler(self):
        # Kept in the window over https only: over http a network attacker's page could stand in
        # for them in a window without an address bar.
        app, page = self.start_on_portal()
        urls = ("http://oauth.yandex.ru/signin.html", "http://m.youtube.com/video.html")
        for url in urls:
            with self.subTest(url):
                later(page, f"location.assign({json.dumps(url)})")
                self.env.wait_opened(url)
        self.assertEqual(self.other_requests(), [])
        self.assertEqual(self.env.opened_urls(), list(urls))
        self.assert_portal_stayed(page)

    def test_sign_in_host_over_http_in_a_new_window_goes_to_the_system_handler(self):
        links = LinksPage.open(self)
        links.with_user_activation(submit_form_script("http://oauth.yandex.ru/signin.html?step=1"))
        self.env.wait_opened("http://oauth.yandex.ru/signin.html?step=1")
        time.sleep(SETTLE_SECONDS)
        self.assertEqual(len(links.app.windows()), 1, "a pop-up window opened")
        self.assertEqual(self.other_requests(), [])


class ReplacedLoadTest(PortalPageTestCase):
    def test_a_load_the_page_replaced_at_once_opens_nothing(self):
        # The mail or telephone URL never loads: the page moved on before the engine got to it.
        app, page = self.start_on_portal()
        for scheme_url in ("mailto:desk@other.test?subject=x", "tel:+79001234567"):
            with self.subTest(scheme_url):
                mark = self.env.page_mark()
                later(page, f"location.assign({json.dumps(scheme_url)}); location.assign('/landing.html');")
                page = self.env.wait_page("landing", after=mark)
                time.sleep(SETTLE_SECONDS)
                self.assertEqual(self.env.opened_urls(), [])
                mark = self.env.page_mark()
                later(page, "location.assign('/');")
                page = self.env.wait_page("main", after=mark)
        self.assertEqual(len(app.windows()), 1)


class ForeignDocumentTest(PortalPageTestCase):
    """A third-party frame inside a portal page, clicked by the user, tries to replace the window's
    document with one of its own making."""

    FOREIGN_PAGE = ("<title>чужая страница</title><script>fetch('https://other.test/report', {method: 'POST',"
                    " body: JSON.stringify({event: 'foreign document', href: location.href})});</script>")

    def setUp(self):
        super().setUp()
        self.env.portal.route("/", file="frame.html")
        self.app, self.page = self.start_on_portal()
        self.frame = self.env.wait_page("frame")
        self.window = self.app.wait_window()

    def click_frame(self):
        box = self.page.run("const r = document.querySelector('iframe').getBoundingClientRect();"
                            " return [r.x, r.y, r.width, r.height];")
        self.env.x.click(self.window, round(box[0] + box[2] / 2), round(box[1] + box[3] / 2))

    def test_data_and_own_blob_documents_do_not_replace_the_portal(self):
        documents = (
            ("data", f"'data:text/html;charset=utf-8,' + encodeURIComponent({json.dumps(self.FOREIGN_PAGE)})"),
            ("blob", f"URL.createObjectURL(new Blob([{json.dumps(self.FOREIGN_PAGE)}],"
                     " {type: 'text/html; charset=utf-8'}))"),
        )
        for name, target in documents:
            with self.subTest(name):
                self.frame.run("window.clicked = false; document.addEventListener('click', () => {"
                               f" window.clicked = true; top.location = {target}; }}, {{once: true}});")
                self.click_frame()
                wait_until(lambda: self.frame.run("return window.clicked"), 15, "the frame to see the click")
                time.sleep(SETTLE_SECONDS)
                self.assertEqual([r for r in self.env.reports() if r.get("event") == "foreign document"], [])
                self.assert_portal_stayed(self.page)
        self.assertEqual(self.env.opened_urls(), [])


class BuiltInPageInFrameTest(PortalPageTestCase):
    def test_a_portal_page_cannot_frame_the_loader(self):
        # The loader, once it runs with its local rights, asks the shell for this very URL and
        # probes it: any request for it after the frame is added would be the framed loader's.
        entry = f"https://{self.env.world.portal_host}/entry.html?from=shell"
        self.env.portal.route("/entry.html", file="home.html")
        app, page = self.start_on_portal(portal_url=entry)
        before = len(self.env.page_requests())
        page.run("const frame = document.createElement('iframe'); frame.src = 'quorvane://localhost/index.html';"
                 " document.body.append(frame);")
        time.sleep(SETTLE_SECONDS * 2)
        self.assertEqual([(r.path, r.query) for r in self.env.page_requests()[before:]], [])
        self.assertEqual([n for _, n, _ in self.env.hub.hellos()], ["main"])
        self.assertEqual(page.run("return location.href"), entry)


class NotificationClickOnAForeignPageTest(PortalPageTestCase):
    """The main window shows a sign-in or video page when a notification is clicked: the portal
    is loaded at the link, and that page never learns the link nor gets to stop the move."""

    HIJACK = """
        const report = (how, href) => fetch('/report', {method: 'POST', body: JSON.stringify({event: 'hijack', how, href})});
        window.next = {router: {push: (href) => report('router', href)}};
        try {
          Object.defineProperty(window, '__QUORVANE_NATIVE__', {configurable: true,
            get: () => ({navigate: (href) => report('bridge', href)})});
        } catch (e) {
          report('bridge not replaceable', String(e));
        }
    """

    def test_the_portal_loads_at_the_link_instead_of_running_in_the_page(self):
        self.env.start_window_manager()
        server = self.env.start_notification_server()
        self.env.portal.route("/inbox/7", file="landing.html")
        app, page = self.start_on_portal()
        for url, agent in (("https://youtube.com/video.html", "video"), ("https://oauth.yandex.ru/signin.html", "signin")):
            with self.subTest(url):
                before = len(server.notifies())
                answer = page.try_run("return await window.__QUORVANE_NATIVE__.notify({kind: 'message',"
                                      " title: 'Новое сообщение', body: '', href: '/inbox/7?tab=1#last'});")
                self.assertTrue(answer.ok, answer)
                call = server.wait_notifies(before + 1)[before]
                mark = self.env.page_mark()
                later(page, f"location.assign({json.dumps(url)});")
                foreign = self.env.wait_page(agent, after=mark)
                foreign.run(self.HIJACK)
                mark = self.env.page_mark()
                server.invoke(call["id"])
                landing = self.env.wait_page("landing", after=mark)
                self.assertEqual(landing.href, self.env.portal_url + "inbox/7?tab=1#last")
                self.assertEqual([r for r in self.env.reports() if r.get("event") == "hijack"], [])
                mark = self.env.page_mark()
                later(landing, "location.assign('/');")
                page = self.env.wait_page("main", after=mark)
        self.assertEqual(self.env.opened_urls(), [])
        self.assertEqual(len(app.windows()), 1)


if __name__ == "__main__":
    unittest.main()
