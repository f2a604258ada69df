"""End-to-end tests of the real app's native features outside the task list: the quick-capture
shortcut (Ctrl+Shift+Space grabbed on the X server), the demo recorder (ffmpeg's x11grab) and the
hosted-backend client set-up at start.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_quick_capture_and_recorder.py' -v"""

import json
import os
import re
import shutil
import subprocess
import time
import unittest
from pathlib import Path

from harness import (AppSession, ModuleDisplay, Sandbox, SandboxTestCase, SessionBus, executable, terminate, wait_until,
                     window_exists, window_geometry, window_property)

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close

SHORTCUT_LOG_LINE = "quick capture triggered | source=global-shortcut"
# How long a second event or log line would take to show up after a key press, at most.
SETTLE_S = 1.5


def xdotool(*args: str) -> str:
    return subprocess.run(["xdotool", *args], env={"DISPLAY": display.name, "PATH": os.environ["PATH"]},
                          capture_output=True, text=True, check=True).stdout.strip()


def main_window_id() -> int:
    """The id of the top-level window titled Quorvel, as the window manager sees it."""
    info = subprocess.run(["xwininfo", "-display", display.name, "-name", "Quorvel"], capture_output=True, text=True,
                          check=True).stdout
    return int(re.search(r"Window id: (0x[0-9a-f]+)", info)[1], 16)


def lock_state(lock: str) -> str:
    """"on" or "off", as xset reports the Caps Lock or Num Lock light of the display."""
    name = {"Caps_Lock": "Caps Lock", "Num_Lock": "Num Lock"}[lock]
    query = subprocess.run(["xset", "-display", display.name, "q"], capture_output=True, text=True, check=True).stdout
    return re.search(rf"{name}:\s+(on|off)", query)[1]


def quick_capture_info(enabled: bool) -> dict:
    return {"enabled": enabled, "accelerator": "Ctrl+Shift+Space", "display_label": "Ctrl + Shift + Space",
            "platform": "linux"}


class AppTestCase(SandboxTestCase, display=display):
    def start_app(self, name: str = "app") -> AppSession:
        app = self.launch_app(name=f"{self._testMethodName}-{name}")
        app.wait_for("return !!document.querySelector('.board [data-section], .board .empty-state');", 30)
        return app


class QuickCaptureTest(AppTestCase):
    def listen(self, app: AppSession) -> None:
        app.record_payloads("quick-capture-triggered")

    def events(self, app: AppSession) -> list[str]:
        return app.recorded_payloads("quick-capture-triggered")

    def log_lines(self) -> int:
        path = self.sandbox.data_dir / "events.log"
        lines = path.read_text().splitlines() if path.exists() else []
        return sum(line.endswith(" | " + SHORTCUT_LOG_LINE) for line in lines)

    def press_shortcut(self, app: AppSession, expected: int) -> None:
        """Presses Ctrl+Shift+Space once and checks that exactly `expected` events reach the page
        and as many lines reach events.log."""
        events, lines = len(self.events(app)), self.log_lines()
        xdotool("key", "ctrl+shift+space")
        if expected:
            app.wait_for_payloads("quick-capture-triggered", events + expected, 10)
        time.sleep(SETTLE_S)
        self.assertEqual(self.events(app)[events:], ['{"source":"global-shortcut"}'] * expected)
        self.assertEqual(self.log_lines() - lines, expected)

    def test_shortcut_fires_once_follows_the_setting_and_the_setting_survives_a_restart(self):
        app = self.start_app("first")
        self.listen(app)
        self.assertEqual(app.invoke("get_quick_capture_shortcut_info"), {"ok": quick_capture_info(True)})
        self.press_shortcut(app, 1)
        # A lit lock key changes the key event's state, not the shortcut.
        for lock in ("Caps_Lock", "Num_Lock"):
            with self.subTest(lock):
                xdotool("key", lock)
                try:
                    self.assertEqual(lock_state(lock), "on")
                    self.press_shortcut(app, 1)
                finally:
                    xdotool("key", lock)

        self.assertEqual(app.invoke("set_quick_capture_enabled_command", {"enabled": False}),
                         {"ok": quick_capture_info(False)})
        self.press_shortcut(app, 0)
        self.assertEqual(app.invoke("set_quick_capture_enabled_command", {"enabled": True}),
                         {"ok": quick_capture_info(True)})
        self.press_shortcut(app, 1)

        self.assertEqual(app.invoke("set_quick_capture_enabled_command", {"enabled": False})["ok"]["enabled"], False)
        app.close()
        wait_until(lambda: not window_exists(display), 10, "the first run's window to go")
        self.assertEqual(json.loads((self.sandbox.data_dir / "quick-capture.json").read_text()), {"enabled": False})

        app = self.start_app("restarted")
        self.listen(app)
        self.assertEqual(app.invoke("get_quick_capture_shortcut_info"), {"ok": quick_capture_info(False)})
        self.press_shortcut(app, 0)
        app.invoke("set_quick_capture_enabled_command", {"enabled": True})
        self.press_shortcut(app, 1)

    def minimise_until_it_stays(self, app: AppSession) -> None:
        """Minimises the window through the page's command. The page brings its window forward
        once when it mounts, which may undo an early minimise: minimise again until it holds."""
        def hidden() -> bool:
            return "_NET_WM_STATE_HIDDEN" in window_property(display, "_NET_WM_STATE")
        for _ in range(5):
            self.assertEqual(app.invoke("minimize_window"), {"ok": None})
            time.sleep(1.5)
            if hidden():
                time.sleep(1)
                if hidden():
                    return
        self.fail("the window does not stay minimised")

    def test_shortcut_brings_a_minimised_window_back_and_focuses_it(self):
        app = self.start_app()
        self.listen(app)
        window = main_window_id()
        self.minimise_until_it_stays(app)

        self.press_shortcut(app, 1)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in window_property(display, "_NET_WM_STATE"), 10,
                   "the window back on screen")
        wait_until(lambda: int(xdotool("getactivewindow")) == window, 10, "the window to have the focus")
        self.assertIn("IsViewable", subprocess.run(["xwininfo", "-display", display.name, "-id", str(window)],
                                                   capture_output=True, text=True, check=True).stdout)


def ffprobe(path: Path) -> dict:
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,pix_fmt,width,height:format=duration", "-of", "json", str(path)],
                           capture_output=True, text=True, check=True)
    found = json.loads(probe.stdout)
    return {**found["streams"][0], "duration": float(found["format"]["duration"])}


class DemoRecorderTest(AppTestCase):
    def test_two_seconds_of_the_window_play_back_as_h264_in_the_videos_folder(self):
        # The videos folder comes from the user's XDG folders file, as the desktop sets it.
        (self.sandbox.root / "config" / "user-dirs.dirs").write_text('XDG_VIDEOS_DIR="$HOME/Clips"\n')
        folder = self.sandbox.home / "Clips" / "Quorvel Demos"
        app = self.start_app()
        # An odd-sized window that reaches past the screen's right and bottom edges: the crop is
        # the part on screen, made even (278 x 498), which libx264 can encode.
        xdotool("search", "--name", "^Quorvel$", "windowsize", "%@", "451", "611")
        xdotool("search", "--name", "^Quorvel$", "windowmove", "%@", "1001", "301")
        wait_until(lambda: window_geometry(display) == {"x": 1001, "y": 301, "width": 451, "height": 611}, 10,
                   "the window moved and resized")
        self.assertEqual(app.invoke("stop_demo_recording_command"), {"error": "No recording in progress."})

        started = app.invoke("start_demo_recording_command", {"label": "Launch Demo!"})
        self.assertIn("ok", started, started)
        path = Path(started["ok"])
        self.assertEqual(path.parent, folder)
        self.assertRegex(path.name, r"^Quorvel-launch-demo-\d{8}-\d{6}\.mp4$")
        self.assertEqual(app.invoke("start_demo_recording_command", {"label": "second"}),
                         {"error": "Recording already in progress."})
        time.sleep(2)
        self.assertEqual(app.invoke("stop_demo_recording_command"), {"ok": str(path)})
        self.assertEqual(app.invoke("stop_demo_recording_command"), {"error": "No recording in progress."})

        self.assertEqual(list(folder.iterdir()), [path])
        video = ffprobe(path)
        self.assertEqual((video["codec_name"], video["pix_fmt"]), ("h264", "yuv420p"))
        self.assertEqual((video["width"], video["height"]), (278, 498))  # on a 1280 x 800 screen
        self.assertGreaterEqual(video["duration"], 1.8)

    def test_an_ffmpeg_that_is_missing_fails_or_writes_nothing_is_never_a_recording(self):
        # PATH holds only the sandbox's own folder: the driver is linked in, ffmpeg is whatever
        # each case puts there.
        os.symlink(shutil.which("WebKitWebDriver"), self.sandbox.bin / "WebKitWebDriver")
        self.sandbox.env["PATH"] = str(self.sandbox.bin)
        app = self.start_app()
        ffmpeg = self.sandbox.bin / "ffmpeg"
        start_failure = "Failed to start ffmpeg (is it installed and on PATH?): "
        cases = [
            ("missing", None, {"error": start_failure + "No such file or directory"}, "No recording in progress."),
            ("exits at once", "exit 3", {"error": start_failure + "ffmpeg exited with status 3"},
             "No recording in progress."),
            ("writes no file", "exec /bin/sleep 30", None, "Recording failed: ffmpeg wrote no video."),
        ]
        for name, script, start, stop_error in cases:
            with self.subTest(name):
                if script is None:
                    ffmpeg.unlink(missing_ok=True)
                else:
                    ffmpeg.write_text(f"#!/bin/sh\n{script}\n")
                    ffmpeg.chmod(0o755)
                started = app.invoke("start_demo_recording_command", {"label": name})
                if start is None:
                    self.assertIn("ok", started, started)
                else:
                    self.assertEqual(started, start)
                self.assertEqual(app.invoke("stop_demo_recording_command"), {"error": stop_error})


class HostedBackendSetUpTest(unittest.TestCase):
    """Start-up with each combination of the two variables, without the driver: the lines printed
    before the set-up hook's vibrancy line are all that build_app prints."""

    KEY = "e2e-anon-key-5c1f9a"
    URL = "https://demo-project.supabase.co"
    HOOK_DONE = "[window] failed to apply vibrancy: not supported on this platform"
    # Said once at every start of a build without a hosted backend.
    SYNC_OFF = "sync is off: no hosted backend is set up (SUPABASE_URL and SUPABASE_ANON_KEY are unset)"

    def start_and_read_stderr(self, variables: dict) -> str:
        sandbox = Sandbox(display, "supabase")
        self.addCleanup(sandbox.close)
        bus = SessionBus()
        self.addCleanup(bus.close)
        log_path = sandbox.root / "stderr.log"
        with open(log_path, "w") as log:
            process = subprocess.Popen([str(executable())], cwd=sandbox.work, stdout=log, stderr=subprocess.STDOUT,
                                       env={**sandbox.env, "DBUS_SESSION_BUS_ADDRESS": bus.address, **variables})
        try:
            wait_until(lambda: self.HOOK_DONE in log_path.read_text() or process.poll() is not None, 30,
                       "the set-up hook")
        finally:
            terminate(process)
        return log_path.read_text()

    def test_each_combination_of_the_variables_prints_its_line_and_never_the_key(self):
        cases = [
            ("neither", {}, [self.SYNC_OFF]),
            ("url only", {"SUPABASE_URL": self.URL}, ["missing SUPABASE_ANON_KEY environment variable"]),
            ("key only", {"SUPABASE_ANON_KEY": self.KEY}, ["missing SUPABASE_URL environment variable"]),
            ("blank url, no key", {"SUPABASE_URL": "   "}, [self.SYNC_OFF]),
            ("both valid", {"SUPABASE_URL": f"  {self.URL} ", "SUPABASE_ANON_KEY": self.KEY}, []),
            ("url without a scheme", {"SUPABASE_URL": "demo-project.supabase.co", "SUPABASE_ANON_KEY": self.KEY},
             [re.compile(r"invalid Supabase URL: .+")]),
        ]
        for name, variables, expected in cases:
            with self.subTest(name):
                output = self.start_and_read_stderr(variables)
                self.assertIn(self.HOOK_DONE, output)
                lines = [line.removeprefix("[supabase] ") for line in output.splitlines()
                         if line.startswith("[supabase] ")]
                self.assertEqual(len(lines), len(expected), output)
                for line, wanted in zip(lines, expected):
                    if isinstance(wanted, str):
                        self.assertEqual(line, wanted)
                    else:
                        self.assertRegex(line, wanted)
                self.assertNotIn(self.KEY, output)


if __name__ == "__main__":
    unittest.main()
