"""Starting a measured program in the harness's session, and what its process tree costs in memory.

Every program is started the same way: a fresh data and cache folder (so a fresh web profile),
the session's environment, the wall clock noted just before the spawn. Browsers that keep their
profile and certificate store under the home folder also get a fresh home folder.
"""

import os
import signal
import subprocess
import tempfile
import time

from harness.namespace import process_name, process_state
from harness.waiting import wait_until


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


class Program:
    """One start of one program; `spawned_at` is time.time() taken just before the spawn."""

    def __init__(self, env, kind, argv, log_dir, extra_env=None, fresh_home=False, prepare=None):
        """argv: the command line, or a function of the start's own folder that returns it.
        prepare(folder, environment), when given, runs before the clock starts (a certificate
        store to fill, say)."""
        self.kind = kind
        self._env = env
        self.profile_root = tempfile.mkdtemp(prefix=f"{_file_name(kind)}-", dir=env.root)
        run_env = env.session.env()
        run_env["XDG_DATA_HOME"] = os.path.join(self.profile_root, "data")
        run_env["XDG_CACHE_HOME"] = os.path.join(self.profile_root, "cache")
        if fresh_home:
            run_env["HOME"] = os.path.join(self.profile_root, "home")
            run_env["XDG_CONFIG_HOME"] = os.path.join(self.profile_root, "config")
            for key in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
                os.makedirs(run_env[key], exist_ok=True)
        run_env.update(extra_env or {})
        if callable(argv):
            argv = argv(self.profile_root)
        if prepare is not None:
            prepare(self.profile_root, run_env)
        self.stderr_path = os.path.join(log_dir, os.path.basename(self.profile_root) + ".stderr")
        with open(self.stderr_path, "wb") as err:
            self.spawned_at = time.time()
            self.proc = subprocess.Popen(argv, env=run_env, stdout=subprocess.DEVNULL, stderr=err,
                                         stdin=subprocess.DEVNULL, start_new_session=True,
                                         cwd=run_env["HOME"])
        self.pid = self.proc.pid
        self._seen = {self.pid}

    def running(self):
        return self.proc.poll() is None

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def tree(self):
        """Live PIDs of the program and all its descendants, with their names."""
        children = {}
        for pid in _pids():
            parent = _parent(pid)
            if parent is not None:
                children.setdefault(parent, []).append(pid)
        found, todo = [], [self.pid]
        while todo:
            pid = todo.pop()
            if process_state(pid) in (None, "Z"):
                continue
            found.append(pid)
            todo.extend(children.get(pid, []))
        self._seen.update(found)
        return [(pid, process_name(pid) or "?") for pid in found]

    def memory_kib(self):
        """Memory of every process of the tree, in KiB: {(pid, name): {"pss": .., "pss_anon": ..}}.

        PSS splits each shared page among all processes on the machine that map it, so its
        file-backed part (the libraries' pages) falls when other programs using the same libraries
        run, and USS counts those pages as private when nobody else maps them. The anonymous part
        (heap, JavaScript, caches) is the program's own whatever else runs.
        """
        sizes = {}
        for pid, name in self.tree():
            rollup = _smaps_rollup(pid)
            if rollup:
                sizes[(pid, name)] = {
                    "pss": rollup.get("Pss", 0),
                    "pss_anon": rollup.get("Pss_Anon", 0),
                    "pss_file": rollup.get("Pss_File", 0),
                    "uss": rollup.get("Private_Clean", 0) + rollup.get("Private_Dirty", 0),
                    "rss": rollup.get("Rss", 0),
                }
        return sizes

    def close(self, timeout=20):
        """Closes the window as a window manager would and waits until every process it had is gone."""
        windows = self._env.x.visible_windows(self.pid)
        for window in windows:
            self._env.x.close(window)
        if not windows and self.running():
            # No window of its own process (a program whose window another process of its tree
            # draws): ask the program itself to end.
            self.proc.terminate()
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
        self._wait_helpers_gone(timeout)

    def kill(self):
        for pid in [self.pid] + sorted(self._seen - {self.pid}):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.running():
            self.proc.wait(10)

    def _wait_helpers_gone(self, timeout):
        # A helper of this start still running would eat CPU and memory of the next start.
        def gone():
            return not any(process_state(pid) not in (None, "Z") for pid in self._seen)
        try:
            wait_until(gone, timeout, f"the helper processes of {self.kind} to end", interval=0.05)
        except AssertionError:
            self.kill()


def _file_name(kind):
    return "".join(c if c.isalnum() or c in "-_" else "-" for c in kind)


def _pids():
    return [int(e) for e in os.listdir("/proc") if e.isdigit()]


def _parent(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def _smaps_rollup(pid):
    fields = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup", encoding="ascii", errors="replace") as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3 and parts[2] == "kB":
                    fields[parts[0].rstrip(":")] = int(parts[1])
    except (OSError, ValueError):
        return None
    return fields
