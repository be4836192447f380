#!/usr/bin/env python3
"""Peak memory of the shell while it downloads and verifies a large update.

    update_memory.py --program build/default/src/app/quorvane-portal-update-test \
        --secret-key build/default/updater-test-key/updater.key [--size-mib 100]

Runs in a world of the end-to-end harness (root, namespaces, Xvfb). The installer is signed for
another version than the manifest announces, so the shell downloads and verifies it whole, then
refuses it and keeps running: its VmHWM (peak resident memory of the shell's own process, not its
web processes) is read before the user agrees and after the refusal.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "..", "tests", "e2e")
sys.path.insert(0, E2E)
sys.dont_write_bytecode = True

from harness import namespace, world as world_mod  # noqa: E402
from harness.env import Env  # noqa: E402
from harness.waiting import wait_until  # noqa: E402


def vm_hwm_kib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM")


def run_inside(args, root):
    os.environ["QV_E2E_UPDATER_SECRET_KEY"] = args.secret_key
    import expected  # noqa: E402
    import updates  # noqa: E402

    world = world_mod.World(root, args.program, "portal.quorvane.ru", "ru.quorvane.portal.desktop",
                            os.path.join(root, "artifacts"))
    world.prepare()
    world_mod.set_current(world)
    with Env("update-memory") as env:
        installer = b"!<arch>\n" + os.urandom(args.size_mib * (1 << 20) - 8)
        url = f"https://{world.portal_host}{updates.INSTALLER_PATH}"
        sig = updates.b64(updates.signature_file(installer, "version:0.2.1", args.secret_key))
        env.portal.route(expected.UPDATE_MANIFEST_PATH, body=updates.manifest(url, sig),
                         content_type="application/json")
        env.portal.route(updates.INSTALLER_PATH, body=installer, content_type="application/octet-stream")
        app = env.start_shell()
        app.wait_window()
        case = updates.UpdateTestCase()
        case.env = env
        case.wait_dialog(app, timeout=60)
        before = vm_hwm_kib(app.pid)
        app.press(expected.UPDATE_CONFIRM)
        line = wait_until(lambda: case.updater_lines(app), 300, "the refusal")[0]
        after = vm_hwm_kib(app.pid)
        print(f"installer {args.size_mib} MiB: shell VmHWM {before / 1024:.1f} MiB before the download, "
              f"{after / 1024:.1f} MiB after download and verification ({line})")
    return 0


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--program", required=True)
    p.add_argument("--secret-key", required=True)
    p.add_argument("--size-mib", type=int, default=100)
    p.add_argument("--timeout", type=float, default=600)
    args = p.parse_args(argv)
    args.program, args.secret_key = os.path.abspath(args.program), os.path.abspath(args.secret_key)
    return namespace.run_in_private_world(__file__, argv, "quorvane-bench-", lambda root: run_inside(args, root), args.timeout)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
