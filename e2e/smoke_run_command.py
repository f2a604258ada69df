"""The README's run command on a fresh clone, as a new user on a machine without a desktop runs it:
clones the checkout's committed state into a temporary folder and runs scripts/run-app.sh there with
neither DISPLAY nor WAYLAND_DISPLAY set. The command must install only what is missing, build the
app without the test toolchain, start it on a virtual display of its own, and say calmly once that
sync is off; the app then runs until it is stopped. Last, the clone's executable is started on a
desktop and closed as a window manager closes it (smoke_release.py).
Run: python3 e2e/smoke_run_command.py <checkout>"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from harness import Sandbox, SessionBus, terminate, wait_until

import smoke_release

# A fresh clone builds the page and the whole core at -O2 before the app starts.
BUILD_TIMEOUT_S = 40 * 60
RUN_S = 5
WINDOW_READY = "[window] failed to apply vibrancy: not supported on this platform"
SYNC_OFF = "[supabase] sync is off: no hosted backend is set up (SUPABASE_URL and SUPABASE_ANON_KEY are unset)"


# What a source tree without git history leaves out of its copy: only what builds and runs make.
BUILT = shutil.ignore_patterns("build", "build-test", "node_modules", ".svelte-kit", "test-results", "__pycache__")


def fresh_clone(checkout: Path, into: Path) -> Path:
    """The checkout's committed state in `into`/quorvel, as `git clone` gives it to a new user; a
    source tree that is not a git checkout is copied without what builds have made in it."""
    clone = into / "quorvel"
    if (checkout / ".git").exists():
        subprocess.run(["git", "clone", "--quiet", "--no-hardlinks", str(checkout), str(clone)], check=True)
    else:
        shutil.copytree(checkout, clone, ignore=BUILT, symlinks=True)
    return clone


def fail(message: str, log: str) -> int:
    print(f"run command: {message}\n--- its output ---\n{log[-6000:]}", file=sys.stderr)
    return 1


def main(checkout: Path) -> int:
    folder = Path(tempfile.mkdtemp(prefix="quorvel-fresh-clone-"))
    sandbox = Sandbox(None, "run-command")
    bus = SessionBus()
    process = None
    try:
        clone = fresh_clone(checkout, folder)
        env = {name: value for name, value in os.environ.items() if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
        # The app's data, settings and caches go to the sandbox; npm keeps the user's own cache.
        env.update({name: value for name, value in sandbox.env.items() if name.startswith("XDG_")})
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        log_path = folder / "run-app.log"
        with open(log_path, "w") as log:
            process = subprocess.Popen([str(clone / "scripts" / "run-app.sh")], cwd=sandbox.work, env=env,
                                       stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        output = lambda: log_path.read_text(errors="replace")
        try:
            wait_until(lambda: WINDOW_READY in output() or process.poll() is not None, BUILD_TIMEOUT_S,
                       "the app's window")
        except AssertionError:
            return fail(f"no window after {BUILD_TIMEOUT_S} s", output())
        if process.poll() is not None:
            return fail(f"ended (exit {process.returncode}) before its window was set up", output())
        time.sleep(RUN_S)  # a start that fails while the page loads shows here
        if process.poll() is not None:
            return fail(f"the app ended by itself (exit {process.returncode})", output())
        text = output()
        if "No desktop found" not in text:
            return fail("did not say it runs on a virtual display", text)
        if text.count(SYNC_OFF) != 1 or "missing SUPABASE_" in text:
            return fail("did not say exactly once, and calmly, that sync is off", text)
        cache = (clone / "build" / "app" / "CMakeCache.txt").read_text()
        if "GTest_DIR" in cache or "benchmark_DIR" in cache:
            return fail("the app build looked for the test toolchain", text)
        terminate(process, group=True)
        print("run command: a fresh clone installed, built and started the app on its own display")
        return smoke_release.main(clone / "build" / "app" / "quorvel")
    finally:
        if process is not None:
            terminate(process, group=True)
        bus.close()
        sandbox.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1]).resolve()))
