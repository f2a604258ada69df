#!/usr/bin/env python3
"""Bridge round-trip benchmark: starts the real app (test build) under Xvfb with openbox and
WebKitWebDriver, and times, inside one page script per command, the round trip from the page's
invoke() to the page's promise resolving, through the real bridge and command handler:
  - get_data_dir_command, an app command that does next to nothing;
  - plugin:app|version, a shell-module command (permission check, module routing);
  - get_tasks with 1,000 tasks in the store (seeded through replace_task_cache_command), which
    reads every row from tasks.sqlite3 and sends it back as JSON.
It prints the median, p95 and maximum of each in milliseconds and the reply's size. Then, while
this process holds tasks.sqlite3 locked for LOCK_S seconds and the page's get_tasks waits for it,
it times the page's animation frames (which the window's main thread drives) and the round trips
of get_data_dir_command, against the goal that the window redraws within 100 ms meanwhile. Figures
only: nothing here passes or fails on time.

Usage: benchmarks/bridge/bench_bridge.py <build folder> [samples]   (default 200 per command)
The build folder must be a test build (QUORVEL_TEST_BUILD=ON) holding quorvel, e.g.
    benchmarks/bridge/bench_bridge.py build/test"""

import sqlite3
import statistics
import sys
import time
import uuid
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "e2e"))
from harness import AppSession, Display, Sandbox  # noqa: E402

TASKS = 1000
WARMUP = 10
SETTLE_S = 3.0  # the page's own start-up calls (task load, settings, due check) run first

# One page script per command: `runs` samples, each the mean of `batch` sequential calls, timed
# with performance.now(). The web view's clock ticks in whole milliseconds, so fast commands are
# timed in batches to see below that.
TIMED_CALLS = """
const [command, args, warmup, runs, batch] = arguments;
const shell = window.__QUORVEL_SHELL__;
for (let i = 0; i < warmup; i++) await shell.invoke(command, args);
const size = JSON.stringify(await shell.invoke(command, args)).length;
const samples = [];
for (let i = 0; i < runs; i++) {
  const started = performance.now();
  for (let j = 0; j < batch; j++) await shell.invoke(command, args);
  samples.push((performance.now() - started) / batch);
}
return { samples, size };
"""


LOCK_S = 4.5  # below the store's 5 s busy timeout, so the waiting get_tasks still succeeds
FRAME_GOAL_MS = 100

# While the database is locked: the page asks for its list, then for `seconds` records each
# animation frame and, alongside, times one app command after another.
WHILE_LOCKED = """
const [seconds] = arguments;
const shell = window.__QUORVEL_SHELL__;
let listed = null;
shell.invoke('get_tasks', {}).then(() => { listed = 'listed'; }, (error) => { listed = String(error); });
const started = performance.now();
const frames = [];
const trips = [];
const framing = new Promise((done) => {
  const step = (now) => {
    frames.push(now);
    if (performance.now() - started < seconds * 1000) requestAnimationFrame(step); else done();
  };
  requestAnimationFrame(step);
});
while (performance.now() - started < seconds * 1000) {
  const sent = performance.now();
  await shell.invoke('get_data_dir_command', {});
  trips.push(performance.now() - sent);
}
await framing;
const gaps = frames.slice(1).map((frame, i) => frame - frames[i]);
gaps.unshift(Math.max(0, frames[0] - started));
return { gaps, trips, listedWhileLocked: listed };
"""


def seed_tasks(count: int) -> list[dict]:
    """A list the size of a heavy user's: dated and undated, some completed, some inked."""
    inks = [None, "ember", "lagoon", "violet", "forest"]
    recurrences = ["none", "none", "daily", "weekly", "custom:week:2"]
    tasks = []
    for index in range(count):
        dated = index % 3 != 0
        tasks.append({
            "id": str(uuid.uuid4()),
            "title": f"Task {index}: follow up on item {index * 7 % 101} with the team",
            "due_date": f"2030-{index % 12 + 1:02d}-{index % 28 + 1:02d}T09:30:00.000Z" if dated else None,
            "is_completed": index % 5 == 0,
            "completed_at": "2026-01-02T03:04:05.000+00:00" if index % 5 == 0 else None,
            "created_at": "2026-01-01T00:00:00.000+00:00",
            "sort_order": -index,
            "recurrence": recurrences[index % len(recurrences)],
            "ink": inks[index % len(inks)],
            "priority": "next",
        })
    return tasks


def percentile(samples: list[float], fraction: float) -> float:
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    build = Path(sys.argv[1]).resolve()
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 200
    exe = build / "quorvel"
    display = Display()
    sandbox = Sandbox(display, "bench-bridge")
    app = None
    try:
        app = AppSession(sandbox, exe=exe, name="bench_bridge")
        app._session("POST", "/timeouts", {"script": 600_000})
        app.wait_for("return document.readyState === 'complete' && !!document.querySelector('[data-route]');", 60)
        time.sleep(SETTLE_S)

        seeded = app.invoke("replace_task_cache_command", {"tasks": seed_tasks(TASKS)})
        if "error" in seeded:
            raise RuntimeError(f"seeding failed: {seeded['error']}")
        listed = app.invoke("get_tasks")
        if len(listed.get("ok") or []) != TASKS:
            raise RuntimeError(f"expected {TASKS} tasks after seeding, got {listed}")

        cases = [  # label, command, calls per sample
            ("get_data_dir_command", "get_data_dir_command", 20),
            ("plugin:app|version", "plugin:app|version", 20),
            (f"get_tasks ({TASKS} tasks)", "get_tasks", 1),
        ]
        print(f"{'command':26s} {'samples':>12s} {'median':>9s} {'p95':>9s} {'max':>9s} {'reply':>10s}")
        for label, command, batch in cases:
            result = app.execute(TIMED_CALLS, command, {}, WARMUP, runs, batch)
            samples = result["samples"]
            print(f"{label:26s} {len(samples):5d} x {batch:2d} {statistics.median(samples):7.3f}ms "
                  f"{percentile(samples, 0.95):7.3f}ms {max(samples):7.3f}ms {result['size']:8d} B", flush=True)
        print("(each sample is the mean of the calls shown; the page's clock ticks in whole milliseconds)")

        holder = sqlite3.connect(sandbox.data_dir / "tasks.sqlite3", timeout=10, isolation_level=None)
        try:
            holder.execute("BEGIN EXCLUSIVE")
            locked = app.execute(WHILE_LOCKED, LOCK_S)
        finally:
            holder.execute("ROLLBACK")
            holder.close()
        gaps, trips = locked["gaps"], locked["trips"]
        longest = max(gaps)
        print(f"\nwhile tasks.sqlite3 is locked for {LOCK_S} s and get_tasks waits "
              f"(get_tasks answered meanwhile: {locked['listedWhileLocked'] or 'no'}):")
        print(f"  frames {len(gaps):5d}: interval median {statistics.median(gaps):7.1f}ms "
              f"p95 {percentile(gaps, 0.95):7.1f}ms max {longest:7.1f}ms "
              f"(goal: a redraw within {FRAME_GOAL_MS} ms: {'met' if longest <= FRAME_GOAL_MS else 'NOT met'})")
        print(f"  get_data_dir_command {len(trips):5d}: median {statistics.median(trips):7.1f}ms "
              f"p95 {percentile(trips, 0.95):7.1f}ms max {max(trips):7.1f}ms")
    finally:
        if app is not None:
            app.close()
        sandbox.close()
        display.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
