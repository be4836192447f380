"""The harness's own promises, checked without the shell: names, trust, network, system handler."""

import subprocess
import unittest
import urllib.request

from harness.a11y import SYSTEM_PYTHON
from harness.testcase import ShellTestCase


class HarnessTest(ShellTestCase):
    needs_binary = False

    def fetch(self, url):
        with urllib.request.urlopen(url, timeout=10) as r:
            return r.status, r.read()

    def test_test_hosts_are_served_with_trusted_certificates(self):
        host = self.env.world.portal_host
        for url, server in ((f"https://{host}/", "portal"), (f"http://{host}/", "portal-http"),
                            ("https://other.test/", "other"), ("http://other.test/", "other-http")):
            with self.subTest(url=url):
                status, body = self.fetch(url)
                self.assertEqual(status, 200)
                self.assertIn(b"agent.js", body)
                self.assertEqual(self.env.requests(server)[-1].path, "/")

    def test_curl_trusts_the_test_authority(self):
        res = subprocess.run(["curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}", "https://other.test/"],
                             capture_output=True, text=True, timeout=20)
        self.assertEqual(res.stdout, "200", res.stderr)

    def test_gio_opens_web_mail_and_phone_links_with_the_recorder(self):
        urls = ["https://example.test/a?b=1", "http://example.test/", "mailto:a@example.test", "tel:+79001234567"]
        for url in urls:
            subprocess.run(["gio", "open", url], env=self.env.session.env(), check=True, timeout=20)
        for url in urls:
            self.env.wait_opened(url)

    def test_stopped_server_refuses_and_held_server_does_not_answer(self):
        portal = self.env.portal_url
        self.env.portal.stop()
        with self.assertRaises(OSError):
            self.fetch(portal)
        self.env.portal.start()
        self.env.portal.hold()
        with self.assertRaises(OSError):
            urllib.request.urlopen(portal + "held", timeout=2)
        self.assertEqual(self.env.requests("portal")[-1].path, "/held")
        self.env.portal.release()
        self.assertEqual(self.fetch(portal)[0], 200)

    def test_network_switch_is_what_glib_sees(self):
        ask = [SYSTEM_PYTHON, "-c", "from gi.repository import Gio; "
               "print(Gio.NetworkMonitor.get_default().get_network_available())"]
        for up in (False, True):
            with self.subTest(network=up):
                self.env.set_network(up)
                out = subprocess.run(ask, env=self.env.session.env(), capture_output=True, text=True, timeout=20)
                self.assertEqual(out.stdout.strip(), str(up), out.stderr)

    def test_refusing_host_refuses(self):
        with self.assertRaises(OSError):
            self.fetch("https://down.test/")


if __name__ == "__main__":
    unittest.main()
