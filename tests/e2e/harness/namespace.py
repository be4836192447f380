"""The private world the tests run in: own mount, network and PID namespaces.

Nothing a test does reaches the machine: name resolution, the trust store and the network exist
only inside, and when the namespace's first process ends the kernel ends every process in it.
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import traceback

_MARK = "QV_E2E_INSIDE"

# What GLib needs to believe in a network: it resolves with AI_ADDRCONFIG, which ignores
# 127.0.0.1 itself, so loopback needs a second address; and its network monitor calls the machine
# offline without a default route, which is also the switch that takes the network away.
_NETWORK_SETUP = (
    ["ip", "link", "set", "lo", "up"],
    ["ip", "addr", "add", "127.0.0.2/8", "dev", "lo"],
    ["ip", "route", "add", "default", "dev", "lo"],
)


def inside():
    return os.environ.get(_MARK) == "1"


def reexec_inside(argv):
    """Replaces this process with itself run as the first process of fresh namespaces."""
    if os.geteuid() != 0:
        sys.exit("e2e: needs root, to make its own network and mount namespaces (CI runs as root)")
    cmd = ["unshare", "--mount", "--net", "--pid", "--fork", "--mount-proc", "--kill-child"]
    env = dict(os.environ, **{_MARK: "1"})
    os.execvpe(cmd[0], cmd + ["--", sys.executable] + argv, env)


def run_in_private_world(script, argv, prefix, body, timeout):
    """The whole life of a program run in the private world: re-executes `script` with `argv` as
    the first process of fresh namespaces, then runs body(root) there (see run_as_init), root being
    a fresh folder that is unmounted and removed afterwards. Returns body's exit status."""
    # ip, mount and unshare live in sbin folders that a non-login shell may leave off PATH.
    path = os.environ.get("PATH", "").split(os.pathsep)
    os.environ["PATH"] = os.pathsep.join(path + [d for d in ("/usr/sbin", "/sbin") if d not in path])
    if not inside():
        reexec_inside([os.path.abspath(script)] + argv)
    sys.stdout.reconfigure(line_buffering=True)
    root = tempfile.mkdtemp(prefix=prefix)

    def remove():
        unmount_all_under(root)
        # Never into a mount that failed to go away.
        subprocess.run(["rm", "-rf", "--one-file-system", root], check=False)

    return run_as_init(lambda: body(root), timeout, remove)


def run_as_init(body, timeout, cleanup):
    """Runs body() in a child while this process, PID 1 of the namespace, reaps every orphan.

    Orphans (browser helper processes, activated D-Bus services) are re-parented to PID 1, so
    without a reaper they would pile up as zombies. After `timeout` seconds, or on SIGTERM/SIGINT,
    every process in the namespace is killed. cleanup() runs last in every case. Returns body's
    exit status.
    """
    child = os.fork()
    if child == 0:
        code = 1
        try:
            code = body()
        except BaseException:
            traceback.print_exc()
        finally:
            sys.stdout.flush()
            sys.stderr.flush()
            os._exit(code)

    def kill_everything(signum, _frame):
        reason = "overall time limit reached" if signum == signal.SIGALRM else f"signal {signum}"
        print(f"e2e: {reason}: killing every process of the run", file=sys.stderr, flush=True)
        os.kill(-1, signal.SIGKILL)
        cleanup()
        os._exit(124 if signum == signal.SIGALRM else 128 + signum)

    for signum in (signal.SIGALRM, signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, kill_everything)
    signal.alarm(int(timeout))
    try:
        while True:
            try:
                pid, status = os.wait()
            except ChildProcessError:
                return 1
            if pid == child:
                signal.alarm(0)
                return os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 1
    finally:
        kill_all_others()
        cleanup()


def setup_network():
    for cmd in _NETWORK_SETUP:
        subprocess.run(cmd, check=True, timeout=10)


def set_default_route(up):
    """Gives the network back (True) or takes it away (False); loopback traffic keeps flowing."""
    verb = "replace" if up else "del"
    subprocess.run(["ip", "route", verb, "default", "dev", "lo"], check=not up, timeout=10,
                   stderr=subprocess.DEVNULL)


def bind_mount(source, target, read_only=False):
    subprocess.run(["mount", "--bind", source, target], check=True, timeout=10)
    if read_only:
        subprocess.run(["mount", "-o", "remount,bind,ro", target], check=True, timeout=10)


def mount_tmpfs(target):
    os.makedirs(target, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", target], check=True, timeout=10)


def unmount(target):
    subprocess.run(["umount", "-l", target], check=False, timeout=10)


def unmount_all_under(folder):
    with open("/proc/self/mounts", encoding="utf-8") as f:
        points = [line.split()[1] for line in f]
    for point in sorted(points, reverse=True):
        if point.startswith(folder.rstrip("/") + "/"):
            unmount(point)


def other_processes():
    """PIDs of every live process of the namespace except this one and the namespace's init."""
    mine = {1, os.getpid()}
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in mine:
            continue
        state = process_state(int(entry))
        if state and state != "Z":
            pids.append(int(entry))
    return pids


def process_state(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return None


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8", errors="replace") as f:
            return f.read().strip()
    except OSError:
        return ""


def kill_all_others():
    """Ends every process this run started that is still alive (all of them are ours)."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        pids = other_processes()
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        if sig == signal.SIGTERM and pids:
            _wait_gone(pids, 3.0)


def _wait_gone(pids, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not any(process_state(p) not in (None, "Z") for p in pids):
            return
        time.sleep(0.05)
