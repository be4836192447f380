"""A name server that never answers, as on an office network reached without its VPN: queries
arrive and are noted, no reply ever leaves, and the resolver is told to wait long and try often,
so a look-up of a name the hosts file lacks hangs for minutes."""

import os
import socket
import threading

from . import namespace

ADDRESS = "127.0.0.53"  # loopback, in the run's own network namespace
# glibc's limits: 30 s a try, 5 tries per server (and per address family).
RESOLV_CONF = f"nameserver {ADDRESS}\noptions timeout:30 attempts:5\n"


class SilentNameServer:
    def __init__(self, root, hosts):
        """hosts: {name: address} the hosts file keeps; every other name goes to this server."""
        self._sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._sock.bind((ADDRESS, 53))
        self._lock = threading.Lock()
        self._queries = []
        self._mounts = []
        self._thread = threading.Thread(target=self._listen, name="silent-name-server", daemon=True)
        self._thread.start()
        files = {"/etc/resolv.conf": RESOLV_CONF,
                 "/etc/hosts": "".join(f"{a} {n}\n" for n, a in hosts.items())}
        for target, text in files.items():
            path = os.path.join(root, "silent-" + os.path.basename(target))
            with open(path, "w", encoding="ascii") as f:
                f.write(text)
            namespace.bind_mount(path, target)
            self._mounts.append(target)

    def _listen(self):
        while True:
            try:
                data, _ = self._sock.recvfrom(4096)
            except OSError:
                return
            name = _question_name(data)
            if name:
                with self._lock:
                    self._queries.append(name)

    def queries(self):
        """The names asked for, in arrival order (a name once per query and address family)."""
        with self._lock:
            return list(self._queries)

    def stop(self):
        for target in reversed(self._mounts):
            namespace.unmount(target)
        self._mounts.clear()
        self._sock.close()


def _question_name(packet):
    """The name of a DNS query's first question, lower-case, or None."""
    labels, i = [], 12
    try:
        while packet[i]:
            length = packet[i]
            labels.append(packet[i + 1:i + 1 + length].decode("ascii").lower())
            i += 1 + length
    except (IndexError, UnicodeDecodeError):
        return None
    return ".".join(labels) or None
