#!/usr/bin/env python3
"""Start-up benchmark: starts the app (test build) and a minimal WebKitGTK page on the same kind of
custom scheme, N times each, in turn, under Xvfb with openbox. For each it prints the median time
from process start to the first bridge reply and the median total memory (PSS of the process and
all its descendants, web processes included, measured one second after that reply), then the
ratios app / reference. Goal: both ratios at most 1.3.

Usage: benchmarks/startup/bench_startup.py <build folder> [runs]   (default 10 runs)
The build folder must be a test build (QUORVEL_TEST_BUILD=ON) holding quorvel and
benchmarks/startup/startup_reference_page."""

import os
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "e2e"))
from harness import Display, Sandbox, SessionBus  # noqa: E402

REPLY_TIMEOUT_S = 60
SETTLE_S = 1.0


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


def pss_kib(pids: list[int]) -> int:
    total = 0
    for pid in pids:
        try:
            for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def measure(command: list[str], marker: Path, sandbox: Sandbox, extra_env: dict) -> tuple[float, int, int]:
    bus = SessionBus()
    env = {**sandbox.env, "DBUS_SESSION_BUS_ADDRESS": bus.address, **extra_env}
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
        time.sleep(SETTLE_S)
        memory = pss_kib(descendants(process.pid))
        return elapsed, memory, pss_kib([process.pid])
    finally:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        bus.close()


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    build = Path(sys.argv[1]).resolve()
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 10
    app = build / "quorvel"
    reference = build / "benchmarks" / "startup" / "startup_reference_page"
    display = Display()
    results = {"app": [], "reference": []}
    try:
        for run in range(runs):
            for name in ("app", "reference"):
                sandbox = Sandbox(display, f"bench-{name}")
                marker = sandbox.root / "first-reply"
                try:
                    if name == "app":
                        sample = measure([str(app)], marker, sandbox, {"QUORVEL_FIRST_REPLY_MARKER": str(marker)})
                    else:
                        sample = measure([str(reference), str(marker), str(sandbox.root / "storage")], marker,
                                         sandbox, {})
                finally:
                    sandbox.close()
                results[name].append(sample)
                print(f"run {run + 1:2d} {name:9s} {sample[0] * 1000:8.1f} ms {sample[1] / 1024:8.1f} MiB "
                      f"(own process {sample[2] / 1024:.1f} MiB)", flush=True)
    finally:
        display.close()

    medians = {name: tuple(statistics.median(sample[i] for sample in samples) for i in range(3))
               for name, samples in results.items()}
    print()
    print(f"{'':10s} {'first reply':>12s} {'PSS total':>12s} {'own process':>12s}")
    for name, (seconds, kib, own) in medians.items():
        print(f"{name:10s} {seconds * 1000:9.1f} ms {kib / 1024:8.1f} MiB {own / 1024:8.1f} MiB")
    time_ratio = medians["app"][0] / medians["reference"][0]
    memory_ratio = medians["app"][1] / medians["reference"][1]
    print(f"{'ratio':10s} {time_ratio:12.2f} {memory_ratio:12.2f}   (goal: both at most 1.30)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
