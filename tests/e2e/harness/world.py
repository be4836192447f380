"""What every test of a run shares inside the namespace: host names, trust, the network, settings.

Prepared once by the runner, before any test, as the namespace's own /etc/hosts and trust bundle.
"""

import os
import subprocess

from . import namespace
from .pki import SYSTEM_BUNDLE, Pki

PORTAL_ADDRESS = "127.0.0.1"  # portal host: HTTPS on 443, plain HTTP on 80
OTHER_ADDRESS = "127.0.0.3"   # every other test site (other.test, ...): HTTPS on 443, HTTP on 80
UNUSED_ADDRESS = "127.0.0.4"  # nothing listens here: connections are refused
X11_SOCKET_DIR = "/tmp/.X11-unix"

# Names served by the "other" server; later tests add the sites they need here. Besides test
# sites: a sign-in provider host and two video hosts, which the shell keeps inside its window.
OTHER_HOSTS = ("other.test", "www.other.test", "oauth.yandex.ru", "youtube.com", "m.youtube.com")
REFUSING_HOSTS = ("down.test",)


class World:
    def __init__(self, root, binary, portal_host, identifier, artifacts):
        self.root = root
        self.binary = binary
        self.portal_host = portal_host
        self.identifier = identifier
        self.artifacts = artifacts
        self.pages = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "pages")
        self.hosts = {portal_host: PORTAL_ADDRESS}
        self.hosts.update({h: OTHER_ADDRESS for h in OTHER_HOSTS + (self.portal_subdomain,)})
        self.hosts.update({h: UNUSED_ADDRESS for h in REFUSING_HOSTS})
        self.pki = None

    @property
    def portal_subdomain(self):
        """A host under the portal's own, served by the "other" server: a different site."""
        return "app." + self.portal_host

    def prepare(self):
        # X servers' socket files stay inside too: /tmp itself is the machine's.
        namespace.mount_tmpfs(X11_SOCKET_DIR)
        namespace.setup_network()
        for address in (OTHER_ADDRESS, UNUSED_ADDRESS):
            subprocess.run(["ip", "addr", "add", f"{address}/8", "dev", "lo"], check=True, timeout=10)
        hosts_file = os.path.join(self.root, "hosts")
        with open(hosts_file, "w", encoding="ascii") as f:
            f.write("127.0.0.1 localhost\n::1 localhost\n")
            for name, address in self.hosts.items():
                f.write(f"{address} {name}\n")
        namespace.bind_mount(hosts_file, "/etc/hosts")
        self.pki = Pki(os.path.join(self.root, "pki"), list(self.hosts))
        namespace.bind_mount(self.pki.bundle, SYSTEM_BUNDLE)


_current = None


def set_current(world):
    global _current
    _current = world


def current():
    if _current is None:
        raise RuntimeError("the e2e tests run through run.py, which prepares their namespace")
    return _current
