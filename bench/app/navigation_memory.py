#!/usr/bin/env python3
"""Memory of the web process over many same-origin navigations: the shell against the bare
web-view window, on the same portal page.

    navigation_memory.py --portal build/default/src/app/quorvane-portal \\
        --baseline build/default/bench/baseline/quorvane-baseline [--runs 5] [--navigations 200]

Runs in a world of the end-to-end harness (root, namespaces, Xvfb). Each run starts the program
with a fresh profile on the test portal's home page and moves it, one ordinary navigation after
the other (location.assign, each waiting for the next page's agent), through `?n=1` .. `?n=N` of
the same page, in the same web process. The web process's memory (proportional set size, its
anonymous part: heap, JavaScript, caches; the libraries' pages do not count) is read after the
first page and after every `--every` navigations, each a moment (`--settle`) after the page
came. Prints, per program, the
growth per 100 navigations as the median over runs with its lowest and highest value.
"""

import argparse
import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.dont_write_bytecode = True

from harness import namespace, world as world_mod  # noqa: E402
from harness.env import Env  # noqa: E402
from harness.waiting import wait_until  # noqa: E402
from programs import LEAVE_FOR, Program  # noqa: E402



def web_process_kib(program):
    """The anonymous PSS of the program's web content processes, KiB."""
    return sum(m["pss_anon"] for (_, name), m in program.memory_kib().items()
               if name.startswith("WebKitWebProces"))


def one_run(env, kind, argv, extra_env, args, log_dir):
    mark = env.page_mark()
    program = Program(env, kind, argv, log_dir, extra_env)
    try:
        page = env.wait_page("main", after=mark, timeout=60)
        readings = []

        def read(n):
            time.sleep(args.settle)
            readings.append((n, web_process_kib(program)))

        read(0)
        for n in range(1, args.navigations + 1):
            mark = env.page_mark()
            page.run(LEAVE_FOR % f"/?n={n}", timeout=60)
            page = env.wait_page("main", after=mark, timeout=30)
            if n % args.every == 0:
                read(n)
        return readings
    finally:
        program.close()


def per_hundred(readings, start=0):
    """MiB per 100 navigations from the reading at `start` navigations to the last."""
    (n0, first) = next((n, kib) for n, kib in readings if n >= start)
    (n1, last) = readings[-1]
    return (last - first) / (n1 - n0) * 100 / 1024


def run_inside(args, root):
    world = world_mod.World(root, args.portal, "portal.quorvane.ru", "ru.quorvane.portal.desktop",
                            os.path.join(root, "artifacts"))
    world.prepare()
    world_mod.set_current(world)
    results = {}
    with Env("navigation-memory") as env:
        log_dir = os.path.join(env.root, "logs")
        os.makedirs(log_dir)
        # The bare window draws as the shell does here: the shell turns the engine's compositing
        # off where no graphics processor draws (README, "Drawing mode"), which alone changes the
        # web process's memory by tens of MiB.
        bare_env = {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"} if args.bare_direct else {}
        programs = (("this shell", [args.portal], {}),
                    ("bare WebKitGTK", [args.baseline, env.portal_url], bare_env))
        for run in range(args.runs):
            # In turn, so that both see the machine alike.
            for kind, argv, extra in programs:
                readings = one_run(env, kind, argv, extra, args, log_dir)
                results.setdefault(kind, []).append(readings)
                print(f"{kind}, run {run + 1}: " + ", ".join(f"{n}: {kib / 1024:.1f}" for n, kib in readings)
                      + f" MiB; {per_hundred(readings):+.1f} MiB per 100", flush=True)
    half = args.navigations // 2
    print(f"\nweb process, anonymous PSS, MiB per 100 navigations (median [lowest .. highest] of "
          f"{args.runs} runs): over all {args.navigations}, and from navigation {half} on, when the "
          "engine's caches have filled")
    for kind, runs in results.items():
        cells = []
        for start in (0, half):
            growth = sorted(per_hundred(r, start) for r in runs)
            cells.append(f"{statistics.median(growth):+6.1f} [{growth[0]:+.1f} .. {growth[-1]:+.1f}]")
        first = statistics.median(r[0][1] for r in runs) / 1024
        print(f"  {kind:16} all: {cells[0]}   second half: {cells[1]}   (first page: {first:.1f} MiB)")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(results, f, indent=1)
    return 0


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--portal", required=True, help="the quorvane-portal program")
    p.add_argument("--baseline", required=True, help="the quorvane-baseline program")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--navigations", type=int, default=200)
    p.add_argument("--every", type=int, default=25, help="navigations between readings")
    p.add_argument("--settle", type=float, default=2.0, help="seconds before each reading")
    p.add_argument("--json", help="keep every reading in this file")
    p.add_argument("--bare-composited", dest="bare_direct", action="store_false",
                   help="leave the bare window's compositing on (the engine's default)")
    p.add_argument("--timeout", type=float, default=3600)
    args = p.parse_args(argv)
    args.portal, args.baseline = os.path.abspath(args.portal), os.path.abspath(args.baseline)
    if args.json:
        args.json = os.path.abspath(args.json)
    return namespace.run_in_private_world(__file__, argv, "quorvane-bench-", lambda root: run_inside(args, root),
                                          args.timeout)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
