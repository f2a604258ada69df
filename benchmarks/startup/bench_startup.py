#!/usr/bin/env python3
"""Start-up benchmark: starts the app (test build) and a minimal WebKitGTK page on the same kind of
custom scheme, N times each, interleaved, each with a fresh profile, under Xvfb with openbox. Both
are painted alike: the blank page takes the app's own hardware-acceleration policy (no GL
compositing unless QUORVEL_HARDWARE_ACCELERATION asks for it, for both). For each start it measures:
  - exec -> first bridge reply;
  - exec -> the window stops changing: the display is grabbed 30 times a second from before the
    exec, and the time is that of the last frame that differed before 1.5 s without change in
    which the app used no more than a tenth of a core (not a window frozen while the app works);
  - memory as the physical pages of the whole process tree (web processes included), each page
    counted once however many processes map it, once the window is still;
  - the CPU time the whole process tree has used by then (user and system): steadier than the
    times above on a busy machine, where waiting for a core stretches them.
Scenarios: the app with an empty store, the app with 50,000 tasks (a third completed), both as a
returning user sees them (the first-start welcome card skipped, stored in the fresh profile's local
storage and nothing else), the app's very first start, and the blank reference page. The first
start shows the welcome card, whose picture is animated for as long as the card is open, so its
window does not stop changing: it is given FIRST_START_LIMIT_S and printed as still or not, outside
the goals. It prints the medians and each ratio against its goal:
  empty store: still window <= 1.2x the blank page, memory <= 1.2x it;
  50,000 tasks: list painted (still window) <= 1.5x the empty store, memory <= 1.5x it.

Usage: benchmarks/startup/bench_startup.py <build folder> [runs] [--against <build folder B>]
(default 10 runs; run as root, which reading physical frame numbers needs). With --against, the app of
the second build runs too, each of its scenarios right after the same one of the first build (rows
named "B:..."), against the same blank page, and the goals are printed for each build: an A/B
comparison that meets the same load on a shared machine.
The build folder must be a test build (QUORVEL_TEST_BUILD=ON) holding quorvel and
benchmarks/startup/startup_reference_page."""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "e2e"))
from harness import Display, Sandbox, SessionBus, terminate  # noqa: E402

import hashlib
import sqlite3
import struct
import threading
import uuid
from typing import Callable

REPLY_TIMEOUT_S = 60
STILL_FOR_S = 1.5
IDLE_SHARE = 0.1  # of one core: the most an app that counts as idle may use while its window is still
STILL_TIMEOUT_S = 60
FIRST_START_LIMIT_S = 8
GRAB_FPS = 30
LARGE_STORE = 50_000
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def descendants(pid: int) -> list[int]:
    children: dict[int, list[int]] = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        parent = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(parent, []).append(int(entry.name))
    found, queue = [], [pid]
    while queue:
        current = queue.pop()
        found.append(current)
        queue.extend(children.get(current, []))
    return found


def cpu_seconds(pids: list[int]) -> float:
    """The user and system CPU time these processes have used so far."""
    ticks = 0
    for pid in pids:
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        ticks += int(fields[11]) + int(fields[12])
    return ticks / CLOCK_TICKS


class Tree:
    """A process and its descendants, looked up again at most once a second."""

    def __init__(self, pid: int):
        self.pid, self.pids, self.found = pid, [pid], 0.0

    def cpu_seconds(self) -> float:
        if time.monotonic() - self.found > 1:
            self.pids, self.found = descendants(self.pid), time.monotonic()
        return cpu_seconds(self.pids)


def physical_kib(pids: list[int]) -> int:
    """The distinct physical pages mapped by these processes, in KiB (needs root to see frame numbers)."""
    frames: set[int] = set()
    for pid in pids:
        try:
            ranges = []
            start = None
            for line in Path(f"/proc/{pid}/smaps").read_text().splitlines():
                head = line.split()
                if head and "-" in head[0] and not head[0].endswith(":"):
                    low, high = (int(part, 16) for part in head[0].split("-"))
                    start = (low, high)
                elif head and head[0] == "Rss:" and start and int(head[1]) > 0:
                    ranges.append(start)
            with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
                for low, high in ranges:
                    pagemap.seek(low // PAGE_SIZE * 8)
                    data = pagemap.read((high - low) // PAGE_SIZE * 8)
                    for (entry,) in struct.iter_unpack("<Q", data):
                        if entry >> 63:  # present in memory
                            frames.add(entry & ((1 << 55) - 1))
        except OSError:
            pass
    return len(frames) * PAGE_SIZE // 1024


class ScreenWatch:
    """Grabs the whole display GRAB_FPS times a second and notes when the picture last changed."""

    def __init__(self, display: Display):
        self.width, self.height = display.width // 4, display.height // 4
        self.process = subprocess.Popen(
            ["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-framerate", str(GRAB_FPS),
             "-video_size", f"{display.width}x{display.height}", "-i", display.name,
             "-vf", f"scale={self.width}:{self.height}", "-pix_fmt", "gray", "-f", "rawvideo", "-"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.last_change = time.monotonic()
        self.last_digest = b""
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self) -> None:
        size = self.width * self.height
        while True:
            frame = self.process.stdout.read(size)
            if len(frame) < size:
                return
            digest = hashlib.blake2b(frame, digest_size=16).digest()
            if digest != self.last_digest:
                self.last_digest = digest
                self.last_change = time.monotonic()

    def wait_still(self, since: float, replied: float, busy: Callable[[], float],
                   limit: float = STILL_TIMEOUT_S) -> float | None:
        """Seconds from `since` to the last change, once nothing has changed for STILL_FOR_S after
        the first reply (`replied`: a window slower to appear than STILL_FOR_S must not count as
        still) while the app stayed idle (`busy` gives the CPU seconds it has used: a window that
        does not change because the app is still working, e.g. reading a long list, is not
        still); None when the display still changes after `limit` seconds."""
        used: list[tuple[float, float]] = []  # (time, CPU seconds), one every poll
        while True:
            now = time.monotonic()
            used.append((now, busy()))
            quiet_since = max(self.last_change, replied)
            if now - quiet_since >= STILL_FOR_S:
                before = next(cpu for at, cpu in used if at >= quiet_since)
                if used[-1][1] - before <= IDLE_SHARE * (now - quiet_since):
                    return self.last_change - since
            if now - since > limit:
                return None
            time.sleep(0.05)

    def close(self) -> None:
        terminate(self.process)


def seed_store(data_dir: Path, count: int) -> None:
    """A store of `count` tasks as the app keeps them: a third completed, a third dated, the rest undated."""
    data_dir.mkdir(parents=True, exist_ok=True)
    connection = sqlite3.connect(data_dir / "tasks.sqlite3")
    connection.execute("""CREATE TABLE tasks (id TEXT PRIMARY KEY, title TEXT NOT NULL, due_date TEXT NULL,
        is_completed INTEGER NOT NULL DEFAULT 0, completed_at TEXT NULL,
        created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, sort_order INTEGER NOT NULL DEFAULT 0,
        recurrence TEXT NOT NULL DEFAULT 'none', ink TEXT NULL, priority TEXT NOT NULL DEFAULT 'next')""")
    inks = [None, "ember", "lagoon", "forest"]
    rows = []
    for i in range(count):
        completed = i % 3 == 0
        due = f"2031-{1 + i % 12:02d}-{1 + i % 28:02d}T09:00:00.000Z" if i % 3 == 1 else None
        rows.append((str(uuid.uuid4()), f"Task {i} of the benchmark", due, int(completed),
                     "2026-01-02T10:00:00+00:00" if completed else None, "2026-01-01T10:00:00+00:00", -i,
                     inks[i % 4]))
    connection.executemany("INSERT INTO tasks (id, title, due_date, is_completed, completed_at, created_at,"
                           " sort_order, ink) VALUES (?, ?, ?, ?, ?, ?, ?, ?)", rows)
    connection.commit()
    connection.close()


# Where the app's web view keeps the page's local storage inside its data folder, and what a user
# who skipped the first-start welcome card has stored there (values are UTF-16 text).
LOCAL_STORAGE = Path("webview/data/localstorage/quorvel-app_localhost_0.localstorage")
WELCOME_SKIPPED = {"quorvel.onboarding_v2_status": "skipped"}


def seed_local_storage(data_dir: Path, items: dict[str, str]) -> None:
    path = data_dir / LOCAL_STORAGE
    path.parent.mkdir(parents=True, exist_ok=True)
    connection = sqlite3.connect(path)
    connection.execute("CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE,"
                       " value BLOB NOT NULL ON CONFLICT FAIL)")
    connection.executemany("INSERT INTO ItemTable VALUES (?, ?)",
                           [(key, value.encode("utf-16-le")) for key, value in items.items()])
    connection.commit()
    connection.close()


def measure(command: list[str], marker: Path, sandbox: Sandbox, extra_env: dict,
            display: Display, limit: float = STILL_TIMEOUT_S) -> tuple[float, float | None, int, float]:
    bus = SessionBus()
    env = {**sandbox.env, "DBUS_SESSION_BUS_ADDRESS": bus.address, **extra_env}
    watch = ScreenWatch(display)
    time.sleep(0.3)  # the grabber's first frames (the empty desktop) come in before the exec
    started = time.monotonic()
    process = subprocess.Popen(command, cwd=sandbox.work, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        while not marker.exists():
            if process.poll() is not None:
                raise RuntimeError(f"{command[0]} exited with {process.returncode} before its first reply")
            if time.monotonic() - started > REPLY_TIMEOUT_S:
                raise RuntimeError(f"{command[0]} gave no bridge reply within {REPLY_TIMEOUT_S} s")
            time.sleep(0.002)
        elapsed = time.monotonic() - started
        tree = Tree(process.pid)
        still = watch.wait_still(started, started + elapsed, tree.cpu_seconds, limit)
        if still is None and limit == STILL_TIMEOUT_S:
            raise RuntimeError(f"the display kept changing for {STILL_TIMEOUT_S} s")
        pids = descendants(process.pid)
        return elapsed, still, physical_kib(pids), cpu_seconds(pids)
    finally:
        watch.close()
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        bus.close()


def painting() -> str:
    """How the app and the blank page paint in this run (both take the app's policy from the environment)."""
    value = os.environ.get("QUORVEL_HARDWARE_ACCELERATION", "")
    return "GL compositing on demand" if value == "1" or value.lower() == "true" else "no GL compositing (CPU painting)"


def verdicts(medians: dict, prefix: str = "") -> None:
    def verdict(label: str, ratio: float, goal: float) -> None:
        print(f"{label:52s} {ratio:6.2f}x  (goal <= {goal:.2f}x: {'met' if ratio <= goal else 'NOT met'})")

    app, big, ref = medians[prefix + "app"], medians[prefix + f"app-{LARGE_STORE}"], medians["reference"]
    verdict("empty store: still window / blank page", app[1] / ref[1], 1.2)
    verdict("empty store: memory / blank page", app[2] / ref[2], 1.2)
    verdict(f"{LARGE_STORE:,} tasks: list painted / empty store", big[1] / app[1], 1.5)
    verdict(f"{LARGE_STORE:,} tasks: memory / empty store", big[2] / app[2], 1.5)
    print(f"CPU time (steadier under load): empty store / blank page {app[3] / ref[3]:.2f}x,"
          f" {LARGE_STORE:,} tasks / empty store {big[3] / app[3]:.2f}x")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", type=Path)
    parser.add_argument("runs", type=int, nargs="?", default=10)
    parser.add_argument("--against", type=Path, metavar="BUILD_B")
    options = parser.parse_args()
    build, runs = options.build.resolve(), options.runs
    # Each scenario of the app is run for every build in turn, so both builds meet the same load.
    apps = {"": build / "quorvel"}
    if options.against is not None:
        apps["B:"] = options.against.resolve() / "quorvel"
    reference = build / "benchmarks" / "startup" / "startup_reference_page"
    display = Display()
    # (build prefix, scenario) in the order they run; a result is named by the two together.
    plan = [(prefix, scenario) for scenario in ("app", f"app-{LARGE_STORE}", "app-first") for prefix in apps]
    plan.append(("", "reference"))
    results = {prefix + scenario: [] for prefix, scenario in plan}
    try:
        for run in range(runs):
            for prefix, scenario in plan:
                name = prefix + scenario
                sandbox = Sandbox(display, f"bench-{scenario}")
                marker = sandbox.root / "first-reply"
                try:
                    if scenario.startswith("app"):
                        if scenario == f"app-{LARGE_STORE}":
                            seed_store(sandbox.data_dir, LARGE_STORE)
                        if scenario != "app-first":
                            seed_local_storage(sandbox.data_dir, WELCOME_SKIPPED)
                        sample = measure([str(apps[prefix])], marker, sandbox,
                                         {"QUORVEL_FIRST_REPLY_MARKER": str(marker)}, display,
                                         FIRST_START_LIMIT_S if scenario == "app-first" else STILL_TIMEOUT_S)
                    else:
                        sample = measure([str(reference), str(marker), str(sandbox.root / "storage")], marker,
                                         sandbox, {}, display)
                finally:
                    sandbox.close()
                results[name].append(sample)
                still = "changing" if sample[1] is None else f"{sample[1] * 1000:5.0f} ms"
                print(f"run {run + 1:2d} {name:12s} first reply {sample[0] * 1000:7.0f} ms, still {still:>9s},"
                      f" {sample[2] / 1024:7.1f} MiB, CPU {sample[3] * 1000:6.0f} ms", flush=True)
    finally:
        display.close()

    first_changing = {prefix: sum(sample[1] is None for sample in results.pop(prefix + "app-first")) for prefix in apps}
    medians = {name: tuple(statistics.median(sample[i] for sample in samples) for i in range(4))
               for name, samples in results.items()}
    print()
    print(f"the blank page is painted as the app is: {painting()}, on both sides")
    print(f"{'':12s} {'first reply':>12s} {'still window':>13s} {'physical':>12s} {'CPU time':>10s}")
    for name, (reply, still, kib, cpu) in medians.items():
        print(f"{name:12s} {reply * 1000:9.0f} ms {still * 1000:10.0f} ms {kib / 1024:8.1f} MiB {cpu * 1000:7.0f} ms")
    for prefix in apps:
        print()
        if options.against is not None:
            print(f"{'A' if not prefix else 'B'} ({apps[prefix].parent}):")
        print(f"first start: the window still changed after {FIRST_START_LIMIT_S} s in {first_changing[prefix]} of"
              f" {runs} runs (the welcome card's picture moves while the card is open)")
        print()
        verdicts(medians, prefix)
    return 0


if __name__ == "__main__":
    sys.exit(main())
