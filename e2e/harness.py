"""End-to-end harness: a virtual X display with an EWMH window manager, a private session bus per
app launch, WebKitWebDriver driving the real executable, and a temporary home for each test.

Environment:
  QUORVEL_EXE            the executable under test (required)
  QUORVEL_E2E_ARTIFACTS  folder for screenshots and logs (default: a temporary folder)
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request
from pathlib import Path

HERE = Path(__file__).resolve().parent
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"  # the W3C key of an element reference
SESSION_TIMEOUT_S = 60
COMMAND_TIMEOUT_S = 30


def executable() -> Path:
    exe = os.environ.get("QUORVEL_EXE")
    if not exe:
        raise RuntimeError("QUORVEL_EXE must name the quorvel executable")
    return Path(exe).resolve()


def artifacts_dir() -> Path:
    folder = os.environ.get("QUORVEL_E2E_ARTIFACTS")
    path = Path(folder) if folder else Path(tempfile.gettempdir()) / "quorvel-e2e"
    path.mkdir(parents=True, exist_ok=True)
    return path


def free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def terminate(process: subprocess.Popen, group: bool = False) -> None:
    """Stops a process we started (its own process group when `group`)."""
    if process.poll() is not None:
        return
    try:
        if group:
            os.killpg(process.pid, signal.SIGTERM)
        else:
            process.terminate()
        process.wait(timeout=5)
    except (subprocess.TimeoutExpired, ProcessLookupError):
        try:
            if group:
                os.killpg(process.pid, signal.SIGKILL)
            else:
                process.kill()
        except ProcessLookupError:
            pass
        process.wait(timeout=5)


class Display:
    """Xvfb plus openbox (no key bindings) for the whole test run."""

    def __init__(self, width: int = 1280, height: int = 800):
        self.width = width
        self.height = height
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as reader:
            number = reader.readline().strip()
        if not number:
            terminate(self.xvfb)
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        self.wm = subprocess.Popen(["openbox", "--config-file", str(HERE / "openbox-rc.xml")],
                                   env={**os.environ, "DISPLAY": self.name},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._wait_for_window_manager()

    def _wait_for_window_manager(self) -> None:
        # Generous: on a loaded two-core machine the parallel suites can hold openbox back for seconds.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            probe = subprocess.run(["xprop", "-root", "-display", self.name, "_NET_SUPPORTING_WM_CHECK"],
                                   capture_output=True, text=True)
            if "window id" in probe.stdout:
                return
            if self.wm.poll() is not None:
                self.close()
                raise RuntimeError(f"openbox exited with {self.wm.returncode} before managing the display")
            time.sleep(0.1)
        self.close()
        raise RuntimeError("openbox did not start")

    def close(self) -> None:
        terminate(self.wm)
        terminate(self.xvfb)


class ModuleDisplay:
    """The one display a test module shares. At module level:
    `display = ModuleDisplay()`, `setUpModule = display.open`, `tearDownModule = display.close`;
    the rest of the module then uses `display` as the open Display. The screen size, when given,
    is the Display's."""

    def __init__(self, **size: int):
        self._size = size
        self._display: Display | None = None

    def open(self) -> None:
        self._display = Display(**self._size)

    def close(self) -> None:
        if self._display is not None:
            self._display.close()
            self._display = None

    def __getattr__(self, name: str):
        if self._display is None:
            raise RuntimeError("the module's display is not open")
        return getattr(self._display, name)


class SessionBus:
    """A private D-Bus session bus, so the single-instance name never meets another test's app."""

    def __init__(self):
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            self.close()
            raise RuntimeError("dbus-daemon did not start")

    def close(self) -> None:
        terminate(self.process)
        self.process.stdout.close()


class Sandbox:
    """A fresh home, XDG folders and an empty working directory for one launch."""

    def __init__(self, display: Display | None, name: str):
        self.root = Path(tempfile.mkdtemp(prefix=f"quorvel-{name}-"))
        self.home = self.root / "home"
        self.data_home = self.root / "data"
        self.work = self.root / "work"
        self.bin = self.root / "bin"
        for folder in (self.home, self.data_home, self.work, self.bin, self.root / "config", self.root / "cache"):
            folder.mkdir()
        self.display = display
        self.env = {
            "PATH": f"{self.bin}:{os.environ.get('PATH', '/usr/bin:/bin')}",
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.data_home),
            "XDG_CONFIG_HOME": str(self.root / "config"),
            "XDG_CACHE_HOME": str(self.root / "cache"),
            "NO_AT_BRIDGE": "1",
            "LANG": "C.UTF-8",
        }
        if display is not None:
            self.env["DISPLAY"] = display.name

    @property
    def data_dir(self) -> Path:
        return self.data_home / "app.quorvel.desktop"

    def fake_opener(self) -> Path:
        """Puts an xdg-open on PATH that records its arguments, one call per line, and returns the
        record's path."""
        record = self.root / "opened.txt"
        opener = self.bin / "xdg-open"
        opener.write_text(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{record}"\n')
        opener.chmod(0o755)
        return record

    def run_app(self, *args: str, exe: Path | None = None, timeout: float = 30,
                extra_env: dict | None = None) -> subprocess.CompletedProcess:
        """Runs the executable directly (no WebDriver) and waits for it."""
        return subprocess.run([str(exe or executable()), *args], cwd=self.work,
                              env={**self.env, **(extra_env or {})}, capture_output=True, text=True,
                              timeout=timeout)

    def exit_recording_launcher(self, exe: Path | None = None) -> tuple[Path, Path]:
        """A launcher for WebKitWebDriver that runs the app as its child and writes the app's exit
        code to a file when it ends; returns (launcher, exit-code file)."""
        record = self.root / "exit-code"
        launcher = self.bin / "quorvel-launcher"
        launcher.write_text(f'#!/bin/sh\n"{exe or executable()}" "$@"\necho $? > "{record}"\n')
        launcher.chmod(0o755)
        return launcher, record

    def close(self) -> None:
        shutil.rmtree(self.root, ignore_errors=True)


# What a test that works on the board stores before reloading it: the first-start welcome card
# counts as skipped (unless the tour was completed; a first start has already stored "pending")
# and the "working offline" notice is snoozed, as their own buttons do. Both would otherwise cover
# what the test presses. Tests of the first start itself do not use it.
FIRST_RUN_DONE = ("if (localStorage.getItem('quorvel.onboarding_v2_status') !== 'completed')"
                  " localStorage.setItem('quorvel.onboarding_v2_status', 'skipped');"
                  " localStorage.setItem('quorvel.offline_notice_snooze_until', String(Date.now() + 86400000));")


class SandboxTestCase(unittest.TestCase):
    """A test with a fresh sandbox on its module's display, closed after it. A subclass names the
    display once: `class FooTest(SandboxTestCase, display=display)`."""

    display: "ModuleDisplay | Display | None" = None

    def __init_subclass__(cls, display: "ModuleDisplay | Display | None" = None, **kwargs):
        super().__init_subclass__(**kwargs)
        if display is not None:
            cls.display = display

    def setUp(self):
        self.sandbox = Sandbox(self.display, self._testMethodName)
        self.addCleanup(self.sandbox.close)

    def launch_app(self, name: str | None = None, exe: Path | None = None) -> "AppSession":
        """Starts the app in this test's sandbox under WebDriver (named after the test unless
        `name` is given) and closes it after the test."""
        app = AppSession(self.sandbox, exe=exe, name=name or self._testMethodName)
        self.addCleanup(app.close)
        return app


class WebDriverError(RuntimeError):
    pass


class AppSession:
    """The real app started by WebKitWebDriver in a sandbox, with its own session bus."""

    def __init__(self, sandbox: Sandbox, exe: Path | None = None, name: str = "app"):
        self.sandbox = sandbox
        self.name = name
        self.bus = SessionBus()
        self.log_path = artifacts_dir() / f"{name}.stderr.log"
        self.log = open(self.log_path, "w")
        self.port = free_port()
        env = {**sandbox.env, "DBUS_SESSION_BUS_ADDRESS": self.bus.address}
        self.env = env
        # The driver starts the app as its child: the app's standard error lands in our log, and the
        # whole group is stopped together at the end.
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], cwd=sandbox.work, env=env,
                                       stdout=self.log, stderr=self.log, start_new_session=True)
        self.base = f"http://127.0.0.1:{self.port}"
        self.session_id = None
        try:
            self._wait_for_driver()
            capabilities = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
                "binary": str(exe or executable()), "args": ["--automation"]}}}}
            reply = self._request("POST", "/session", capabilities, timeout=SESSION_TIMEOUT_S)
            self.session_id = reply["sessionId"]
        except Exception as error:
            self.close()
            raise WebDriverError(f"session creation failed: {error}\n--- app and driver stderr ---\n"
                                 f"{self.stderr()}") from error

    def _wait_for_driver(self) -> None:
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.5):
                    return
            except OSError:
                if self.driver.poll() is not None:
                    raise WebDriverError("WebKitWebDriver exited")
                time.sleep(0.05)
        raise WebDriverError("WebKitWebDriver did not listen")

    def _request(self, method: str, path: str, body=None, timeout: float = COMMAND_TIMEOUT_S):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read() or b"null").get("value")
        except urllib.error.HTTPError as error:
            detail = error.read().decode(errors="replace")
            raise WebDriverError(f"{method} {path}: HTTP {error.code}: {detail}") from None

    def _session(self, method: str, path: str, body=None, timeout: float = COMMAND_TIMEOUT_S):
        return self._request(method, f"/session/{self.session_id}{path}", body, timeout)

    def find_element(self, selector: str, using: str = "css selector") -> str:
        """The WebDriver reference of the first element `selector` finds."""
        return self._session("POST", "/element", {"using": using, "value": selector})[ELEMENT]

    def execute(self, script: str, *args):
        """Runs `script` as a function body in the page; a returned promise is awaited."""
        return self._session("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_json(self, script: str, *args):
        """Like execute, for values whose key order matters: the script's value crosses as JSON text."""
        text = self.execute(f"return Promise.resolve((async () => {{ {script} }})()).then(JSON.stringify);", *args)
        return json.loads(text)

    def invoke(self, command: str, args: dict | None = None) -> dict:
        """Calls the bridge from the page; returns {"ok": value} or {"error": text}."""
        return self.execute_json(
            "try { return { ok: await window.__QUORVEL_SHELL__.invoke(arguments[0], arguments[1]) }; }"
            " catch (error) { return { error: typeof error === 'string' ? error : 'not a string: ' + String(error) }; }",
            command, args if args is not None else {})

    def wait_for(self, script: str, timeout: float = 15, *args):
        """Polls `script` (a function body) until it returns a truthy value, and returns that value."""
        deadline = time.monotonic() + timeout
        last_error = None
        while True:
            try:
                value = self.execute(script, *args)
                if value:
                    return value
            except WebDriverError as error:  # the page may be (re)loading meanwhile
                last_error = error
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for: {script} (last error: {last_error})\n"
                                     f"--- app stderr ---\n{self.stderr()}")
            time.sleep(0.1)

    def wait_for_scribble_store(self) -> None:
        """Waits until the page has loaded with the notes store's test hooks and the store has loaded."""
        self.wait_for("return !!(window.__QUORVEL_TEST_HOOKS__ && window.__QUORVEL_TEST_HOOKS__.scribble)"
                      " && document.readyState === 'complete';", 30)
        self.execute("return window.__QUORVEL_TEST_HOOKS__.scribble.loaded().then(() => true);")

    def record_payloads(self, event: str) -> None:
        """From now on keeps each payload of the core event `event` as the page receives it, as
        JSON text so its key order shows; `recorded_payloads` reads them."""
        self.execute("""
            const name = arguments[0];
            (window.__e2ePayloads ??= {})[name] = [];
            return window.__QUORVEL_SHELL__.listen(name,
              (event) => window.__e2ePayloads[name].push(JSON.stringify(event.payload))).then(() => true);""", event)

    def recorded_payloads(self, event: str) -> list[str]:
        return self.execute("return window.__e2ePayloads[arguments[0]];", event)

    def wait_for_payloads(self, event: str, count: int, timeout: float = 15) -> None:
        """Waits until at least `count` payloads of `event` have been recorded."""
        self.wait_for("return window.__e2ePayloads[arguments[0]].length >= arguments[1];", timeout, event, count)

    def open_board_without_notice(self, field: str) -> None:
        """Waits for the main page (its `field` and the test hooks), puts it past what a first start
        shows over the board (FIRST_RUN_DONE), and reloads. The marker tells the reloaded page from
        the old one, which answers until it is gone."""
        self.wait_for("return !!document.querySelector(arguments[0]) && !!window.__QUORVEL_TEST_HOOKS__;", 30, field)
        self.execute(FIRST_RUN_DONE + " window.__e2eOldPage = true; location.reload(); return true;")
        self.wait_for("return !window.__e2eOldPage && document.readyState === 'complete'"
                      " && !!document.querySelector(arguments[0]) && !!window.__QUORVEL_TEST_HOOKS__"
                      " && !document.querySelector('[aria-labelledby=\"offline-title\"], [aria-labelledby=\"welcome-title\"]');",
                      30, field)

    def title(self) -> str:
        return self._session("GET", "/title")

    def url(self) -> str:
        return self._session("GET", "/url")

    def window_rect(self) -> dict:
        return self._session("GET", "/window/rect")

    def screenshot(self, name: str) -> Path:
        """The window as the X server shows it, saved as a PNG.

        With WebKitGTK 2.50, WebKitWebDriver's screenshot command never answers (it times out, even
        while the page keeps repainting) once the web view paints without GL compositing, as the
        app ships. The window's pixels on the display are what the user sees, so they are grabbed
        from there."""
        return screenshot_window(self.sandbox.display, name)

    def stderr(self) -> str:
        if not self.log.closed:  # after close() too, e.g. when session creation failed
            self.log.flush()
        return self.log_path.read_text(errors="replace")

    def close(self) -> None:
        if self.session_id is not None:
            try:
                self._request("DELETE", f"/session/{self.session_id}", timeout=10)
            except Exception:
                pass
            self.session_id = None
        terminate(self.driver, group=True)
        self.bus.close()
        self.log.close()


def wait_until(check, timeout: float = 15, message: str = "condition"):
    """Polls `check` on the test's side until it returns a truthy value, and returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {message}")
        time.sleep(0.1)


def complete_lines(path: Path) -> list[str]:
    """The lines of a record another process appends to, without a last line still being written:
    the file exists as soon as the writer opens it, before its text arrives."""
    try:
        text = path.read_text()
    except OSError:
        return []
    return text[:text.rfind("\n") + 1].splitlines()


def restart_through_the_page(app: AppSession, timeout: float = 20) -> tuple[int | None, int | None]:
    """Asks the app to restart from its page and waits until another process holds the
    single-instance name; returns the old and the new owner (the new one None or the old one when
    none came in time). The old process ends right after answering, so its reply is not waited
    for."""
    old_pid = bus_name_owner_pid(app.env)
    app.execute("setTimeout(() => window.__QUORVEL_SHELL__.invoke('request_restart_command'), 300); return true;")
    deadline = time.monotonic() + timeout
    new_pid = None
    while time.monotonic() < deadline:
        new_pid = bus_name_owner_pid(app.env)
        if new_pid not in (None, old_pid):
            break
        time.sleep(0.2)
    return old_pid, new_pid


def window_geometry(display: Display, title: str = "Quorvel") -> dict:
    """The absolute position and size of the top-level window with this title, from the X server."""
    info = subprocess.run(["xwininfo", "-display", display.name, "-name", title], capture_output=True, text=True,
                          check=True).stdout
    fields = {}
    for line in info.splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            fields[key.strip()] = value.strip()
    return {"x": int(fields["Absolute upper-left X"]), "y": int(fields["Absolute upper-left Y"]),
            "width": int(fields["Width"]), "height": int(fields["Height"])}


def screenshot_window(display: Display, name: str, title: str = "Quorvel") -> Path:
    """The top-level window with this title as the X server shows it, saved as <name>.png among the
    artifacts."""
    box = window_geometry(display, title)
    path = artifacts_dir() / f"{name}.png"
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
                    "-video_size", f"{box['width']}x{box['height']}",
                    "-i", f"{display.name}+{box['x']},{box['y']}", "-frames:v", "1", str(path)],
                   check=True, timeout=30, capture_output=True)
    return path


def press_keys(display: Display, title: str, *keys: str) -> None:
    """Activates the visible top-level window with exactly this title and types `keys` into it
    with real X key events (xdotool's key names, e.g. "Return"). The keys go in a second call:
    chained after the search, xdotool would send them to the found window as synthetic events,
    which GTK does not take as typed keys."""
    env = {"DISPLAY": display.name, "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{title}$", "windowactivate", "--sync"],
                   env=env, check=True, timeout=30, capture_output=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], env=env, check=True, timeout=30, capture_output=True)


def visible_window_exists(display: Display, title: str) -> bool:
    """Whether a mapped top-level window has exactly this title."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], capture_output=True,
                           env={"DISPLAY": display.name, "PATH": os.environ.get("PATH", "/usr/bin:/bin")})
    return found.returncode == 0 and bool(found.stdout.strip())


def window_exists(display: Display, title: str = "Quorvel") -> bool:
    return subprocess.run(["xwininfo", "-display", display.name, "-name", title], capture_output=True).returncode == 0


def window_property(display: Display, name: str, title: str = "Quorvel") -> str:
    return subprocess.run(["xprop", "-display", display.name, "-name", title, name], capture_output=True,
                          text=True, check=True).stdout.strip()


def bus_name_owner_pid(env: dict, name: str = "app.quorvel.desktop") -> int | None:
    """The process that owns the app's single-instance name on the session bus of `env`, if any."""
    def call(method: str, argument: str) -> str | None:
        result = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                 "/org/freedesktop/DBus", f"org.freedesktop.DBus.{method}", f"string:{argument}"],
                                env=env, capture_output=True, text=True)
        if result.returncode != 0:
            return None
        return result.stdout.strip().splitlines()[-1].split()[-1].strip('"')
    owner = call("GetNameOwner", name)
    if owner is None:
        return None
    pid = call("GetConnectionUnixProcessID", owner)
    return int(pid) if pid is not None else None
