"""The profile folder: the portal's session outlives the shell."""

import unittest

from harness.testcase import ShellTestCase

REMEMBER = """
    document.cookie = "qv_page=p1; max-age=86400; path=/; secure";
    localStorage.setItem("qv_storage", "kept");
    return document.cookie;
"""


class ProfileTest(ShellTestCase):
    def test_cookies_and_storage_survive_closing_and_starting_again(self):
        self.env.portal.route("/", file="home.html",
                              headers={"Set-Cookie": "qv_server=s1; Max-Age=86400; Path=/; Secure; SameSite=Lax"})
        app, page = self.start_on_portal()
        self.assertIn("qv_page=p1", page.run(REMEMBER))
        app.close_window()
        self.assertEqual(app.wait_exit(30), 0, app.stderr())

        self.env.portal.route("/", file="home.html")
        seen_before = len(self.env.page_requests())
        _, page = self.start_on_portal()
        navigation = [r for r in self.env.page_requests()[seen_before:] if r.is_navigation][0]
        for name, value in (("qv_server", "s1"), ("qv_page", "p1")):
            with self.subTest(cookie=name):
                self.assertEqual(navigation.cookies().get(name), value, navigation.headers.get("cookie"))
        with self.subTest("local storage"):
            self.assertEqual(page.run('return localStorage.getItem("qv_storage")'), "kept")


if __name__ == "__main__":
    unittest.main()
