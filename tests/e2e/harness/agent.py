"""Remote control of test pages: a test hands script to a page and gets its result back.

Test pages load /agent.js, which announces the page ("hello"), then long-polls its own origin
for script to run and posts each result back. The hub below is the servers' side of that
exchange; `Page` is what a test holds. Nothing of this lives in the program under test.
"""

import collections
import itertools
import json
import threading
import time
from dataclasses import dataclass

from .waiting import WaitTimeout


class PageError(AssertionError):
    """Script run in a page threw or returned a rejected promise; the message is the page's."""


@dataclass(frozen=True)
class Answer:
    """How a command call from a page ended: resolved with `value` or rejected with `error`."""
    ok: bool
    value: object = None
    error: str = None


class AgentHub:
    def __init__(self):
        self._cond = threading.Condition()
        self._ids = itertools.count(1)
        self._queues = collections.defaultdict(collections.deque)
        self._handed = {}  # instance -> the script last handed to it
        self._polls = collections.defaultdict(int)  # instance -> number of its latest request
        self._results = {}
        self._hellos = []
        self._closed = False

    # --- the pages' side (called by the servers' request handlers) ---

    def hello(self, name, instance, info):
        with self._cond:
            self._hellos.append((next(self._ids), name, dict(info, instance=instance)))
            self._cond.notify_all()

    def next_script(self, instance, wait, received=0):
        """Hands the page its next script; `received` is the id of the last one it got.

        A page's request can die under it (starting a navigation cancels the document's loads),
        taking a script with it: the page's next request then names an older id and the script
        is handed out again. Only a page's newest request takes scripts.
        """
        deadline = time.monotonic() + wait
        with self._cond:
            queue = self._queues[instance]
            handed = self._handed.pop(instance, None)
            if handed is not None and handed["id"] > received:
                queue.appendleft(handed)
            poll = self._polls[instance] = self._polls[instance] + 1
            self._cond.notify_all()
            while not queue and not self._closed and self._polls[instance] == poll:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._cond.wait(left)
            if not queue or self._polls[instance] != poll:
                return None
            self._handed[instance] = queue.popleft()
            return self._handed[instance]

    def put_result(self, script_id, result):
        with self._cond:
            self._results[script_id] = result
            self._cond.notify_all()

    # --- the test's side ---

    def close(self):
        with self._cond:
            self._closed = True
            self._cond.notify_all()

    def hellos(self, name=None):
        with self._cond:
            return [(seq, n, info) for seq, n, info in self._hellos if name in (None, n)]

    def wait_hello(self, name, after_seq, timeout):
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for seq, n, info in reversed(self._hellos):
                    if n == name and seq > after_seq:
                        return seq, info
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = [(n, i.get("href")) for _, n, i in self._hellos]
                    raise WaitTimeout(f"page {name!r} never loaded its agent within {timeout:.0f} s;"
                                      f" pages seen: {seen}")
                self._cond.wait(left)

    def last_seq(self):
        with self._cond:
            return self._hellos[-1][0] if self._hellos else 0

    def run(self, instance, code, timeout):
        with self._cond:
            script_id = next(self._ids)
            self._queues[instance].append({"id": script_id, "code": code})
            self._cond.notify_all()
            deadline = time.monotonic() + timeout
            while script_id not in self._results:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise WaitTimeout(f"page {instance!r} gave no result within {timeout:.0f} s for:\n{code}")
                self._cond.wait(left)
            return self._results.pop(script_id)


class Page:
    """A live test page, addressed by the agent name it announced."""

    def __init__(self, hub, name, info):
        self._hub = hub
        self.name = name
        self.info = info

    @property
    def instance(self):
        return self.info["instance"]

    @property
    def href(self):
        return self.info.get("href")

    def run(self, code, timeout=20):
        """Runs `code` as the body of an async function in the page; returns its JSON result."""
        result = self._hub.run(self.instance, code, timeout)
        if not result.get("ok"):
            raise PageError(result.get("error"))
        return result.get("value")

    def invoke(self, command, args=None, timeout=20):
        """Calls a shell command through the page's IPC entry point, the way page code does."""
        return self._answer(f"return await window.__QUORVANE_IPC__.invoke({_js(command)}, {_js(args or {})});",
                            timeout)

    def try_run(self, code, timeout=20):
        """Like run(), but a rejection is an Answer too instead of a failure."""
        return self._answer(code, timeout)

    def _answer(self, code, timeout):
        result = self._hub.run(self.instance, code, timeout)
        if result.get("ok"):
            return Answer(True, value=result.get("value"))
        return Answer(False, error=result.get("error"))


def _js(value):
    return json.dumps(value, ensure_ascii=False)
