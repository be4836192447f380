"""A page whose web process dies (the kernel's out-of-memory killer, an engine fault): the page is
brought back once in the same window; when it dies again soon, a built-in page says it stopped
working, and its button brings the page back."""

import json
import unittest

import expected
from harness.testcase import ShellTestCase
from harness.waiting import wait_until

PORTAL_TITLE = "Тестовый портал"
PORTAL_TEXT = "Главная страница тестового портала."


def go(page, url):
    # From a timer, so that the script's own answer is on its way before the page leaves.
    page.run(f"setTimeout(() => location.assign({json.dumps(url)}), 300);")


def shows_portal(doc):
    return doc.title == PORTAL_TITLE and PORTAL_TEXT in doc.lines


def shows_page_stopped(doc):
    return (doc.title == expected.PAGE_STOPPED_TITLE and expected.PAGE_STOPPED in doc.lines
            and expected.PAGE_STOPPED_DETAIL in doc.lines)


class PageProcessFailureTest(ShellTestCase):
    def navigations(self, path, query):
        return [r for r in self.env.page_requests()
                if r.is_navigation and r.path == path and r.query == query]

    def go_to(self, page, url):
        mark = self.env.page_mark()
        go(page, url)
        return self.env.wait_page(after=mark)

    def kill_page_process(self, app):
        killed = wait_until(app.kill_web_processes, 15, "a web process to kill")
        # Gone before anything else is looked at: what the window shows next is the program's
        # answer to the kill.
        wait_until(lambda: not set(killed) & set(app.web_processes()), 15, "the killed web processes to end")

    def test_killed_page_comes_back_once_then_the_page_stopped_page_brings_it_back(self):
        self.env.portal.route("/inbox", file="home.html")
        app, page = self.start_on_portal()
        window = app.wait_window()
        inbox = self.env.portal_url + "inbox?tab=2"
        page = self.go_to(page, inbox)
        self.assertEqual(len(self.navigations("/inbox", "tab=2")), 1)

        # Killed: the same page again, in the same window, from the portal.
        mark = self.env.page_mark()
        self.kill_page_process(app)
        page = self.env.wait_page(after=mark)
        self.assertEqual(page.href, inbox)
        self.assertEqual(len(self.navigations("/inbox", "tab=2")), 2)
        app.wait_document(shows_portal, what="the portal page again")
        self.assertEqual(app.windows(), [window])
        self.assertEqual(app.stderr().count(expected.PAGE_RELOADED_LINE), 1)

        # Killed again at once: no reload, the page that says what happened.
        self.kill_page_process(app)
        doc = app.wait_document(shows_page_stopped, what="the page-stopped page")
        self.assertEqual(doc.buttons, (expected.TRY_AGAIN,))
        self.assertEqual(app.windows(), [window])
        self.assertEqual(len(self.navigations("/inbox", "tab=2")), 2)
        self.assertIn(expected.PAGE_STOPPED_LINE, app.stderr())

        # The button, clicked: the page that was shown is back.
        mark = self.env.page_mark()
        app.click_button(expected.TRY_AGAIN)
        page = self.env.wait_page(after=mark)
        self.assertEqual(page.href, inbox)
        self.assertEqual(len(self.navigations("/inbox", "tab=2")), 3)
        app.wait_document(shows_portal, what="the portal page after the retry")
        self.assertEqual(app.windows(), [window])
        self.assertEqual(self.env.opened_urls(), [])

        # Back for good: the next death is a first one again, brought back by itself.
        mark = self.env.page_mark()
        self.kill_page_process(app)
        self.assertEqual(self.env.wait_page(after=mark).href, inbox)
        self.assertEqual(app.stderr().count(expected.PAGE_RELOADED_LINE), 2)

    def test_a_page_that_opens_the_page_stopped_page_cannot_choose_where_it_leads(self):
        # The page is a local one, and every page may navigate to local pages: whatever address
        # a page hands it, its button leads only to what the window itself showed, and here the
        # window showed nothing that failed, so the button finds the start page and the portal.
        app, page = self.start_on_portal()
        elsewhere = "https://other.test/after-retry"
        hostile = ("quorvane://localhost/page-stopped.html?back=" + elsewhere
                   + "&url=javascript:alert(1)#" + elsewhere)
        go(page, hostile)
        app.wait_document(shows_page_stopped, what="the page-stopped page, opened by the portal page")

        mark = self.env.page_mark()
        app.click_button(expected.TRY_AGAIN)
        page = self.env.wait_page(after=mark)
        self.assertEqual(page.href, self.env.portal_url)
        self.assertEqual([r.path for r in self.env.page_requests("other")], [])
        self.assertEqual(self.env.opened_urls(), [])


if __name__ == "__main__":
    unittest.main()
