#!/usr/bin/env python3
"""The round trip of one desktop notification: the page's notify() to its answer, through the
shell, the session bus and a notification server, against a plain command's round trip.

    notify_round_trip.py --portal build-bench/src/app/quorvane-portal [--starts 5]

Runs in one world of the end-to-end harness (private namespaces, Xvfb, a session bus with the
harness's recording notification server). Each start of the shell may show 30 notifications (the
rate limit): the first is timed on its own (it connects to the bus), the other 29 together. Timed
in a cross-origin isolated page, whose clock steps by 20 us. Needs root, like the e2e tests.
"""

import argparse
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.dont_write_bytecode = True  # leave the source tree as it was

from harness import namespace, world as world_mod  # noqa: E402
from harness.env import Env  # noqa: E402

ISOLATED = {"Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp"}

TIMES = """
const bridge = window.__QUORVANE_NATIVE__;
const payload = (i) => ({kind: "message", title: "Сообщение " + i, body: "Текст сообщения", href: "/chat/1"});
async function timed(call) {
  const a = performance.now();
  const v = await call();
  return [performance.now() - a, v];
}
for (let i = 0; i < %(warmup)d; i++) await bridge.notificationPermission();
const command = [];
for (let i = 0; i < %(calls)d; i++) command.push((await timed(() => bridge.notificationPermission()))[0]);
const notify = [];
for (let i = 0; i < 30; i++) {
  const [t, v] = await timed(() => bridge.notify(payload(i)));
  if (v !== true) throw new Error("notify answered " + JSON.stringify(v));
  notify.push(t);
}
return {command, notify, isolated: self.crossOriginIsolated};
"""


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--portal", required=True, help="the quorvane-portal program")
    p.add_argument("--starts", type=int, default=5)
    p.add_argument("--calls", type=int, default=300, help="timed plain command calls per start")
    p.add_argument("--warmup", type=int, default=100)
    p.add_argument("--portal-host", default="portal.quorvane.ru")
    p.add_argument("--identifier", default="ru.quorvane.portal.desktop")
    p.add_argument("--timeout", type=float, default=900)
    return p.parse_args(argv)


def run_inside(args, root):
    world = world_mod.World(root, args.portal, args.portal_host, args.identifier, os.path.join(root, "artifacts"))
    world.prepare()
    world_mod.set_current(world)
    first, rest, command = [], [], []
    with Env("notify-bench") as env:
        with open(os.path.join(HERE, "pages", "round-trips.html"), "rb") as f:
            env.portal.route("/", body=f.read(), headers=ISOLATED)
        server = env.start_notification_server()
        for start in range(args.starts):
            mark = env.page_mark()
            app = env.start_shell()
            page = env.wait_page("round-trips", after=mark)
            times = page.run(TIMES % dict(warmup=args.warmup, calls=args.calls), timeout=300)
            app.kill()
            if not times["isolated"]:
                print("the page was not cross-origin isolated: 1 ms clock steps", file=sys.stderr)
            first.append(times["notify"][0] * 1000)
            rest += [t * 1000 for t in times["notify"][1:]]
            command += [t * 1000 for t in times["command"]]
            print(f"start {start + 1}: first notify {first[-1]:.0f} us, then median"
                  f" {statistics.median(times['notify'][1:]) * 1000:.0f} us; plain command median"
                  f" {statistics.median(times['command']) * 1000:.0f} us")
        shown = len(server.notifies())
        handlers = {m: [c["handler_us"] for c in server.calls(m)] for m in ("GetCapabilities", "Notify")}
    print(f"\n{args.starts} starts, {shown} notifications at the server")
    print(f"first notify of a start (connects to the bus), median: {statistics.median(first):.0f} us")
    print(f"notify, median of {len(rest)}: {statistics.median(rest):.0f} us;"
          f" p95 {sorted(rest)[int(0.95 * (len(rest) - 1))]:.0f} us")
    print("of it in the test server's own handlers, median: " + ", ".join(
        f"{m} {statistics.median(t):.0f} us" for m, t in handlers.items()))
    print(f"plain command (native_notification_permission), median of {len(command)}:"
          f" {statistics.median(command):.0f} us")
    return 0


def main(argv):
    args = parse_args(argv)
    args.portal = os.path.abspath(args.portal)
    return namespace.run_in_private_world(__file__, argv, "quorvane-bench-", lambda root: run_inside(args, root), args.timeout)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
