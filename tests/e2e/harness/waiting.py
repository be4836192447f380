"""Bounded waiting: every wait in the harness ends, with a message that says what never happened."""

import time


class WaitTimeout(AssertionError):
    """A condition the test waited for did not come about in time."""


def wait_until(probe, timeout, what, interval=0.2):
    """Calls probe() until it returns a truthy value and returns that value.

    Raises WaitTimeout naming `what` (and the last value seen) once `timeout` seconds have passed.
    The bound is a safety net against hangs, never a claim about speed.
    """
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = probe()
        if last:
            return last
        if time.monotonic() >= deadline:
            raise WaitTimeout(f"gave up after {timeout:.0f} s waiting for {what}; last seen: {last!r}")
        time.sleep(interval)
