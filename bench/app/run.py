#!/usr/bin/env python3
"""Whole-program benchmarks: the shell against a bare web-view window, on the same portal page.

    run.py --portal build-bench/src/app/quorvane-portal \\
           --baseline build-bench/bench/baseline/quorvane-baseline [--runs 10] [--calls 1000]

Both programs run in one world of the end-to-end harness (private namespaces, Xvfb, the portal
served over HTTPS with a test authority), alternately, each start with a fresh profile. For each
start: the time from the spawn to the portal page's `load` event, the memory of the whole process
tree a moment after that, and the round trip of a page-to-native call. Needs root, like the e2e
tests. Prints a table; --json keeps every sample.
"""

import argparse
import datetime
import json
import math
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.dont_write_bytecode = True  # leave the source tree as it was

from harness import namespace, world as world_mod  # noqa: E402
from harness.env import Env  # noqa: E402
from harness.waiting import wait_until  # noqa: E402
from programs import Program  # noqa: E402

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

# Leaves the page only once the agent has handed this script's result back, so that the
# navigation cannot cut that answer off.
LEAVE_FOR = """
const fetch0 = window.fetch;
window.fetch = function (url) {
  const sent = fetch0.apply(this, arguments);
  if (url === "/agent/result") sent.finally(() => location.assign(%r));
  return sent;
};
return true;
"""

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


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--portal", required=True, help="the quorvane-portal program")
    p.add_argument("--baseline", required=True, help="the quorvane-baseline program")
    p.add_argument("--runs", type=int, default=10, help="measured starts of each program")
    p.add_argument("--calls", type=int, default=1000, help="timed round trips per start")
    p.add_argument("--warmup", type=int, default=200, help="untimed round trips before them")
    p.add_argument("--settle", type=float, default=2.0, help="seconds after load before memory is read")
    p.add_argument("--portal-host", default="portal.quorvane.ru", help="the shell's compiled-in portal host")
    p.add_argument("--identifier", default="ru.quorvane.portal.desktop")
    p.add_argument("--json", help="write every sample here")
    p.add_argument("--timeout", type=float, default=1800, help="limit for the whole run, in seconds")
    return p.parse_args(argv)


class Bench:
    def __init__(self, env, args):
        self.env = env
        self.args = args
        self.log_dir = tempfile.mkdtemp(prefix="logs-", dir=env.root)
        env.portal.route("/", body=_page("portal.html"))
        env.portal.route(ROUND_TRIP_PAGE, body=_page("round-trips.html"), headers=ISOLATED)
        self.arrivals = _stamp_requests(env.journal)

    def argv(self, kind):
        if kind == SHELL:
            return [self.args.portal]
        return [self.args.baseline, self.env.portal_url]

    def measure(self, kind):
        """One start: spawn, wait for load, read memory, time round trips, close."""
        env, args = self.env, self.args
        report_mark, page_mark, arrival_mark = len(env.reports()), env.page_mark(), len(self.arrivals)
        program = Program(env, kind, self.argv(kind), self.log_dir)
        try:
            load = self._wait_load(program, report_mark)
            time.sleep(max(0.0, load["wall"] / 1000 + args.settle - time.time()))
            memory = program.memory_kib()
            page = env.wait_page("bench", after=page_mark, timeout=30)
            mark = env.page_mark()
            page.run(LEAVE_FOR % ROUND_TRIP_PAGE)
            page = env.wait_page("round-trips", after=mark, timeout=30)
            call, good = CALLS[kind]
            trips = page.run(ROUND_TRIPS % dict(call=call, good=good, calls=args.calls,
                                                warmup=args.warmup), timeout=300)
        except BaseException:
            sys.stderr.write(f"--- {kind} (pid {program.pid}) stderr:\n{program.stderr()[-3000:]}\n")
            raise
        finally:
            program.close()
        since_spawn = [((t - program.spawned_at) * 1000, server, path, method)
                       for t, server, path, method in self.arrivals[arrival_mark:]]
        result = {
            "load_ms": load["wall"] - program.spawned_at * 1000,
            # Requests for the portal's "/": the loader's probe and then the navigation for the
            # shell, the navigation alone for the baseline.
            "portal_requests_ms": [t for t, server, path, _ in since_spawn
                                   if server == "portal" and path == "/"],
            "load_report_arrived_ms": next(t for t, _, path, _ in since_spawn if path == "/report"),
            "document_ms": _document_timeline(load, program.spawned_at),
            "memory_by_process": {f"{name}[{pid}]": m for (pid, name), m in sorted(memory.items())},
            "round_trip_us": [s * 1000 for s in trips["samples"]],
            "clock_step_us": trips["step"] * 1000,
            "isolated": trips["isolated"],
        }
        for what in MEMORY_KINDS:
            result[what + "_kib"] = sum(m[what] for m in memory.values())
        return result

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


def _stamp_requests(journal):
    """Notes the arrival time of every request, by wrapping the journal the servers write to."""
    arrivals = []
    add = journal.add_request

    def add_request(**kw):
        arrivals.append((time.time(), kw["server"], kw["path"], kw["method"]))
        return add(**kw)

    journal.add_request = add_request
    return arrivals


# --- figures ---

def percentile(values, p):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(p / 100 * len(ordered)) - 1)]


def summarise(results):
    out = {}
    for kind, runs in results.items():
        loads = [r["load_ms"] for r in runs]
        trips = [s for r in runs for s in r["round_trip_us"]]
        first = [r["portal_requests_ms"][0] for r in runs]
        navigation = [r["portal_requests_ms"][-1] for r in runs]
        out[kind] = {
            "load_ms": [statistics.median(loads), min(loads), max(loads)],
            "document_ms": {m: statistics.median(r["document_ms"][m] for r in runs)
                            for m in runs[0]["document_ms"]},
            "first_portal_request_ms": statistics.median(first),
            "navigation_request_ms": statistics.median(navigation),
            "navigation_to_load_ms": statistics.median(r["load_ms"] - r["portal_requests_ms"][-1]
                                                       for r in runs),
            "round_trip_us": [statistics.median(trips), percentile(trips, 95)],
            "round_trip_run_medians_us": [statistics.median(r["round_trip_us"]) for r in runs],
            "clock_step_us": max(r["clock_step_us"] for r in runs),
        }
        for what in MEMORY_KINDS:
            out[kind][what + "_mib"] = statistics.median(r[what + "_kib"] for r in runs) / 1024
    return out


def print_table(summary, args):
    s, b = summary[SHELL], summary[BASELINE]
    rows = [
        ("start to load, median (ms)", s["load_ms"][0], b["load_ms"][0]),
        ("start to load, min (ms)", s["load_ms"][1], b["load_ms"][1]),
        ("start to load, max (ms)", s["load_ms"][2], b["load_ms"][2]),
        ("  start to first portal request (ms)", s["first_portal_request_ms"], b["first_portal_request_ms"]),
        ("  start to portal navigation (ms)", s["navigation_request_ms"], b["navigation_request_ms"]),
        ("  portal navigation to load (ms)", s["navigation_to_load_ms"], b["navigation_to_load_ms"]),
        ("PSS of process tree, median (MiB)", s["pss_mib"], b["pss_mib"]),
        ("  of it anonymous, median (MiB)", s["pss_anon_mib"], b["pss_anon_mib"]),
        ("round trip, median (us)", s["round_trip_us"][0], b["round_trip_us"][0]),
        ("round trip, p95 (us)", s["round_trip_us"][1], b["round_trip_us"][1]),
    ]
    print(f"\n{args.runs} starts of each, {args.calls} timed round trips per start"
          f" (after {args.warmup} untimed); page clock step: shell {s['clock_step_us']:.0f} us,"
          f" baseline {b['clock_step_us']:.0f} us\n")
    print(f"{'':40} {'shell':>10} {'baseline':>10} {'shell/base':>10}")
    for name, sv, bv in rows:
        ratio = f"{sv / bv:10.2f}" if bv else f"{'-':>10}"
        print(f"{name:40} {sv:10.1f} {bv:10.1f} {ratio}")
    print("\nthe portal document's own timeline, median ms since the spawn:")
    for m in s["document_ms"]:
        if m in b["document_ms"]:
            print(f"  {m:38} {s['document_ms'][m]:10.1f} {b['document_ms'][m]:10.1f}")
    for kind in (SHELL, BASELINE):
        medians = " ".join(f"{m:.0f}" for m in summary[kind]["round_trip_run_medians_us"])
        print(f"round-trip median of each start, {kind} (us): {medians}")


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
            print(f"  {kind:9} {parts}")


def run_inside(args, root):
    world = world_mod.World(root, args.portal, args.portal_host, args.identifier,
                            os.path.join(root, "artifacts"))
    world.prepare()
    world_mod.set_current(world)
    started = datetime.datetime.now().isoformat(timespec="seconds")
    with Env("bench") as env:
        bench = Bench(env, args)
        # One untimed start of each first: the program files come into the page cache for both.
        for kind in (SHELL, BASELINE):
            bench.measure(kind)
        results = {SHELL: [], BASELINE: []}
        for i in range(args.runs):
            for kind in (SHELL, BASELINE):
                r = bench.measure(kind)
                results[kind].append(r)
                print(f"run {i + 1:2}/{args.runs} {kind:8}: load {r['load_ms']:7.1f} ms,"
                      f" PSS {r['pss_kib'] / 1024:6.1f} MiB (anonymous {r['pss_anon_kib'] / 1024:5.1f}),"
                      f" round trip median {statistics.median(r['round_trip_us']):7.1f} us")
    summary = summarise(results)
    print_table(summary, args)
    print_memory(results)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({"started": started, "args": vars(args), "summary": summary, "results": results},
                      f, indent=1)
    return 0


def main(argv):
    args = parse_args(argv)
    for program in (args.portal, args.baseline):
        if not os.access(program, os.X_OK):
            print(f"bench: {program} is not an executable program", file=sys.stderr)
            return 2
    args.portal, args.baseline = os.path.abspath(args.portal), os.path.abspath(args.baseline)
    if args.json:
        args.json = os.path.abspath(args.json)
    return namespace.run_in_private_world(__file__, argv, "quorvane-bench-", lambda root: run_inside(args, root), args.timeout)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
