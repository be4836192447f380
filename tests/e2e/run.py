#!/usr/bin/env python3
"""Runs end-to-end tests of the shell inside private namespaces, under Xvfb.

    run.py --bin build/src/app/quorvane-portal window loader
    run.py --bin ... test_loader.LoaderOfflineTest.test_offline_at_start

Each name is a test module (test_<name>.py here) or a dotted unittest name. Needs root (CI runs
as root) for its namespaces; the machine itself is never touched.
"""

import argparse
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # leave the source tree as it was

from harness import namespace, world as world_mod  # noqa: E402
from harness.testcase import run_tests  # noqa: E402


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bin", help="the quorvane-portal program to test")
    p.add_argument("--portal-host", default="portal.quorvane.ru", help="the program's compiled-in portal host")
    p.add_argument("--identifier", default="ru.quorvane.portal.desktop",
                   help="the program's compiled-in application identifier (names its data folder)")
    p.add_argument("--artifacts", default=os.path.join(tempfile.gettempdir(), "quorvane-e2e-artifacts"),
                   help="where evidence of failed tests is kept")
    p.add_argument("--timeout", type=float, default=600, help="limit for the whole run, in seconds")
    p.add_argument("-q", "--quiet", action="store_true")
    p.add_argument("names", nargs="*", help="test modules (without test_) or dotted test names")
    return p.parse_args(argv)


def load(names):
    loader = unittest.TestLoader()
    if not names:
        return loader.discover(HERE, pattern="test_*.py", top_level_dir=HERE)
    suite = unittest.TestSuite()
    for name in names:
        module = name if name.startswith("test_") else f"test_{name}"
        suite.addTests(loader.loadTestsFromName(module))
    return suite


def run_inside(args, root):
    world = world_mod.World(root, os.path.abspath(args.bin) if args.bin else None,
                            args.portal_host, args.identifier, os.path.abspath(args.artifacts))
    world.prepare()
    world_mod.set_current(world)
    return run_tests(load(args.names), verbosity=1 if args.quiet else 2)


def main(argv):
    args = parse_args(argv)
    if args.bin and not os.access(args.bin, os.X_OK):
        print(f"e2e: {args.bin} is not an executable program", file=sys.stderr)
        return 2
    return namespace.run_in_private_world(__file__, argv, "quorvane-e2e-", lambda root: run_inside(args, root), args.timeout)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
