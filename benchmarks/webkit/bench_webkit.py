#!/usr/bin/env python3
"""Engine benchmark: the figures that decide the page's speed, taken in the app's own WebKitGTK view
as it ships (software painting, no GL compositing), driven from outside as a user drives it: the
test build started through WebKitWebDriver under Xvfb with openbox, real key presses, clicks and
wheel turns sent through the X server (XTest), and a frame counted when the X server draws into the
app's window (the Damage extension), both on CLOCK_MONOTONIC. Each app is a fresh profile past the
first-start welcome card. Scenes, each printing medians, p95 and ratios against its goals:

  pad       a keystroke in the middle of a notes page of 200, 1,000, 5,000 and 20,000 lines → the
            next frame drawn, beside a lone text area holding the same text, with the same box and
            type, laid over the pad in the same view (the engine's floor). Rounds alternate between
            the two. Goals: p95 <= 16 ms at 1,000 lines, <= 33 ms at 5,000 and 20,000, and never
            more than 1.2x the lone text area at the same size.
  tab       a click on the Scribble tab → the window still (the last frame drawn before 0.5 s
            without change; caret blinks not counted), with an empty page and with each page size
            (--huge adds 100,000 lines). Goals: 5,000 lines within 1.5x the empty page's time plus
            150 ms; 100,000 lines open at all within 3 s.
  scroll    the whole task list (10,000 and 50,000 tasks, a third completed) scrolled by the wheel,
            beside a static page of the same scroll height laid over the list in the same view
            (plain blocks, all drawn, no script). Frame intervals (the gaps between frames drawn
            while the wheel turns), frames dropped (a gap holding more than one of the static
            page's median interval), the CPU time the app and its web process take a frame when
            the page scrolls 40 px in each of 120 frames (the same frames on both sides: steadier
            than the intervals on a busy machine), and the WebKitWebProcess's memory
            (VmRSS and RssAnon from /proc) before the list's own first passes (made before the
            static page exists), after them and after a settle. Goals: median frame
            interval <= 1.15x the static page's; memory after the scrolls back within 10 % of its
            value before.
  composer  a keystroke in the task composer with 50,000 tasks listed → the next frame drawn,
            beside the same keystrokes with an empty store.
  welcome   the CPU time the app and its web process take (utime + stime from /proc) over 10 s
            at a first start, the welcome card open: shown, with the window covered by another
            window, and minimised, beside a returning user's board. Goal: card shown <= 5 % of one
            core; minimised no more than the board. (Covered is printed as it is: the app's
            window, drawn with an alpha channel, is redirected by the X server, which then never
            reports it covered.)

Chromium's figures (npm run bench:task-list, bench:scribble in web/) stay as a second opinion; these
decide. The machine's load average is printed at the start and the end: on a shared machine the
absolute figures move with it, the ratios of one interleaved run much less.

Usage: benchmarks/webkit/bench_webkit.py <test build folder> [--against <build folder B>]
       [--scenes welcome,pad,tab,scroll,composer] [--rounds N] [--lines 200,1000,...] [--tasks 10000,50000]
       [--huge]
The build folder must be a test build (QUORVEL_TEST_BUILD=ON) holding quorvel and
benchmarks/webkit/webkit_frame_probe. With --against, the app of the second build runs beside the
first (its own window, its own profile), each round of each scene right after the first build's,
and every figure is printed for both: an A/B comparison that meets the same load."""

import argparse
import os
import queue
import random
import statistics
import subprocess
import sys
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "e2e"))
sys.path.insert(0, str(ROOT / "benchmarks" / "startup"))
from harness import AppSession, Display, Sandbox  # noqa: E402
from bench_startup import descendants, seed_store  # noqa: E402

SCRIBBLE_TAB = '[data-nav-tab="scribble"]'
TASKS_TAB = '[data-nav-tab="tasks"]'
PAD = "textarea[data-onboarding='scribble-editor']"
PAD_VIEW = ".scribble__scroller"  # where the pad's text area lies when it holds only the lines near the view
PAD_LAYER = ".scribble__layer"
COMPOSER = '[aria-label="Add a new task"]'
SCROLLER = ".board__view"
WELCOME = '[aria-labelledby="welcome-title"]'
LONE_ID = "bench-lone-text-area"
STATIC_ID = "bench-static-page"

WINDOW_WIDTH = 420  # a window's slot on the display (the app's window is 400 px wide)
FRAME_TIMEOUT_S = 20
QUIET_S = 0.5
TAB_TIMEOUT_S = 30
CARET_PX = 4  # a damaged box this narrow is the caret blinking, not a frame of the page's own
FRAME_GAP_NS = 3_000_000  # damage this close together belongs to one frame
WHEEL_CLICKS = 120
WHEEL_INTERVAL_MS = 25
STEPS = 120  # frames of the scroll whose CPU time is measured
STEP_PX = 40
SETTLE_S = 5
KEYS = "the quick brown fox jumps over the lazy dog "
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
CPU_SAMPLE_S = 10


def load_average() -> str:
    return " ".join(Path("/proc/loadavg").read_text().split()[:3])


def percentile(values: list[float], p: float) -> float:
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, -(-len(ordered) * p // 100) - 1))] if ordered else float("nan")


def figures(values: list[float]) -> str:
    if not values:
        return "no samples"
    return (f"median {statistics.median(values):7.1f} ms   p95 {percentile(values, 95):7.1f} ms"
            f"   max {max(values):7.1f} ms   ({len(values)})")


def note(lines: int) -> str:
    """A notes page of `lines` lines with headings, tables, lists and inline marks, as a user's grows."""
    def line(i: int) -> str:
        if i % 60 == 0:
            return f"## Section {i // 60}"
        if i % 60 == 10:
            return "| item | qty | note |"
        if i % 60 == 11:
            return "|---|---|---|"
        if i % 60 == 12:
            return f"| thing {i} | {i % 9} | **bold** |"
        if i % 7 == 0:
            return f"- item **{i}** with ==mark== and `code` #ember"
        return f"line {i}: call Sam tomorrow about the {i}th thing"
    return "\n".join(line(i) for i in range(lines))


@dataclass
class Damage:
    window: int
    ns: int
    width: int
    height: int


class Probe:
    """The frame probe: sends real X input and hears every damage of the watched windows."""

    def __init__(self, exe: Path, display: Display):
        self.process = subprocess.Popen([str(exe)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        env={"DISPLAY": display.name}, bufsize=1)
        self.damage: list[Damage] = []
        self.lock = threading.Lock()
        self.replies: queue.Queue[str] = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self) -> None:
        for line in self.process.stdout:
            words = line.split()
            if words and words[0] == "damage":
                with self.lock:
                    self.damage.append(Damage(int(words[1]), int(words[2]), int(words[5]), int(words[6])))
            elif words:
                self.replies.put(line.strip())

    def command(self, line: str, timeout: float = 60) -> int:
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        reply = self.replies.get(timeout=timeout)
        if reply.startswith("error"):
            raise RuntimeError(f"frame probe: {reply}")
        return int(reply.split()[1]) if len(reply.split()) > 1 else 0

    def watch(self, window: int) -> None:
        self.command(f"watch {window}")

    def frames(self, window: int, since_ns: int, until_ns: int | None = None) -> list[int]:
        """The times of the frames drawn into `window` after `since_ns` (damage grouped by frame,
        caret blinks left out)."""
        with self.lock:
            times = [d.ns for d in self.damage if d.window == window and d.ns >= since_ns
                     and (until_ns is None or d.ns <= until_ns) and min(d.width, d.height) > CARET_PX]
        grouped: list[int] = []
        for t in sorted(times):
            if not grouped or t - grouped[-1] > FRAME_GAP_NS:
                grouped.append(t)
        return grouped

    def next_frame(self, window: int, since_ns: int, timeout: float = FRAME_TIMEOUT_S) -> int | None:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.frames(window, since_ns)
            if found:
                return found[0]
            time.sleep(0.001)
        return None

    def still_after(self, window: int, since_ns: int, timeout: float, changed: bool = True) -> int | None:
        """The last frame after `since_ns` once QUIET_S has passed without one (and, when `changed`,
        after at least one frame); None after `timeout`."""
        deadline = since_ns + int(timeout * 1e9)
        while True:
            now = self.command("now")
            found = self.frames(window, since_ns)
            last = found[-1] if found else since_ns
            if (found or not changed) and now - last >= QUIET_S * 1e9:
                return last
            if now > deadline:
                return None
            time.sleep(0.05)

    def forget(self) -> None:
        with self.lock:
            self.damage.clear()

    def close(self) -> None:
        self.process.stdin.close()
        self.process.wait(timeout=10)


class App:
    """One app: a build's test executable in its own profile and window slot."""

    def __init__(self, label: str, exe: Path, display: Display, probe: Probe, slot: int, tasks: int = 0,
                 first_start: bool = False):
        self.label, self.display, self.probe = label, display, probe
        self.sandbox = Sandbox(display, f"bench-webkit-{slot}")
        if tasks:
            seed_store(self.sandbox.data_dir, tasks)
        before = set(self._windows())
        self.session = AppSession(self.sandbox, exe=exe, name=f"bench-webkit-{slot}")
        if first_start:
            self.session.wait_for("return !!document.querySelector(arguments[0]);", 60, WELCOME)
        else:
            self.session.open_board_without_notice(TASKS_TAB)
        self.session.wait_for("return window.__QUORVEL_TEST_HOOKS__.getSnapshot().length === arguments[0]"
                              " && (arguments[0] === 0 || !!document.querySelector('[data-section=\"completed\"]'));",
                              180, tasks)
        deadline = time.monotonic() + 10
        while not (new := set(self._windows()) - before) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.window = new.pop()
        self.xdotool("windowmove", str(self.window), str(10 + slot * WINDOW_WIDTH), "40")
        probe.watch(self.window)
        processes = {pid: Path(f"/proc/{pid}/comm").read_text().strip() for pid in descendants(self.session.driver.pid)}
        self.web_process = next(pid for pid, name in processes.items() if name.startswith("WebKitWebProc"))
        self.app_process = next(pid for pid, name in processes.items() if name == exe.name[:15])
        time.sleep(1)

    def _windows(self) -> list[int]:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quorvel$"], env=self._env(), capture_output=True,
                               text=True)
        return [int(word) for word in found.stdout.split()]

    def _env(self) -> dict:
        return {"DISPLAY": self.display.name, "PATH": os.environ["PATH"]}

    def xdotool(self, *args: str) -> None:
        subprocess.run(["xdotool", *args], env=self._env(), check=True, capture_output=True)

    def activate(self) -> None:
        """Raises and focuses the window, as a user's click on it would."""
        self.xdotool("windowactivate", "--sync", str(self.window))
        time.sleep(0.2)

    def screen_point(self, selector: str) -> tuple[int, int]:
        box = self.session.execute("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                                   " return [r.left + r.width / 2, r.top + r.height / 2];", selector)
        origin = self._origin()
        return round(origin[0] + box[0]), round(origin[1] + box[1])

    def _origin(self) -> tuple[int, int]:
        info = subprocess.run(["xwininfo", "-id", str(self.window)], env=self._env(), capture_output=True,
                              text=True, check=True).stdout
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"])

    def cpu_seconds(self) -> float:
        """The CPU time the app and its web process have used so far."""
        total = 0
        for pid in (self.app_process, self.web_process):
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        return total / CLOCK_TICKS

    def memory(self) -> tuple[int, int]:
        """VmRSS and RssAnon of the web process, KiB."""
        status = dict(line.split(":", 1) for line in Path(f"/proc/{self.web_process}/status").read_text().splitlines())
        return int(status["VmRSS"].split()[0]), int(status["RssAnon"].split()[0])

    def close(self) -> None:
        self.session.close()
        self.sandbox.close()


def type_keys(app: App, count: int, offset: int, budget_s: float = 40) -> list[float]:
    """Types `count` keys (after two not counted) into the focused field; gives each key → frame in ms."""
    latencies = []
    started = time.monotonic()
    for i in range(count + 2):
        key = KEYS[(offset + i) % len(KEYS)]
        sent = app.probe.command(f"key {'space' if key == ' ' else key}")
        frame = app.probe.next_frame(app.window, sent)
        if frame is None:
            raise RuntimeError(f"{app.label}: no frame within {FRAME_TIMEOUT_S} s of a keystroke")
        if i >= 2:
            latencies.append((frame - sent) / 1e6)
        # The next key at a random point of the next frame, as a typist's would come.
        time.sleep(0.03 + random.random() * 0.017)
        if time.monotonic() - started > budget_s and len(latencies) >= 5:
            break
    return latencies


# ---- pad ---------------------------------------------------------------------------------------

def leave_pad(app: App) -> None:
    """Back to the task list, the pad closed (its text saved as it saves on closing)."""
    app.session.execute("document.getElementById(arguments[0])?.remove();"
                        " document.querySelector(arguments[1]).click(); return true;", LONE_ID, TASKS_TAB)
    app.session.wait_for("return !document.querySelector(arguments[0]);", 30, PAD)


def set_page(app: App, lines: int) -> None:
    """Makes the notes inbox a page of `lines` lines (while the pad is closed)."""
    app.session.execute("const hooks = window.__QUORVEL_TEST_HOOKS__.scribble;"
                        " return hooks.loaded().then(() => hooks.setPageText('inbox', arguments[0])).then(() => true);",
                        note(lines))

def shows_page(app: App, text: str) -> bool:
    """Whether the pad shows `text`: its text area holds the page, or (holding only the lines near
    the view, at the top of a page just opened) the page's first lines."""
    value = app.session.execute("return document.querySelector(arguments[0])?.value ?? null;", PAD)
    return bool(value) and text.startswith(value)


def open_pad(app: App, lines: int) -> None:
    """The Scribble tab on a page of `lines` lines, a lone text area holding the whole page with the
    pad's box and type laid over it in the same view, hidden."""
    leave_pad(app)
    set_page(app, lines)
    app.session.execute("document.querySelector(arguments[0]).click(); return true;", SCRIBBLE_TAB)
    text = note(lines)
    deadline = time.monotonic() + 60
    while not shows_page(app, text):
        if time.monotonic() > deadline:
            raise RuntimeError(f"{app.label}: the pad did not show the page of {lines} lines")
        time.sleep(0.1)
    app.session.execute("""
        document.getElementById(arguments[1])?.remove();
        const area = document.querySelector(arguments[0]);
        // The pad's view: the box that scrolls (the text area itself, or the view it lies in).
        const view = document.querySelector(arguments[3]) ?? area;
        const layer = view === area ? null : document.querySelector(arguments[4]);
        const box = view.getBoundingClientRect();
        const style = getComputedStyle(area);
        const padded = layer ? getComputedStyle(layer) : style;
        const lone = document.createElement('textarea');
        lone.id = arguments[1];
        lone.value = arguments[2];
        lone.spellcheck = area.spellcheck;
        Object.assign(lone.style, { position: 'fixed', left: box.left + 'px', top: box.top + 'px',
          width: box.width + 'px', height: box.height + 'px', margin: '0', zIndex: '100000', display: 'none',
          boxSizing: 'border-box', font: style.font, lineHeight: style.lineHeight,
          padding: [padded.paddingTop, style.paddingRight, padded.paddingBottom, style.paddingLeft].join(' '),
          border: style.border, whiteSpace: style.whiteSpace, overflowWrap: style.overflowWrap,
          tabSize: style.tabSize, color: style.color, background: getComputedStyle(document.body).backgroundColor,
          caretColor: style.caretColor, resize: 'none', outline: 'none' });
        document.body.append(lone);
        return true;""", PAD, LONE_ID, text, PAD_VIEW, PAD_LAYER)
    time.sleep(1)


def focus_middle(app: App, lone: bool, lines: int) -> None:
    """Shows the pad or the lone text area and puts the caret at the end of the line before the
    page's middle line (where the keys typed in earlier rounds went), in view. A pad holding only
    the lines near the view is scrolled to the page's middle first."""
    windowed = not lone and app.session.execute("return !!document.querySelector(arguments[0]);", PAD_VIEW)
    if windowed:
        # Scrolled by the page's average line height until the text area holds the middle line (the
        # numbered lines it holds tell where its lines are).
        app.session.execute("document.getElementById(arguments[0]).style.display = 'none'; return true;", LONE_ID)
        middle = lines >> 1
        for _ in range(10):
            held = app.session.execute("""
                const numbers = [...document.querySelector(arguments[0]).value.matchAll(/^line (\\d+):/gm)].map((m) => +m[1]);
                return numbers.length ? [Math.min(...numbers), Math.max(...numbers)] : null;""", PAD)
            if held and held[0] < middle < held[1]:
                break
            app.session.execute("""
                const view = document.querySelector(arguments[0]);
                const average = view.scrollHeight / arguments[1];
                view.scrollTop = arguments[3] ? view.scrollTop + (arguments[2] - (arguments[3][0] + arguments[3][1]) / 2) * average
                  : (view.scrollHeight - view.clientHeight) / 2;
                return true;""", PAD_VIEW, lines, middle, held)
            time.sleep(0.5)
    placed = app.session.execute("""
        const lone = document.getElementById(arguments[1]);
        lone.style.display = arguments[2] ? 'block' : 'none';
        const area = arguments[2] ? lone : document.querySelector(arguments[0]);
        const middle = '\\n' + arguments[3];
        let at = area.value.indexOf(middle);
        while (at >= 0 && at + middle.length < area.value.length && area.value[at + middle.length] !== '\\n') {
          at = area.value.indexOf(middle, at + 1);
        }
        if (at < 0) return false;
        area.focus();
        area.setSelectionRange(at, at);
        area.blur();
        area.focus();
        return true;""", PAD, LONE_ID, lone, note(lines).split("\n")[lines >> 1])
    if not placed:
        raise RuntimeError(f"{app.label}: the page's middle line is not in the text area")
    time.sleep(0.5)
    x, y = app.screen_point(f"#{LONE_ID}" if lone else PAD_VIEW if windowed else PAD)
    app.probe.command(f"move {x} {y}")
    time.sleep(0.3)


def scene_pad(apps: list[App], sizes: list[int], rounds: int, keys: int) -> dict:
    results: dict = {}
    for lines in sizes:
        for app in apps:
            open_pad(app, lines)
        for round_ in range(rounds):
            for app in apps:
                app.activate()
                for lone in (False, True):
                    focus_middle(app, lone, lines)
                    samples = type_keys(app, keys, round_ * keys)
                    name = (app.label, lines, "lone" if lone else "pad")
                    results.setdefault(name, []).extend(samples)
                    print(f"  pad {lines:6d} lines {app.label:2s} {'lone text area' if lone else 'pad':14s} round {round_ + 1}:"
                          f" {figures(samples)}", flush=True)
                focus_middle(app, False, lines)
    return results


def report_pad(results: dict, labels: list[str], sizes: list[int]) -> None:
    print("\nkeystroke -> next frame drawn, in the middle of the page")
    for label in labels:
        for lines in sizes:
            pad, lone = results[(label, lines, "pad")], results[(label, lines, "lone")]
            print(f"{label:2s} {lines:6d} lines  pad:            {figures(pad)}")
            print(f"{'':2s} {'':6s}        lone text area: {figures(lone)}")
            goal = 16 if lines <= 1000 else 33
            ratio = percentile(pad, 95) / percentile(lone, 95)
            print(f"{'':17s}  p95 {percentile(pad, 95):.1f} ms against the goal <= {goal} ms:"
                  f" {verdict(percentile(pad, 95) <= goal)}; p95 / lone text area's {ratio:.2f}x (goal <= 1.2x:"
                  f" {verdict(ratio <= 1.2)}); medians {statistics.median(pad) / statistics.median(lone):.2f}x")


# ---- tab ---------------------------------------------------------------------------------------

def click(app: App, selector: str) -> int:
    x, y = app.screen_point(selector)
    app.probe.command(f"move {x} {y}")
    time.sleep(0.15)
    return app.probe.command("click 1")


def scene_tab(apps: list[App], sizes: list[int], rounds: int) -> dict:
    results: dict = {}
    for round_ in range(rounds):
        for lines in sizes:
            for app in apps:
                app.activate()
                leave_pad(app)
                set_page(app, lines)
                app.probe.still_after(app.window, app.probe.command("now"), 30, changed=False)
                sent = click(app, SCRIBBLE_TAB)
                still = app.probe.still_after(app.window, sent, TAB_TIMEOUT_S)
                if still is None or not (shows_page(app, note(lines)) if lines else
                                         app.session.execute("return !!document.querySelector(arguments[0]);", PAD)):
                    ms = float("inf")
                else:
                    ms = (still - sent) / 1e6
                results.setdefault((app.label, lines), []).append(ms)
                print(f"  tab {lines:6d} lines {app.label:2s} round {round_ + 1}:"
                      f" {'did not open within %d s' % TAB_TIMEOUT_S if ms == float('inf') else '%.0f ms' % ms}",
                      flush=True)
    return results


def report_tab(results: dict, labels: list[str], sizes: list[int]) -> None:
    print("\nclick on the Scribble tab -> window still")
    for label in labels:
        empty = statistics.median(results[(label, 0)])
        for lines in sizes:
            samples = results[(label, lines)]
            shown = [s for s in samples if s != float("inf")]
            line = (f"{label:2s} {lines:6d} lines: median {statistics.median(samples):7.0f} ms   max {max(samples):7.0f} ms"
                    f"   ({len(samples) - len(shown)} of {len(samples)} did not open)")
            if lines == 5000:
                goal = 1.5 * empty + 150
                line += f"   goal <= 1.5x empty + 150 ms = {goal:.0f} ms: {verdict(statistics.median(samples) <= goal)}"
            if lines >= 100_000:
                line += f"   goal open within 3 s: {verdict(max(samples) <= 3000)}"
            print(line)


# ---- scroll ------------------------------------------------------------------------------------

def add_static_page(app: App) -> None:
    """A static page laid over the list's scroller: plain blocks like cards, all drawn, as tall as the list."""
    app.session.execute("""
        const scroller = document.querySelector(arguments[0]);
        const box = scroller.getBoundingClientRect();
        const page = document.createElement('div');
        page.id = arguments[1];
        Object.assign(page.style, { position: 'fixed', left: box.left + 'px', top: box.top + 'px', width: box.width + 'px',
          height: box.height + 'px', overflowY: 'auto', zIndex: '100000', display: 'none',
          background: getComputedStyle(document.body).backgroundColor, font: '14px sans-serif' });
        const block = '<div style="height:50px;margin:8px;padding:8px;border-radius:12px;box-shadow:0 1px 2px #0003">'
          + 'Call the vet<br><small>Tomorrow · 5:00 PM</small></div>';
        page.innerHTML = block.repeat(Math.ceil(scroller.scrollHeight / 74));
        document.body.append(page);
        return true;""", SCROLLER, STATIC_ID)


def show_static(app: App, static: bool) -> None:
    app.session.execute("const page = document.getElementById(arguments[0]);"
                        " if (page) page.style.display = arguments[1] ? 'block' : 'none'; return true;", STATIC_ID, static)


def scroll_pass(app: App, static: bool) -> list[float]:
    """Scrolls the list (or the static page) from the top by WHEEL_CLICKS wheel clicks; gives the gaps
    between the frames drawn meanwhile, ms (up to the window's standing still after the last click:
    frames that lag behind the wheel still belong to the scroll)."""
    target = f"#{STATIC_ID}" if static else SCROLLER
    show_static(app, static)
    app.session.execute("document.querySelector(arguments[0]).scrollTop = 0; return true;", target)
    x, y = app.screen_point(target)
    app.probe.command(f"move {x} {y}")
    app.probe.still_after(app.window, app.probe.command("now"), 30, changed=False)
    started = app.probe.command(f"wheel 5 {WHEEL_CLICKS} {WHEEL_INTERVAL_MS}", timeout=600)
    ended = app.probe.command("now")
    still = app.probe.still_after(app.window, ended, 60, changed=False)
    frames = app.probe.frames(app.window, started, still)
    travelled = app.session.execute("return document.querySelector(arguments[0]).scrollTop;", target)
    if travelled < 1000:
        raise RuntimeError(f"{app.label}: the wheel scrolled only {travelled} px")
    return [(b - a) / 1e6 for a, b in zip(frames, frames[1:])]


def step_pass(app: App, static: bool) -> float:
    """Scrolls the list (or the static page) from the top by STEP_PX in each of STEPS frames (the
    page moves it and waits for the frame drawn after); gives the CPU time the app and its web
    process took per frame, ms. The same frames on both sides, so the figure holds on a busy
    machine, where the frame intervals follow the load."""
    target = f"#{STATIC_ID}" if static else SCROLLER
    show_static(app, static)
    step = """
        const [selector, steps, px] = arguments;
        const scroller = document.querySelector(selector);
        return new Promise((resolve) => {
          let done = 0;
          const next = () => {
            if (done++ >= steps) return resolve(true);
            scroller.scrollTop += px;
            requestAnimationFrame(() => requestAnimationFrame(next));
          };
          requestAnimationFrame(next);
        });"""
    app.session.execute(f"document.querySelector(arguments[0]).scrollTop = 0; {step}", target, 1, 0)
    time.sleep(1)
    used = app.cpu_seconds()
    app.session.execute(step, target, STEPS, STEP_PX)
    return (app.cpu_seconds() - used) * 1000 / STEPS


def scene_scroll(apps_for: dict, rounds: int) -> dict:
    results: dict = {}
    for count, apps in apps_for.items():
        # The list's memory on passes of its own, before the static page exists: the memory a page
        # of that many blocks takes is not given back at once when it is hidden, and would blur
        # what the list's passes do.
        for app in apps:
            app.session.execute("document.activeElement?.blur(); return true;")
            app.activate()
            results[(app.label, count, "memory")] = [app.memory()]
            for _ in range(rounds):
                scroll_pass(app, False)
            results[(app.label, count, "memory")].append(app.memory())
        time.sleep(SETTLE_S)
        for app in apps:
            results[(app.label, count, "memory")].append(app.memory())
            add_static_page(app)
        for round_ in range(rounds):
            for app in apps:
                app.activate()
                for static in (True, False):
                    gaps = scroll_pass(app, static)
                    cpu_ms = step_pass(app, static)
                    name = "static" if static else "list"
                    results.setdefault((app.label, count, name), []).extend(gaps)
                    results.setdefault((app.label, count, name + " cpu"), []).append(cpu_ms)
                    print(f"  scroll {count:6d} tasks {app.label:2s} {'static page' if static else 'list':11s} round"
                          f" {round_ + 1}: frame gaps {figures(gaps)}; CPU {cpu_ms:5.1f} ms a frame;"
                          f" web process {app.memory()[0] / 1024:.0f} MiB", flush=True)
    return results


def dropped(gaps: list[float], interval: float) -> float:
    """Frames dropped in 100: a gap of n intervals shows one frame where n were due."""
    frames = [max(1, round(gap / interval)) for gap in gaps]
    missed = sum(frames) - len(frames)
    return 100 * missed / max(1, sum(frames))


def report_scroll(results: dict, labels: list[str], counts: list[int]) -> None:
    print(f"\nscrolling by the wheel ({WHEEL_CLICKS} clicks, one every {WHEEL_INTERVAL_MS} ms) -> frames drawn")
    for label in labels:
        for count in counts:
            listed, static = results[(label, count, "list")], results[(label, count, "static")]
            interval = statistics.median(static)
            print(f"{label:2s} {count:6d} tasks  list:        frame gap {figures(listed)}"
                  f"   dropped {dropped(listed, interval):5.1f} in 100")
            print(f"{'':17s}  static page: frame gap {figures(static)}   dropped {dropped(static, interval):5.1f} in 100")
            ratio = statistics.median(listed) / interval
            cpu_list, cpu_static = results[(label, count, "list cpu")], results[(label, count, "static cpu")]
            print(f"{'':17s}  CPU of the app and its web process a frame, {STEPS} frames of {STEP_PX} px (steadier"
                  f" under load): list {statistics.median(cpu_list):.1f} ms, static page {statistics.median(cpu_static):.1f} ms,"
                  f" {statistics.median(cpu_list) / statistics.median(cpu_static):.2f}x")
            memory = results[(label, count, "memory")]
            before, after, settled = memory  # before the list's first pass, after its last, after a settle
            grown = settled[0] / before[0] - 1
            print(f"{'':17s}  median frame gap / static page's {ratio:.2f}x (goal <= 1.15x: {verdict(ratio <= 1.15)});"
                  f" p95 {percentile(listed, 95) / percentile(static, 95):.2f}x")
            print(f"{'':17s}  web process VmRSS {before[0] / 1024:.0f} MiB before, {after[0] / 1024:.0f} after the scrolls,"
                  f" {settled[0] / 1024:.0f} after {SETTLE_S} s (RssAnon {before[1] / 1024:.0f} / {after[1] / 1024:.0f} /"
                  f" {settled[1] / 1024:.0f}): {100 * grown:+.1f} % (goal within 10 %: {verdict(abs(grown) <= 0.10)})")


# ---- composer ----------------------------------------------------------------------------------

def scene_composer(pairs: list[tuple[App, App]], count: int, rounds: int, keys: int) -> dict:
    results: dict = {}
    for round_ in range(rounds):
        for full, empty in pairs:
            for app, name in ((full, "full"), (empty, "empty")):
                app.activate()
                app.session.execute("document.getElementById(arguments[1])?.style.setProperty('display', 'none');"
                                    " const field = document.querySelector(arguments[0]); field.focus();"
                                    " field.select(); return true;", COMPOSER, STATIC_ID)
                x, y = app.screen_point(COMPOSER)
                app.probe.command(f"move {x} {y - 60}")
                app.probe.command("key BackSpace")
                time.sleep(0.3)
                samples = type_keys(app, keys, round_ * keys)
                results.setdefault((full.label, name), []).extend(samples)
                print(f"  composer {full.label:2s} {f'{count:,} tasks' if name == 'full' else 'empty store':12s} round"
                      f" {round_ + 1}: {figures(samples)}", flush=True)
                app.probe.command("key Control_L+a")
                app.probe.command("key BackSpace")
                app.probe.command("key Escape")
                time.sleep(0.3)
    return results


def report_composer(results: dict, labels: list[str], count: int) -> None:
    print(f"\ncomposer keystroke -> next frame drawn, {count:,} tasks beside an empty store")
    for label in labels:
        full, empty = results[(label, "full")], results[(label, "empty")]
        print(f"{label:2s} {count:,} tasks: {figures(full)}")
        print(f"{'':2s} empty store:  {figures(empty)}")
        print(f"{'':17s}p95 {percentile(full, 95):.1f} ms (goal < 16 ms: {verdict(percentile(full, 95) < 16)});"
              f" p95 / empty store's {percentile(full, 95) / percentile(empty, 95):.2f}x,"
              f" medians {statistics.median(full) / statistics.median(empty):.2f}x")


# ---- welcome -----------------------------------------------------------------------------------

def cpu_share(app: App, seconds: float = CPU_SAMPLE_S) -> float:
    """The share of one core the app and its web process take over `seconds`, in %."""
    used, started = app.cpu_seconds(), time.monotonic()
    time.sleep(seconds)
    return 100 * (app.cpu_seconds() - used) / (time.monotonic() - started)


def scene_welcome(firsts: list[App], returning: list[App], rounds: int) -> dict:
    """The CPU the first start takes while its welcome card is open: shown, with the window covered
    by another, minimised, and a returning user's board (no card) beside it."""
    results: dict = {}
    for round_ in range(rounds):
        for first, back in zip(firsts, returning):
            first.activate()
            shown = cpu_share(first)
            x, y = first._origin()
            first.probe.command(f"cover {x - 5} {y - 5} {WINDOW_WIDTH} 720")
            time.sleep(1)
            covered = cpu_share(first)
            first.probe.command("uncover")
            first.xdotool("windowminimize", "--sync", str(first.window))
            time.sleep(1)
            minimised = cpu_share(first)
            first.activate()
            if not first.session.execute("return !!document.querySelector(arguments[0]);", WELCOME):
                raise RuntimeError(f"{first.label}: the welcome card closed during the benchmark")
            board = cpu_share(back)
            for name, share in (("shown", shown), ("covered", covered), ("minimised", minimised), ("board", board)):
                results.setdefault((first.label, name), []).append(share)
            print(f"  welcome {first.label:2s} round {round_ + 1}: card shown {shown:5.1f} %, window covered"
                  f" {covered:5.1f} %, minimised {minimised:5.1f} %; a returning user's board {board:5.1f} % of a core",
                  flush=True)
    return results


def report_welcome(results: dict, labels: list[str]) -> None:
    print(f"\nfirst start, welcome card open: the app's and its web process's CPU over {CPU_SAMPLE_S} s, % of one core")
    for label in labels:
        shown, covered = results[(label, "shown")], results[(label, "covered")]
        minimised, board = results[(label, "minimised")], results[(label, "board")]
        print(f"{label:2s} card shown {statistics.median(shown):5.1f}   window covered {statistics.median(covered):5.1f}"
              f"   minimised {statistics.median(minimised):5.1f}   a returning user's board {statistics.median(board):5.1f}"
              f"   (medians of {len(shown)})")
        print(f"{'':2s} card shown: goal <= 5 %: {verdict(statistics.median(shown) <= 5)}; minimised and covered"
              f" above the board's: {statistics.median(minimised) - statistics.median(board):+.1f} and"
              f" {statistics.median(covered) - statistics.median(board):+.1f} points")


def verdict(met: bool) -> str:
    return "met" if met else "NOT met"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", type=Path)
    parser.add_argument("--against", type=Path, metavar="BUILD_B")
    parser.add_argument("--scenes", default="welcome,pad,tab,scroll,composer")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--keys", type=int, default=20, help="keystrokes a round")
    parser.add_argument("--lines", default="200,1000,5000,20000")
    parser.add_argument("--tasks", default="10000,50000")
    parser.add_argument("--huge", action="store_true", help="also open the tab on a 100,000-line page")
    options = parser.parse_args()
    builds = {"A": options.build.resolve()}
    if options.against is not None:
        builds["B"] = options.against.resolve()
    scenes = options.scenes.split(",")
    sizes = [int(n) for n in options.lines.split(",")]
    counts = [int(n) for n in options.tasks.split(",")]
    labels = list(builds)
    print(f"load average at the start: {load_average()} ({os.cpu_count()} cores)")
    for label, build in builds.items():
        print(f"{label}: {build}")

    display = Display(width=WINDOW_WIDTH * 2 * len(builds) + 20, height=720)
    probe = Probe(options.build.resolve() / "benchmarks" / "webkit" / "webkit_frame_probe", display)
    apps: list[App] = []

    def start(label: str, slot: int, tasks: int = 0, first_start: bool = False) -> App:
        app = App(label, builds[label] / "quorvel", display, probe, slot, tasks, first_start)
        apps.append(app)
        return app

    def stop(some: list[App]) -> None:
        for app in some:
            app.close()
            apps.remove(app)

    try:
        empties = [start(label, i) for i, label in enumerate(labels)]
        if "welcome" in scenes:
            firsts = [start(label, len(labels) + i, first_start=True) for i, label in enumerate(labels)]
            report_welcome(scene_welcome(firsts, empties, options.rounds), labels)
            stop(firsts)
        if "pad" in scenes:
            report_pad(scene_pad(empties, sizes, options.rounds, options.keys), labels, sizes)
        if "tab" in scenes:
            tab_sizes = [0, *sizes, *([100_000] if options.huge else [])]
            report_tab(scene_tab(empties, tab_sizes, options.rounds), labels, tab_sizes)
        for app in empties:  # back to the board, the pad's long page let go
            leave_pad(app)
            set_page(app, 0)
        if "scroll" in scenes or "composer" in scenes:
            for count in counts:
                if "scroll" not in scenes and count != max(counts):
                    continue
                full = [start(label, len(labels) + i, count) for i, label in enumerate(labels)]
                if "scroll" in scenes:
                    report_scroll(scene_scroll({count: full}, options.rounds), labels, [count])
                if "composer" in scenes and count == max(counts):
                    report_composer(scene_composer(list(zip(full, empties)), count, options.rounds, options.keys), labels,
                                    count)
                stop(full)
    finally:
        stop(list(apps))
        probe.close()
        display.close()
    print(f"\nload average at the end: {load_average()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
