"""End-to-end tests of the page's window chrome in the real app: the title bar's window buttons,
the pin against the window manager's state, the window geometry kept across a restart, and a
screenshot of the main page with a few tasks.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_window_chrome.py' -v"""

import json
import subprocess
import time
import unittest

from harness import (FIRST_RUN_DONE, AppSession, ModuleDisplay, SandboxTestCase, SessionBus, executable, terminate,
                     wait_until, window_exists, window_geometry, window_property, xdotool)

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close

# The page's buttons, by their accessible names.
PIN = 'button[aria-label="Toggle sticky mode"]'
MINIMIZE = 'button[aria-label="Minimize"]'
MAXIMIZE = 'button[aria-label="Maximize window"]'
RESTORE = 'button[aria-label="Restore window"]'
CLOSE = 'button[aria-label="Close window"]'


class WindowChromeTestCase(SandboxTestCase, display=display):
    def start_app(self) -> AppSession:
        app = self.launch_app()
        app.wait_for("return !!document.querySelector('.board [data-section], .board .empty-state')"
                     " && !!window.__QUORVEL_TEST_HOOKS__;", 30)
        return app

    def click(self, app: AppSession, selector: str) -> None:
        """Clicks a button of the page the way the user's click reaches its handler."""
        app.wait_for("const b = document.querySelector(arguments[0]); if (!b) return false; b.click(); return true;",
                     10, selector)

    def wm_state(self) -> str:
        return window_property(display, "_NET_WM_STATE")

    def stored_window_state(self) -> dict | None:
        path = self.sandbox.data_dir / "window-state.json"
        try:
            return json.loads(path.read_text()).get("windowState")
        except (OSError, ValueError):
            return None


class WindowButtonsTest(WindowChromeTestCase):
    def test_maximise_restore_and_minimise(self):
        app = self.start_app()
        self.click(app, MAXIMIZE)
        wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in self.wm_state(), message="maximised")
        app.wait_for("return !!document.querySelector(arguments[0]);", 10, RESTORE)
        self.click(app, RESTORE)
        wait_until(lambda: "MAXIMIZED" not in self.wm_state(), message="restored")
        app.wait_for("return !!document.querySelector(arguments[0]);", 10, MAXIMIZE)
        # The page brings its window forward once after it mounts; on a busy machine that can land
        # after the click below and undo the minimise, sometimes before a poll of the window
        # manager's state has seen it. So click again until the window stays minimised.
        for _ in range(3):
            self.click(app, MINIMIZE)
            try:
                wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.wm_state(), 5, "minimised")
            except AssertionError:
                continue
            time.sleep(2)
            if "_NET_WM_STATE_HIDDEN" in self.wm_state():
                break
            app.wait_for("return !!document.querySelector(arguments[0]);", 10, MINIMIZE)
        self.assertIn("_NET_WM_STATE_HIDDEN", self.wm_state())

    def test_close_button_ends_the_app_with_exit_code_0(self):
        # Where the close button sits in the window, measured in a first run under the driver.
        app = self.start_app()
        # The plain run below starts on this profile; past the first start, nothing covers the button.
        app.execute(FIRST_RUN_DONE + " return true;")
        centre = app.execute("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                             " return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];", CLOSE)
        app.close()
        wait_until(lambda: not window_exists(display), message="the first run's window to go")

        bus = SessionBus()
        self.addCleanup(bus.close)
        process = subprocess.Popen([str(executable())], cwd=self.sandbox.work,
                                   env={**self.sandbox.env, "DBUS_SESSION_BUS_ADDRESS": bus.address},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(terminate, process)
        wait_until(lambda: window_exists(display), 30, "the window")
        # The page may still be loading: click until the window is gone, then the app must end.
        deadline = time.monotonic() + 30
        while process.poll() is None and time.monotonic() < deadline:
            try:
                geometry = window_geometry(display)
            except subprocess.CalledProcessError:
                if window_exists(display):
                    continue
                break  # closed; a busy machine may take a while to end the process
            xdotool(display, "mousemove", str(geometry["x"] + centre[0]), str(geometry["y"] + centre[1]), "click", "1")
            try:
                process.wait(timeout=1)
            except subprocess.TimeoutExpired:
                pass
        self.assertEqual(process.wait(timeout=30), 0, process.stderr.read())


class PinTest(WindowChromeTestCase):
    def test_pin_shows_what_the_window_manager_did(self):
        app = self.start_app()
        pressed = f"return document.querySelector('{PIN}').getAttribute('aria-pressed');"
        # The set-up hook pins the window at start, and the title bar shows it.
        self.assertIn("_NET_WM_STATE_ABOVE", self.wm_state())
        app.wait_for(f"{pressed.removesuffix(';')} === 'true';")
        self.click(app, PIN)
        wait_until(lambda: "_NET_WM_STATE_ABOVE" not in self.wm_state(), message="unpinned")
        app.wait_for(f"{pressed.removesuffix(';')} === 'false';")
        self.click(app, PIN)
        wait_until(lambda: "_NET_WM_STATE_ABOVE" in self.wm_state(), message="pinned again")
        app.wait_for(f"{pressed.removesuffix(';')} === 'true';")


class GeometryTest(WindowChromeTestCase):
    def test_geometry_is_restored_after_a_restart(self):
        app = self.start_app()
        # The first mount records the fresh 400 x 600 window, which matches no preset.
        first = wait_until(self.stored_window_state, 15, "the first record")
        self.assertEqual((first["width"], first["height"], first["preset"]), (400, 600, None))

        xdotool(display, "search", "--name", "^Quorvel$", "windowsize", "%@", "520", "680")
        xdotool(display, "search", "--name", "^Quorvel$", "windowmove", "%@", "90", "40")
        wait_until(lambda: (self.stored_window_state() or {}).get("x") == 90
                   and self.stored_window_state().get("width") == 520, 15, "the moved and resized record")
        self.assertEqual(self.stored_window_state(),
                         {"width": 520, "height": 680, "x": 90, "y": 40, "maximized": False, "preset": "standard"})
        app.close()
        wait_until(lambda: not window_exists(display), message="the first run's window to go")

        self.start_app()
        wait_until(lambda: window_geometry(display) == {"x": 90, "y": 40, "width": 520, "height": 680}, 15,
                   "the restored geometry")

    def test_geometry_off_every_monitor_comes_back_at_the_minimum_size(self):
        self.sandbox.data_dir.mkdir(parents=True, exist_ok=True)
        (self.sandbox.data_dir / "window-state.json").write_text(json.dumps({"windowState": {
            "width": 700, "height": 900, "x": 9000, "y": -7000, "maximized": False, "preset": "large"}}))
        self.start_app()
        expected = {"x": (display.width - 400) // 2, "y": (display.height - 400) // 2, "width": 400, "height": 400}
        wait_until(lambda: window_geometry(display) == expected, 15, "the window back on screen")


class MainPageScreenshotTest(WindowChromeTestCase):
    def test_main_page_with_a_few_tasks(self):
        app = self.start_app()
        app.execute_json(FIRST_RUN_DONE + """
            const hooks = window.__QUORVEL_TEST_HOOKS__;
            const at = (days, hours, minutes = 0) => {
              const d = new Date(); d.setDate(d.getDate() + days); d.setHours(hours, minutes, 0, 0); return d.toISOString();
            };
            await hooks.addTask('Send the quarterly report', { dueDate: at(-1, 17), ink: 'ember' });
            await hooks.addTask('Standup notes', { dueDate: at(0, 23, 30), ink: 'lagoon' });
            await hooks.addTask('Water the plants', { dueDate: at(2, 9), recurrence: 'weekly' });
            await hooks.addTask('<img src=x onerror="window.__pwned=1">');
            await hooks.addTask('Read "Thinking in Systems"', { ink: 'forest' });
            const done = await hooks.addTask('Renew passport');
            await hooks.toggleComplete(done.id);
            location.reload();
            return true;""")
        app.wait_for("return document.querySelectorAll('[data-task-id]').length === 6"
                     " && !document.querySelector('[aria-labelledby=\"offline-title\"]');", 30)
        time.sleep(1)
        shot = app.screenshot("main_page_with_a_few_tasks")
        self.assertGreater(shot.stat().st_size, 10_000)
        titles = app.execute("return [...document.querySelectorAll('[id^=\"task-title-\"]')].map((t) => t.textContent);")
        self.assertIn('<img src=x onerror="window.__pwned=1">', titles)
        self.assertIsNone(app.execute("return window.__pwned ?? null;"))


if __name__ == "__main__":
    unittest.main()
