"""A plain `cmake -S . -B build`, as a packager runs it, configures the delivered flavour: nothing
is compiled with the test switch (which honours --automation and lets the environment point the
updater elsewhere), and no test is registered.
Run: QUORVEL_SOURCE_DIR=<checkout> python3 tests/build_flavour/plain_configure_test.py"""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(os.environ.get("QUORVEL_SOURCE_DIR", Path(__file__).resolve().parents[2]))
CMAKE = os.environ.get("QUORVEL_CMAKE", "cmake")


class PlainConfigureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.build = Path(tempfile.mkdtemp(prefix="quorvel-plain-configure-"))
        # Only the page build is left out (it would run npm); every flavour choice is the default.
        configured = subprocess.run([CMAKE, "-S", str(SOURCE), "-B", str(cls.build), "-G", "Ninja",
                                     "-DQUORVEL_BUILD_WEB=OFF"], capture_output=True, text=True)
        if configured.returncode != 0:
            shutil.rmtree(cls.build, ignore_errors=True)
            raise AssertionError(f"configure failed:\n{configured.stdout}\n{configured.stderr}")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.build, ignore_errors=True)

    def test_nothing_is_compiled_with_the_test_switch(self):
        commands = json.loads((self.build / "compile_commands.json").read_text())
        shell_sources = [entry["file"] for entry in commands if entry["file"].endswith("src/shell/gtk/gtk_app.cpp")]
        self.assertEqual(len(shell_sources), 1, "the shell's backend is compiled")
        switched = [entry["file"] for entry in commands if "QUORVEL_TEST_BUILD" in entry["command"]]
        self.assertEqual(switched, [])

    def test_no_test_is_registered(self):
        listed = subprocess.run(["ctest", "--test-dir", str(self.build), "-N"], capture_output=True, text=True,
                                check=True).stdout
        registered = re.findall(r"Test\s+#\d+: (\S+)", listed)
        self.assertEqual(registered, [])


if __name__ == "__main__":
    unittest.main()
