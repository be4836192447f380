#!/usr/bin/env python3
"""Start-up variants side by side: the bare window and the shell under several environments.

    variants.py --portal build-bench/src/app/quorvane-portal \\
                --baseline build-bench/bench/baseline/quorvane-baseline \\
                [--runs 7] [--variant NAME=VAR=VALUE[,VAR=VALUE...]]... [--json figures.json]

Each variant is the shell started with extra environment variables (`--variant direct=
QUORVANE_RENDERING=direct`); `shell` (nothing added) and `baseline` (the bare window) always run.
Same world, page and clock as run.py; the variants start in turn, each with a fresh profile, and
every figure is also given as a ratio to the baseline of the same run. No round trips: start to
the portal page's `load`, the portal requests' arrival, the TCP connections they came on, the
number of web processes and the memory of the process tree `--settle` seconds after the load.
"""

import argparse
import json
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.dont_write_bytecode = True

from harness import namespace, servers, world as world_mod  # noqa: E402
from harness.env import Env  # noqa: E402
from harness.waiting import wait_until  # noqa: E402
from programs import Program  # noqa: E402

PAGES = os.path.join(HERE, "pages")
BASELINE, SHELL = "baseline", "shell"


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--portal", required=True)
    p.add_argument("--baseline", required=True)
    p.add_argument("--runs", type=int, default=7)
    p.add_argument("--settle", type=float, default=2.0)
    p.add_argument("--variant", action="append", default=[], help="NAME=VAR=VALUE[,VAR=VALUE...]")
    p.add_argument("--baseline-variant", action="append", default=[],
                   help="the bare window with extra environment: NAME=VAR=VALUE[,...]")
    p.add_argument("--portal-host", default="portal.quorvane.ru")
    p.add_argument("--identifier", default="ru.quorvane.portal.desktop")
    p.add_argument("--json")
    p.add_argument("--keep-alive", action="store_true",
                   help="the test servers keep connections open (HTTP/1.1), as a real portal does")
    p.add_argument("--timeout", type=float, default=3600)
    return p.parse_args(argv)


def parse_variant(text):
    name, _, assignments = text.partition("=")
    env = {}
    for item in filter(None, assignments.split(",")):
        var, _, value = item.partition("=")
        env[var] = value
    return name, env


def record_connections():
    """Notes the client port of every request: one port is one TCP connection."""
    ports = []
    respond = servers.WebServer._respond

    def _respond(self, handler):
        ports.append((time.time(), self.name, handler.path, handler.client_address[1]))
        return respond(self, handler)

    servers.WebServer._respond = _respond
    return ports


def measure(env, args, ports, kind, argv, extra_env, log_dir):
    report_mark, port_mark = len(env.reports()), len(ports)
    program = Program(env, kind, argv, log_dir, extra_env)
    try:
        def loaded():
            if not program.running():
                raise AssertionError(f"{kind} ended before the portal page loaded:\n{program.stderr()[-2000:]}")
            for report in env.reports()[report_mark:]:
                if report.get("event") == "bench-load":
                    return report
            return None
        load = wait_until(loaded, 60, f"the portal page to load in {kind}", interval=0.01)
        time.sleep(max(0.0, load["wall"] / 1000 + args.settle - time.time()))
        memory = program.memory_kib()
    finally:
        program.close()
    root = [(t, port) for t, server, path, port in ports[port_mark:] if server == "portal" and path == "/"]
    names = [name for (_, name) in memory]
    return {
        "load_ms": load["wall"] - program.spawned_at * 1000,
        "spawned_at": program.spawned_at,
        "root_requests_ms": [(t - program.spawned_at) * 1000 for t, _ in root],
        "root_ports": [p for _, p in root],
        "portal_connections": len({p for _, server, _, p in ports[port_mark:] if server == "portal"}),
        "web_processes": sum(1 for n in names if n.startswith("WebKitWebProc")),
        "processes": sorted(names),
        "pss_kib": sum(m["pss"] for m in memory.values()),
        "pss_anon_kib": sum(m["pss_anon"] for m in memory.values()),
        "stderr": program.stderr()[-6000:],
    }


def full_argv(args, env, argv):
    # The bare window is given the page; the shell finds it itself, through its loader.
    return argv + [env.portal_url] if argv[0] == args.baseline else argv


def run_inside(args, root):
    world = world_mod.World(root, args.portal, args.portal_host, args.identifier, os.path.join(root, "artifacts"))
    world.prepare()
    world_mod.set_current(world)
    ports = record_connections()
    if args.keep_alive:
        servers._Handler.protocol_version = "HTTP/1.1"
    kinds = [(BASELINE, [args.baseline], {})]
    kinds += [(name, [args.baseline], env) for name, env in map(parse_variant, args.baseline_variant)]
    kinds += [(SHELL, [args.portal], {})]
    kinds += [(name, [args.portal], env) for name, env in map(parse_variant, args.variant)]
    results = {name: [] for name, _, _ in kinds}
    with Env("bench") as env:
        with open(os.path.join(PAGES, "portal.html"), "rb") as f:
            env.portal.route("/", body=f.read())
        log_dir = tempfile.mkdtemp(prefix="logs-", dir=env.root)
        for name, argv, extra in kinds:  # untimed: the files into the page cache
            measure(env, args, ports, name, full_argv(args, env, argv), extra, log_dir)
        for i in range(args.runs):
            order = kinds if i % 2 == 0 else list(reversed(kinds))
            for name, argv, extra in order:
                r = measure(env, args, ports, name, full_argv(args, env, argv), extra, log_dir)
                results[name].append(r)
                print(f"run {i + 1:2} {name:14} load {r['load_ms']:6.0f} ms  PSS {r['pss_kib'] / 1024:6.1f}"
                      f" anon {r['pss_anon_kib'] / 1024:6.1f} MiB  web processes {r['web_processes']}"
                      f"  '/' on ports {r['root_ports']}  portal connections {r['portal_connections']}",
                      flush=True)
    base = {k: statistics.median(r[k] for r in results[BASELINE]) for k in ("load_ms", "pss_kib", "pss_anon_kib")}
    print(f"\n{args.runs} starts each, medians; ratio to the bare window of the same run")
    print(f"{'':16} {'load ms':>8} {'ratio':>6} {'1st / ms':>8} {'PSS MiB':>8} {'ratio':>6} {'anon':>7} {'ratio':>6}"
          f" {'webproc':>7} {'conns':>5}")
    for name, _, _ in kinds:
        rs = results[name]
        load = statistics.median(r["load_ms"] for r in rs)
        first = statistics.median(r["root_requests_ms"][0] for r in rs)
        pss = statistics.median(r["pss_kib"] for r in rs)
        anon = statistics.median(r["pss_anon_kib"] for r in rs)
        procs = statistics.median(r["web_processes"] for r in rs)
        conns = statistics.median(r["portal_connections"] for r in rs)
        print(f"{name:16} {load:8.0f} {load / base['load_ms']:6.2f} {first:8.0f} {pss / 1024:8.1f}"
              f" {pss / base['pss_kib']:6.2f} {anon / 1024:7.1f} {anon / base['pss_anon_kib']:6.2f}"
              f" {procs:7.1f} {conns:5.1f}")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({"args": vars(args), "results": results}, f, indent=1)
    return 0


def main(argv):
    args = parse_args(argv)
    args.portal, args.baseline = os.path.abspath(args.portal), os.path.abspath(args.baseline)
    if args.json:
        args.json = os.path.abspath(args.json)
    return namespace.run_in_private_world(__file__, argv, "quorvane-variants-",
                                          lambda root: run_inside(args, root), args.timeout)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
