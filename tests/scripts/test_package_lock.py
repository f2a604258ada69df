"""The install script's wait for a busy package manager, tried on a lock file of the test's own
(QUORVEL_PACKAGE_LOCKS stands in for apt's and dpkg's locks), held by a child process the way apt
holds its locks (fcntl)."""

import os
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "lib" / "package-lock.sh"
HOLD = "import fcntl, sys, time\nf = open(sys.argv[1], 'w')\nfcntl.lockf(f, fcntl.LOCK_EX)\nprint('held', flush=True)\ntime.sleep(float(sys.argv[2]))\n"


class PackageLockTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = Path(folder.name)
        self.lock = self.folder / "lock-frontend"
        self.lock.touch()

    def hold(self, seconds: float) -> subprocess.Popen:
        holder = subprocess.Popen([sys.executable, "-c", HOLD, str(self.lock), str(seconds)], stdout=subprocess.PIPE,
                                  text=True)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().strip(), "held")
        return holder

    def wait(self, locks: list[Path], patience: int = 60) -> tuple[subprocess.CompletedProcess, float]:
        started = time.monotonic()
        done = subprocess.run(["bash", "-c", f'source "{SCRIPT}"; wait_for_package_manager'], capture_output=True,
                              text=True, timeout=60,
                              env={**os.environ, "QUORVEL_PACKAGE_LOCKS": " ".join(map(str, locks)),
                                   "QUORVEL_PACKAGE_LOCK_PATIENCE_S": str(patience)})
        return done, time.monotonic() - started

    def test_waits_for_the_holder_and_says_who_it_is(self):
        holder = self.hold(2.5)
        done, took = self.wait([self.folder / "missing", self.lock])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertGreaterEqual(took, 2, "returned while the lock was still held")
        self.assertIn(f"Another program is using the package manager (python3, process {holder.pid} holds {self.lock})",
                      done.stderr)
        self.assertIn("The package manager is free again", done.stderr)

    def test_free_or_missing_locks_go_ahead_without_a_word(self):
        for name, locks in [("free", [self.lock]), ("missing", [self.folder / "none"])]:
            with self.subTest(name):
                done, _ = self.wait(locks)
                self.assertEqual((done.returncode, done.stderr), (0, ""))

    def test_gives_up_with_a_clear_message_when_the_holder_never_ends(self):
        holder = self.hold(30)
        done, _ = self.wait([self.lock], patience=1)
        self.assertEqual(done.returncode, 1)
        self.assertIn(f"still busy after 1 s (python3, process {holder.pid} holds {self.lock})", done.stderr)
        self.assertIsNone(holder.poll())


if __name__ == "__main__":
    unittest.main()
