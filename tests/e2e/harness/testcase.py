"""The base of every e2e test, and the result class that keeps evidence of failures."""

import os
import re
import sys
import unittest

from . import world as world_mod
from .env import Env


class ShellTestCase(unittest.TestCase):
    """Gives each test a fresh Env (self.env), closed after the test whatever happens."""

    needs_binary = True

    def setUp(self):
        world = world_mod.current()
        if self.needs_binary and not world.binary:
            self.skipTest("no program given (--bin)")
        self.env = Env(self.id())
        self.addCleanup(self.env.close)

    def start_on_portal(self, portal_url=None, extra_env=None, page="main", wrapper=(), umask=None):
        """Starts the shell and waits until it shows the test page `page` of the portal."""
        mark = self.env.page_mark()
        app = self.env.start_shell(portal_url=portal_url, extra_env=extra_env, wrapper=wrapper,
                                   umask=umask)
        app.wait_window()
        return app, self.env.wait_page(page, after=mark)

    def keep_evidence(self):
        env = getattr(self, "env", None)
        if env is None or env._closed:
            return None
        folder = os.path.join(world_mod.current().artifacts, re.sub(r"[^\w.-]+", "_", self.id()))
        return env.save_evidence(folder)


class EvidenceResult(unittest.TextTestResult):
    """Saves a screenshot, the shell's stderr and the request log the moment a test fails.

    unittest reports a failure before tearDown runs, so the test's world is still alive here.
    """

    def _evidence(self, test):
        case = getattr(test, "test_case", test)  # a failed subTest carries its test here
        keep = getattr(case, "keep_evidence", None)
        if keep is None or getattr(case, "_evidence_kept", False):
            return
        case._evidence_kept = True
        try:
            summary = keep()
        except Exception as e:
            summary = f"could not keep evidence: {e}"
        if summary:
            self.stream.writeln(f"\n--- evidence for {case.id()} ---\n{summary}\n---")
            self.stream.flush()

    def addFailure(self, test, err):
        self._evidence(test)
        super().addFailure(test, err)

    def addError(self, test, err):
        self._evidence(test)
        super().addError(test, err)

    def addSubTest(self, test, subtest, err):
        if err is not None:
            self._evidence(subtest)
        super().addSubTest(test, subtest, err)


def run_tests(suite, verbosity=2):
    runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=verbosity, resultclass=EvidenceResult)
    result = runner.run(suite)
    failed_ids = {getattr(t, "test_case", t).id() for t, _ in result.failures + result.errors}
    failed = len(failed_ids) + len(result.unexpectedSuccesses)
    passed = result.testsRun - failed - len(result.skipped)
    print(f"e2e: {passed} passed, {failed} failed, {len(result.skipped)} skipped")
    return 0 if result.wasSuccessful() and result.testsRun else 1
