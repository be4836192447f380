#!/usr/bin/env python3
"""Serves the demo portal as the app's own portal host and starts the app against it.

    run_demo.py --bin build/app/src/app/quorvane-portal --portal-host portal.quorvane.ru \
                --identifier ru.quorvane.portal.desktop [--auto] [--screenshot FILE]

The app admits native calls only from its compiled-in portal host over HTTPS. So that the demo
needs neither a change to the machine nor a special build, it runs in private mount, network and
PID namespaces (root), with the end-to-end tests' harness: inside, the portal host name resolves
to a local HTTPS server whose certificate comes from an authority made for the run and trusted
through a bind-mounted copy of the system bundle. Nothing leaves the namespace: the network
holds only loopback, and the system handler is a recorder whose URLs are printed here.

With a usable $DISPLAY (X11) the window appears there; otherwise on a virtual display (Xvfb).
--auto runs every call at once, takes the network away and back to show the offline banner,
saves a screenshot and ends; without it the demo runs until the window is closed.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "e2e"))
sys.dont_write_bytecode = True

from harness import namespace  # noqa: E402
from harness.agent import AgentHub  # noqa: E402
from harness.notifications import Dunst  # noqa: E402
from harness.pki import SYSTEM_BUNDLE, Pki  # noqa: E402
from harness.servers import Journal, WebServer, tls_context  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.x11 import X11  # noqa: E402

PORTAL_ADDRESS = "127.0.0.1"
OTHER_ADDRESS = "127.0.0.3"  # other.test: names the demo links to; nothing listens there


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bin", required=True, help="the quorvane-portal program")
    p.add_argument("--portal-host", required=True, help="the program's compiled-in portal host")
    p.add_argument("--identifier", required=True, help="the program's application identifier")
    p.add_argument("--auto", action="store_true", help="run every call, screenshot, end")
    p.add_argument("--screenshot", default=os.path.join(tempfile.gettempdir(), "quorvane-demo.png"))
    p.add_argument("--timeout", type=float, default=3600, help="limit for the whole run, in seconds")
    return p.parse_args(argv)


def host_display():
    """The caller's X display, when its socket can be reached from inside the namespace."""
    display = os.environ.get("DISPLAY", "")
    if not display.startswith(":"):
        return None  # a TCP display is out of reach of the private network
    number = display[1:].split(".")[0]
    return display if os.path.exists(f"/tmp/.X11-unix/X{number}") else None


def prepare_world(root, portal_host, private_x):
    if private_x:
        namespace.mount_tmpfs("/tmp/.X11-unix")
    namespace.setup_network()
    subprocess.run(["ip", "addr", "add", f"{OTHER_ADDRESS}/8", "dev", "lo"], check=True, timeout=10)
    hosts = {portal_host: PORTAL_ADDRESS, "other.test": OTHER_ADDRESS}
    hosts_file = os.path.join(root, "hosts")
    with open(hosts_file, "w", encoding="ascii") as f:
        f.write("127.0.0.1 localhost\n::1 localhost\n")
        for name, address in hosts.items():
            f.write(f"{address} {name}\n")
    namespace.bind_mount(hosts_file, "/etc/hosts")
    pki = Pki(os.path.join(root, "pki"), list(hosts))
    namespace.bind_mount(pki.bundle, SYSTEM_BUNDLE)
    return pki


def start_session(root, display):
    """Xvfb (when display is None), a session bus, XDG folders and the URL recorder."""
    session = Session(root)
    if display is None:
        session.start()
    else:
        session.display = display
        session._start_bus()
        session._install_recorder()
    return session


def say(text):
    print(f"demo: {text}", flush=True)


def describe(report):
    if "call" in report:
        if report.get("leaves"):
            return f"{report['call']}  (leaves the page)"
        if "resolved" in report:
            return f"{report['call']}  ->  {report['resolved']}"
        return f"{report['call']}  rejected: {report['rejected']}"
    if "page" in report:
        if report["page"] == "second":
            return f"the window shows the second page at {report['at']}"
        return f"the demo page is loaded; bridge object: {json.dumps(report['bridge'], ensure_ascii=False)}"
    if "event" in report:
        return f"page heard '{report['event']}'; offline banner data-show={report['banner']}"
    if report.get("done"):
        return "every call answered"
    return json.dumps(report, ensure_ascii=False)


class Watcher:
    """Prints what the page reports and what the system handler is asked to open, once each."""

    def __init__(self, journal, session):
        self.journal = journal
        self.session = session
        self.reports_seen = 0
        self.opened_seen = 0

    def poll(self):
        new = self.journal.reports()[self.reports_seen:]
        self.reports_seen += len(new)
        for r in new:
            say(describe({k: v for k, v in r.items() if k not in ("server", "origin")}))
        opened = self.session.opened_urls()[self.opened_seen:]
        self.opened_seen += len(opened)
        for url in opened:
            say(f"opened by the system handler: {url}")
        return new

    def wait_for(self, predicate, seconds, proc):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if any(predicate(r) for r in self.poll()):
                return True
            if proc.poll() is not None:
                return False
            time.sleep(0.2)
        return False


def demo(args, root):
    display = host_display()
    pki = prepare_world(root, args.portal_host, private_x=display is None)
    journal = Journal()
    portal = WebServer("portal", PORTAL_ADDRESS, 443, HERE, journal, AgentHub(),
                       tls_context(pki.cert, pki.key))
    portal.route("/", file="index.html")
    portal.start()
    session = start_session(root, display)
    say(f"portal https://{args.portal_host}/ is served from {HERE}")
    say(f"the window is on display {session.display}"
        + ("" if display else " (virtual)"))
    # A notification server of its own on the demo's bus, so that notify shows something.
    dunst = Dunst(session, root) if shutil.which("dunst") else None
    if dunst is None:
        say("dunst is not installed: notify will answer that no notification server is available")

    env = session.env()
    if display and os.environ.get("XAUTHORITY"):
        env["XAUTHORITY"] = os.environ["XAUTHORITY"]
    if args.auto:
        env["QUORVANE_PORTAL_URL"] = f"https://{args.portal_host}/?auto"
    log_path = os.path.join(root, "shell.stderr")
    with open(log_path, "wb") as log:
        proc = subprocess.Popen([args.bin], env=env, stdout=log, stderr=log,
                                stdin=subprocess.DEVNULL, cwd=session.home)
    watcher = Watcher(journal, session)
    try:
        if args.auto:
            return auto_run(args, session, watcher, proc)
        if display is None:
            say("no display of yours can be reached, so nobody sees this window: --auto saves a"
                " screenshot instead")
        say("close the window, or press Ctrl-C, to end the demo")
        while proc.poll() is None:
            watcher.poll()
            time.sleep(0.2)
        watcher.poll()
        return 0
    finally:
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
        if dunst is not None:
            dunst.stop()
        session.stop()
        portal.stop()
        with open(log_path, "rb") as f:
            err = f.read().decode("utf-8", "replace").strip()
        if err:
            say("the app's standard error:\n" + err)


def auto_run(args, session, watcher, proc):
    if not watcher.wait_for(lambda r: r.get("done"), 90, proc):
        say("the demo page did not finish its calls")
        return 1
    x = X11(session.display, session.env())
    say("taking the network away")
    namespace.set_default_route(False)
    offline = watcher.wait_for(lambda r: r.get("event") == "offline", 30, proc)
    if offline:
        time.sleep(3)  # let the window repaint before the picture
        x.screenshot(args.screenshot)
        say(f"screenshot with the offline banner: {args.screenshot}")
    say("giving the network back")
    namespace.set_default_route(True)
    watcher.wait_for(lambda r: r.get("event") == "online", 30, proc)
    return 0 if offline else 1


def main(argv):
    args = parse_args(argv)
    args.bin = os.path.abspath(args.bin)
    if not os.access(args.bin, os.X_OK):
        print(f"demo: {args.bin} is not an executable program", file=sys.stderr)
        return 2
    return namespace.run_in_private_world(__file__, argv, "quorvane-demo-", lambda root: demo(args, root), args.timeout)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
