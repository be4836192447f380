#!/usr/bin/env python3
"""Whole-program benchmarks: the shell against a bare web-view window and, when installed, other
programs that show a web page in a window, all on the same portal page.

    run.py --portal build-bench/src/app/quorvane-portal \\
           --baseline build-bench/bench/baseline/quorvane-baseline [--runs 10] [--calls 1000]

All programs run in one world of the end-to-end harness (private namespaces, Xvfb, the portal
served over HTTPS with a test authority), in turn, each start with a fresh profile. For each
start: the time from the spawn to the portal page's `load` event, to the loader page's and the
portal page's first frame on the screen (read from the X server's framebuffer), the memory of the
whole process tree a moment after that, and, for the shell and the bare window, the round trip of
a page-to-native call. Needs root, like the e2e tests. Prints the figures as ratios to the bare
window and as absolute values; --json keeps every sample.
"""

import argparse
import datetime
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.dont_write_bytecode = True  # leave the source tree as it was

from harness import namespace, servers, world as world_mod  # noqa: E402
from harness.env import Env  # noqa: E402
from harness.waiting import wait_until  # noqa: E402
from programs import LEAVE_FOR, Program  # noqa: E402

SHELL, BASELINE = "shell", "baseline"
PAGES = os.path.join(HERE, "pages")
# WebKit coarsens the page clock (performance.now) to 1 ms steps unless the document is
# cross-origin isolated, where it steps by 20 us; round trips are timed in such a page, reached
# from the portal page by an ordinary same-origin navigation once the start has been measured.
ISOLATED = {"Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp"}
ROUND_TRIP_PAGE = "/round-trips"

# The page calls each program's cheapest admitted way to native code and back: the shell's IPC
# entry point with a command that only answers, and the baseline's echoing message handler.
CALLS = {
    SHELL: ('() => window.__QUORVANE_IPC__.invoke("native_notification_permission", {})',
            '(v) => v === "granted"'),
    BASELINE: ('() => window.webkit.messageHandlers.echo.postMessage('
               '{ cmd: "native_notification_permission", args: {} })',
               '(v) => v && v.cmd === "native_notification_permission"'),
}


ROUND_TRIPS = """
const call = %(call)s, good = %(good)s;
for (let i = 0; i < %(warmup)d; i++) await call();
// The clock's step in this page: samples are no finer than this.
let step = Infinity;
for (let k = 0; k < 200; k++) {
  const a = performance.now();
  let b = a;
  while (b === a) b = performance.now();
  step = Math.min(step, b - a);
}
const samples = new Array(%(calls)d);
for (let i = 0; i < samples.length; i++) {
  const a = performance.now();
  const v = await call();
  samples[i] = performance.now() - a;
  if (!good(v)) throw new Error("unexpected answer: " + JSON.stringify(v));
}
return { samples, step, isolated: self.crossOriginIsolated };
"""

MEMORY_KINDS = ("pss", "uss", "pss_anon", "pss_file", "rss")

# Colours the runner finds the pages by on the screen: the loader page's canvas (its stylesheet's
# --canvas, all over its window) and the band of the benchmark's portal page (pages/portal.html).
SCREEN_SIGNATURES = {"loader": "#f5f7fa", "portal": "#1b8a6b"}

# Other programs that show a web page in a window of their own, run when installed
# (scripts/install-deps.sh --bench). Each start gets a fresh home folder, so a fresh profile.
PEERS = ("surf", "epiphany", "chromium")


class Contender:
    """One program of the run, as it is started: argv may be a function of the start's folder."""

    def __init__(self, key, label, argv, env=None, calls=None, loader=False, fresh_home=False,
                 prepare=None):
        self.key = key
        self.label = label
        self.argv = argv
        self.env = env or {}
        self.calls = calls  # the round trip's call and check, for programs that have one
        self.loader = loader  # whether it shows the loader page before the portal
        self.fresh_home = fresh_home
        self.prepare = prepare


def contenders(args, url, ca):
    shell_env = dict(args.shell_env)
    found = [Contender(SHELL, _label("this shell", shell_env), [args.portal], shell_env,
                       CALLS[SHELL], loader=True)]
    for number, variant in enumerate(args.shell_variant, 1):
        variant_env = dict(shell_env, **variant)
        found.append(Contender(f"{SHELL}-{number}", _label("this shell", variant_env), [args.portal],
                               variant_env, CALLS[SHELL], loader=True))
    found.append(Contender(BASELINE, "bare WebKitGTK, default", [args.baseline, url],
                           calls=CALLS[BASELINE]))
    if args.baseline_compositing_off:
        found.append(Contender(f"{BASELINE}-nocomp", "bare WebKitGTK, compositing off",
                               [args.baseline, url], {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"},
                               CALLS[BASELINE]))
    for peer in args.peers:
        found.append(_peer(peer, url, ca))
    return found


def _peer(name, url, ca):
    if name == "surf":
        return Contender("surf", "surf", ["surf", url], fresh_home=True)
    if name == "epiphany":
        # A profile folder of its own makes a fresh, persistent profile, as a new user's. Its
        # content filter is turned off: a fresh profile first downloads the filter list and shows
        # no page until that ends, which in this world without a name server is a 10 s timeout.
        return Contender("epiphany", "GNOME Web", lambda root: [
            "epiphany", f"--profile={os.path.join(root, 'profile')}", url],
            {"GSETTINGS_BACKEND": "keyfile"}, fresh_home=True, prepare=_epiphany_settings)
    if name == "chromium":
        # As root the browser refuses to start with its sandbox; it trusts certificates from the
        # NSS store in the home folder, which gets the test authority before the start.
        return Contender("chromium", "Chromium --app", lambda root: [
            "chromium", "--no-sandbox", f"--user-data-dir={os.path.join(root, 'profile')}",
            f"--app={url}"], fresh_home=True, prepare=_nss_trust(ca))
    raise ValueError(name)


def _epiphany_settings(_root, run_env):
    folder = os.path.join(run_env["XDG_CONFIG_HOME"], "glib-2.0", "settings")
    os.makedirs(folder)
    with open(os.path.join(folder, "keyfile"), "w", encoding="utf-8") as f:
        f.write("[org/gnome/epiphany/web]\nenable-adblock=false\n")


def _nss_trust(ca):
    def prepare(_root, run_env):
        store = "sql:" + os.path.join(run_env["HOME"], ".pki", "nssdb")
        os.makedirs(store[4:])
        subprocess.run(["certutil", "-d", store, "-N", "--empty-password"], check=True,
                       capture_output=True, timeout=30)
        subprocess.run(["certutil", "-d", store, "-A", "-t", "C,,", "-n", "test authority", "-i", ca],
                       check=True, capture_output=True, timeout=30)
    return prepare


def _label(name, env):
    return name + "".join(f", {k}={v}" for k, v in env.items())


def _name_value(text):
    name, equals, value = text.partition("=")
    if not name or not equals:
        raise argparse.ArgumentTypeError(f"not NAME=VALUE: {text!r}")
    return name, value


def _variant(text):
    return dict(_name_value(part) for part in text.split(","))


def _peers(text):
    if text == "auto":
        return [p for p in PEERS if shutil.which(p)]
    if text == "none":
        return []
    names = [p for p in text.split(",") if p]
    for p in names:
        if p not in PEERS:
            raise argparse.ArgumentTypeError(f"unknown program {p!r} (known: {', '.join(PEERS)})")
    return names


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--portal", required=True, help="the quorvane-portal program")
    p.add_argument("--baseline", required=True, help="the quorvane-baseline program")
    p.add_argument("--screen-watch", help="the quorvane-screen-watch program (default: the one"
                   " built beside the baseline, in the build's bench folder)")
    p.add_argument("--runs", type=int, default=10, help="measured starts of each program")
    p.add_argument("--calls", type=int, default=1000, help="timed round trips per start")
    p.add_argument("--warmup", type=int, default=200, help="untimed round trips before them")
    p.add_argument("--settle", type=float, default=2.0, help="seconds after load before memory is read")
    p.add_argument("--peers", type=_peers, default="auto",
                   help="other programs to run: 'auto' (those installed of surf, epiphany, chromium),"
                   " 'none', or a comma-separated list")
    p.add_argument("--baseline-compositing-off", action="store_true",
                   help="also run the bare window with WEBKIT_DISABLE_COMPOSITING_MODE=1")
    p.add_argument("--shell-env", type=_name_value, action="append", default=[], metavar="NAME=VALUE",
                   help="environment for every start of the shell (repeatable)")
    p.add_argument("--shell-variant", type=_variant, action="append", default=[],
                   metavar="NAME=VALUE[,NAME=VALUE...]",
                   help="also run the shell with this environment, as a row of its own (repeatable)")
    p.add_argument("--shots", help="keep screenshots (PNG) of the frames in which the pages were"
                   " first seen, for the first measured start of each program, in this folder")
    p.add_argument("--logs", help="keep each start's standard error in this folder")
    p.add_argument("--keep-alive", action="store_true",
                   help="the test servers speak HTTP/1.1 and keep connections open, as a real"
                        " portal does (otherwise they close every connection after one answer)")
    p.add_argument("--portal-host", default="portal.quorvane.ru", help="the shell's compiled-in portal host")
    p.add_argument("--identifier", default="ru.quorvane.portal.desktop")
    p.add_argument("--json", help="write every sample here")
    p.add_argument("--timeout", type=float, default=3600, help="limit for the whole run, in seconds")
    return p.parse_args(argv)


class ScreenWatch:
    """The screen watcher (bench/screen/screen_watch.cpp) on the session's framebuffer: which of
    the pages' colours the screen shows, and since when."""

    def __init__(self, program, framebuffer, shots_dir=None):
        argv = [program, framebuffer] + [f"{n}={c}" for n, c in SCREEN_SIGNATURES.items()]
        if shots_dir:
            argv += ["--shots", shots_dir]
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        self.changes = []  # (time.time(), names shown), in order
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        wait_until(lambda: self.changes or self.proc.poll() is not None, 10, "the screen watcher")
        if not self.changes:
            raise RuntimeError(f"the screen watcher ended (status {self.proc.returncode})")

    def _read(self):
        for line in self.proc.stdout:
            when, names = line.split()
            self.changes.append((float(when), frozenset() if names == "-" else frozenset(names.split(","))))

    def shown_now(self):
        return self.changes[-1][1]

    def first_shown(self, name, since, until=math.inf):
        """When `name` first showed in [since, until), or None."""
        for when, names in list(self.changes):
            if since <= when < until and name in names:
                return when
        return None

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


class Bench:
    def __init__(self, env, args, screen, shots_dir):
        self.env = env
        self.args = args
        self.screen = screen
        self.shots_dir = shots_dir
        self.log_dir = args.logs or tempfile.mkdtemp(prefix="logs-", dir=env.root)
        env.portal.route("/", body=_page("portal.html"))
        env.portal.route(ROUND_TRIP_PAGE, body=_page("round-trips.html"), headers=ISOLATED)
        self.arrivals = _stamp_requests()

    def measure(self, contender, shots_name=None):
        """One start: spawn, wait for load and the page on the screen, read memory, time round
        trips (where the program has them), close."""
        env, args, c = self.env, self.args, contender
        # A page of the previous start still on the screen would pass for this one's.
        wait_until(lambda: not self.screen.shown_now(), 20, "the screen to show no page", interval=0.02)
        report_mark, page_mark, arrival_mark = len(env.reports()), env.page_mark(), len(self.arrivals)
        program = Program(env, c.key, c.argv, self.log_dir, c.env, c.fresh_home, c.prepare)
        spawned = program.spawned_at
        trips = None
        try:
            load = self._wait_load(program, report_mark)
            portal_shown = wait_until(lambda: self.screen.first_shown("portal", spawned), 30,
                                      f"the portal page on the screen of {c.key}", interval=0.02)
            time.sleep(max(0.0, load["wall"] / 1000 + args.settle - time.time()))
            memory = program.memory_kib()
            if c.calls:
                page = env.wait_page("bench", after=page_mark, timeout=30)
                mark = env.page_mark()
                page.run(LEAVE_FOR % ROUND_TRIP_PAGE)
                page = env.wait_page("round-trips", after=mark, timeout=30)
                call, good = c.calls
                trips = page.run(ROUND_TRIPS % dict(call=call, good=good, calls=args.calls,
                                                    warmup=args.warmup), timeout=300)
        except BaseException:
            sys.stderr.write(f"--- {c.key} (pid {program.pid}) stderr:\n{program.stderr()[-3000:]}\n")
            raise
        finally:
            program.close()
        loader_shown = self.screen.first_shown("loader", spawned, portal_shown) if c.loader else None
        self._keep_shots(spawned, shots_name)
        since_spawn = [((t - spawned) * 1000, server, path, port)
                       for t, server, path, port in self.arrivals[arrival_mark:]]
        result = {
            "load_ms": load["wall"] - spawned * 1000,
            "loader_screen_ms": (loader_shown - spawned) * 1000 if loader_shown else None,
            "portal_screen_ms": (portal_shown - spawned) * 1000,
            # Requests for the portal's "/": the loader's probe and then the navigation for the
            # shell, the navigation alone for the others.
            "portal_requests_ms": [t for t, server, path, _ in since_spawn
                                   if server == "portal" and path == "/"],
            "load_report_arrived_ms": next(t for t, _, path, _ in since_spawn if path == "/report"),
            "document_ms": _document_timeline(load, spawned),
            "memory_by_process": {f"{name}[{pid}]": m for (pid, name), m in sorted(memory.items())},
            # One client port is one TCP connection: the loader's probe and the navigation after
            # it share one when the server keeps it open.
            "portal_connections": len({port for _, server, path, port in since_spawn
                                       if server == "portal" and path == "/"}),
            # Those left once the page has loaded (the loader's own included, if it lingers).
            "web_processes": sum(1 for _, name in memory if name.startswith("WebKitWebProc")),
        }
        if trips:
            result.update({
                "round_trip_us": [s * 1000 for s in trips["samples"]],
                "clock_step_us": trips["step"] * 1000,
                "isolated": trips["isolated"],
            })
        for what in MEMORY_KINDS:
            result[what + "_kib"] = sum(m[what] for m in memory.values())
        return result

    def _keep_shots(self, spawned, name):
        """Turns the frames the watcher kept since the spawn into PNG files (only for `name`)."""
        if not self.shots_dir:
            return
        for entry in sorted(os.listdir(self.shots_dir)):
            path = os.path.join(self.shots_dir, entry)
            stamp, _, shown = entry.removesuffix(".xwd").partition("-")
            if name and float(stamp) >= spawned:
                target = os.path.join(self.args.shots,
                                      f"{name}-{shown}-{(float(stamp) - spawned) * 1000:.0f}ms.png")
                subprocess.run(["convert", f"xwd:{path}", target], check=False, timeout=60)
            os.remove(path)

    def _wait_load(self, program, mark):
        def loaded():
            if not program.running():
                raise AssertionError(f"{program.kind} ended (status {program.proc.returncode}) before"
                                     " the portal page loaded")
            for report in self.env.reports()[mark:]:
                if report.get("event") == "bench-load":
                    return report
            return None
        return wait_until(loaded, 60, f"the portal page to load in {program.kind}", interval=0.02)


# Milestones of the portal document's navigation timing entry, in the order they happen.
MILESTONES = ("startTime", "requestStart", "responseStart", "responseEnd", "domInteractive",
              "domContentLoadedEventStart", "loadEventStart")


def _document_timeline(load, spawned_at):
    """The portal document's milestones in ms since the spawn (the page's clock: performance)."""
    origin = load["timeOrigin"] - spawned_at * 1000
    entry = load.get("navigation") or {}
    timeline = {m: origin + entry[m] for m in MILESTONES if isinstance(entry.get(m), (int, float))}
    for resource in load.get("resources") or []:
        if resource.get("name", "").endswith("/agent.js"):
            timeline["agent.js responseEnd"] = origin + resource["responseEnd"]
    return timeline


def _page(name):
    with open(os.path.join(PAGES, name), "rb") as f:
        return f.read()


def _stamp_requests():
    """Notes the arrival time, server, path and client port of every request the test servers
    answer."""
    arrivals = []
    respond = servers.WebServer._respond

    def _respond(self, handler):
        path = urllib.parse.urlsplit(handler.path).path
        arrivals.append((time.time(), self.name, path, handler.client_address[1]))
        return respond(self, handler)

    servers.WebServer._respond = _respond
    return arrivals


# --- figures ---

def percentile(values, p):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(p / 100 * len(ordered)) - 1)]


def _median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def summarise(results):
    out = {}
    for key, runs in results.items():
        loads = [r["load_ms"] for r in runs]
        first = [r["portal_requests_ms"][0] for r in runs]
        navigation = [r["portal_requests_ms"][-1] for r in runs]
        milestones = [m for m in runs[0]["document_ms"] if all(m in r["document_ms"] for r in runs)]
        out[key] = {
            "load_ms": [statistics.median(loads), min(loads), max(loads)],
            "loader_screen_ms": _median(r["loader_screen_ms"] for r in runs),
            "loader_seen_in": sum(r["loader_screen_ms"] is not None for r in runs),
            "portal_screen_ms": [_median(r["portal_screen_ms"] for r in runs),
                                 min(r["portal_screen_ms"] for r in runs),
                                 max(r["portal_screen_ms"] for r in runs)],
            "document_ms": {m: statistics.median(r["document_ms"][m] for r in runs) for m in milestones},
            "first_portal_request_ms": statistics.median(first),
            "navigation_request_ms": statistics.median(navigation),
            "navigation_to_load_ms": statistics.median(r["load_ms"] - r["portal_requests_ms"][-1]
                                                       for r in runs),
            "round_trip_us": None,
            "portal_connections": statistics.median(r["portal_connections"] for r in runs),
            "web_processes": statistics.median(r["web_processes"] for r in runs),
        }
        if "round_trip_us" in runs[0]:
            trips = [s for r in runs for s in r["round_trip_us"]]
            out[key].update({
                "round_trip_us": [statistics.median(trips), percentile(trips, 95)],
                "round_trip_run_medians_us": [statistics.median(r["round_trip_us"]) for r in runs],
                "clock_step_us": max(r["clock_step_us"] for r in runs),
            })
        for what in MEMORY_KINDS:
            out[key][what + "_mib"] = statistics.median(r[what + "_kib"] for r in runs) / 1024
    return out


def _ratio_cell(value, reference, unit, digits=0):
    if value is None:
        return "—"
    ratio = f"{value / reference:.2f}" if reference else "?"
    return f"{ratio} ({value:.{digits}f} {unit})"


def markdown_table(summary, labels):
    """The figures as ratios to the bare window in its default mode, with the absolute medians.

    The loader's time is set against the bare window's page on the screen: the bare window shows
    no loader, and what a user waits for first is something on the screen."""
    b = summary[BASELINE]
    lines = ["| program | start → page `load` | start → loader on screen | start → portal on screen"
             " | PSS of the process tree | of it anonymous | command round trip |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    for key, s in summary.items():
        trip = s["round_trip_us"][0] if s["round_trip_us"] else None
        base_trip = b["round_trip_us"][0] if b["round_trip_us"] else None
        cells = [
            _ratio_cell(s["load_ms"][0], b["load_ms"][0], "ms"),
            _ratio_cell(s["loader_screen_ms"], b["portal_screen_ms"][0], "ms"),
            _ratio_cell(s["portal_screen_ms"][0], b["portal_screen_ms"][0], "ms"),
            _ratio_cell(s["pss_mib"], b["pss_mib"], "MiB", 1),
            _ratio_cell(s["pss_anon_mib"], b["pss_anon_mib"], "MiB", 1),
            _ratio_cell(trip, base_trip, "µs"),
        ]
        lines.append(f"| {labels[key]} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def print_table(summary, args):
    keys = list(summary)
    width = max(10, *(len(k) + 1 for k in keys))

    def row(name, values, digits=1):
        cells = "".join(f"{'-' if v is None else f'{v:.{digits}f}':>{width}}" for v in values)
        print(f"{name:40}{cells}")

    def trip(key, index):
        t = summary[key]["round_trip_us"]
        return t[index] if t else None

    print(f"\n{args.runs} starts of each, {args.calls} timed round trips per start"
          f" (after {args.warmup} untimed); absolute medians\n")
    print(f"{'':40}" + "".join(f"{k:>{width}}" for k in keys))
    row("start to load, median (ms)", [summary[k]["load_ms"][0] for k in keys])
    row("start to load, min (ms)", [summary[k]["load_ms"][1] for k in keys])
    row("start to load, max (ms)", [summary[k]["load_ms"][2] for k in keys])
    row("start to loader on screen (ms)", [summary[k]["loader_screen_ms"] for k in keys])
    row("start to portal on screen, median (ms)", [summary[k]["portal_screen_ms"][0] for k in keys])
    row("start to portal on screen, min (ms)", [summary[k]["portal_screen_ms"][1] for k in keys])
    row("start to portal on screen, max (ms)", [summary[k]["portal_screen_ms"][2] for k in keys])
    row("  start to first portal request (ms)", [summary[k]["first_portal_request_ms"] for k in keys])
    row("  start to portal navigation (ms)", [summary[k]["navigation_request_ms"] for k in keys])
    row("  portal navigation to load (ms)", [summary[k]["navigation_to_load_ms"] for k in keys])
    row("PSS of process tree, median (MiB)", [summary[k]["pss_mib"] for k in keys])
    row("  of it anonymous, median (MiB)", [summary[k]["pss_anon_mib"] for k in keys])
    row("  connections of the requests for /, median", [summary[k]["portal_connections"] for k in keys])
    row("web processes after load, median", [summary[k]["web_processes"] for k in keys])
    row("round trip, median (us)", [trip(k, 0) for k in keys])
    row("round trip, p95 (us)", [trip(k, 1) for k in keys])
    print("\nthe portal document's own timeline, median ms since the spawn:")
    milestones = [m for m in MILESTONES + ("agent.js responseEnd",)
                  if any(m in summary[k]["document_ms"] for k in keys)]
    for m in milestones:
        row(f"  {m}", [summary[k]["document_ms"].get(m) for k in keys])
    for key in keys:
        s = summary[key]
        if s.get("round_trip_run_medians_us"):
            medians = " ".join(f"{m:.0f}" for m in s["round_trip_run_medians_us"])
            print(f"round-trip median of each start, {key} (us, page clock step {s['clock_step_us']:.0f}):"
                  f" {medians}")
        if s["loader_screen_ms"] is not None and s["loader_seen_in"] < args.runs:
            print(f"{key}: the loader page was seen on the screen in {s['loader_seen_in']} of"
                  f" {args.runs} starts")


def print_memory(results):
    """Median memory per kind of process: where the memory is."""
    for what in ("pss", "pss_anon"):
        print(f"\n{what.upper().replace('_', ' ')} by process, median over starts (MiB):")
        for kind, runs in results.items():
            by_name = {}
            for r in runs:
                totals = {}
                for key, m in r["memory_by_process"].items():
                    name = key.split("[", 1)[0]
                    totals[name] = totals.get(name, 0) + m[what]
                for name, kib in totals.items():
                    by_name.setdefault(name, []).append(kib)
            parts = ", ".join(f"{n} {statistics.median(v) / 1024:.1f}" for n, v in sorted(by_name.items()))
            print(f"  {kind:16} {parts}")


def _describe(key, r):
    text = f"{key:16}: load {r['load_ms']:7.1f} ms"
    if r["loader_screen_ms"] is not None:
        text += f", loader shown {r['loader_screen_ms']:7.1f} ms"
    text += (f", portal shown {r['portal_screen_ms']:7.1f} ms, PSS {r['pss_kib'] / 1024:6.1f} MiB"
             f" (anonymous {r['pss_anon_kib'] / 1024:5.1f})")
    if "round_trip_us" in r:
        text += f", round trip median {statistics.median(r['round_trip_us']):7.1f} us"
    return text


def run_inside(args, root):
    world = world_mod.World(root, args.portal, args.portal_host, args.identifier,
                            os.path.join(root, "artifacts"))
    world.prepare()
    world_mod.set_current(world)
    if args.keep_alive:
        servers._Handler.protocol_version = "HTTP/1.1"
    # The X server keeps its screen in a file here, in memory, for the screen watcher to read.
    framebuffer_dir = os.path.join(root, "framebuffer")
    os.makedirs(framebuffer_dir)
    namespace.mount_tmpfs(framebuffer_dir)
    shots_dir = None
    if args.shots:
        shots_dir = os.path.join(framebuffer_dir, "shots")
        os.makedirs(shots_dir)
    started = datetime.datetime.now().isoformat(timespec="seconds")
    with Env("bench", framebuffer_dir=framebuffer_dir) as env:
        everyone = contenders(args, env.portal_url, world.pki.ca)
        print("programs: " + "; ".join(f"{c.key} = {c.label}" for c in everyone))
        screen = ScreenWatch(args.screen_watch, env.session.framebuffer, shots_dir)
        try:
            bench = Bench(env, args, screen, shots_dir)
            # One untimed start of each first: every program's files come into the page cache.
            for c in everyone:
                bench.measure(c)
            results = {c.key: [] for c in everyone}
            for i in range(args.runs):
                # In turn, each round starting one program further on, so that no program always
                # follows the same other one.
                shift = i % len(everyone)
                for c in everyone[shift:] + everyone[:shift]:
                    r = bench.measure(c, shots_name=c.key if i == 0 else None)
                    results[c.key].append(r)
                    print(f"run {i + 1:2}/{args.runs} {_describe(c.key, r)}")
        finally:
            screen.stop()
    labels = {c.key: c.label for c in everyone}
    summary = summarise(results)
    print_table(summary, args)
    print_memory(results)
    print(f"\nratios to the bare window in its default mode (absolute medians in brackets),"
          f" {args.runs} starts of each:\n")
    print(markdown_table(summary, labels))
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({"started": started, "args": vars(args), "labels": labels, "summary": summary,
                       "results": results}, f, indent=1)
    return 0


def main(argv):
    args = parse_args(argv)
    args.portal, args.baseline = os.path.abspath(args.portal), os.path.abspath(args.baseline)
    if args.screen_watch is None:
        args.screen_watch = os.path.join(os.path.dirname(os.path.dirname(args.baseline)),
                                         "quorvane-screen-watch")
    args.screen_watch = os.path.abspath(args.screen_watch)
    for program in (args.portal, args.baseline, args.screen_watch):
        if not os.access(program, os.X_OK):
            print(f"bench: {program} is not an executable program", file=sys.stderr)
            return 2
    for program in args.peers + (["certutil"] if "chromium" in args.peers else []):
        if not shutil.which(program):
            print(f"bench: {program} is not installed (scripts/install-deps.sh --bench)", file=sys.stderr)
            return 2
    if args.json:
        args.json = os.path.abspath(args.json)
    for folder in ("shots", "logs"):
        if getattr(args, folder):
            setattr(args, folder, os.path.abspath(getattr(args, folder)))
            os.makedirs(getattr(args, folder), exist_ok=True)
    return namespace.run_in_private_world(__file__, argv, "quorvane-bench-", lambda root: run_inside(args, root), args.timeout)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
