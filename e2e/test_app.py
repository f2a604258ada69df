"""End-to-end tests of the real app: start-up, the window, the page served on the app's scheme and
the bridge. Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -v"""

import os
import shutil
import signal
import subprocess
import time
import unittest
from pathlib import Path

from harness import (AppSession, ModuleDisplay, SandboxTestCase, SessionBus, complete_lines, executable,
                     restart_through_the_page, wait_until, window_exists, window_geometry, window_property)

# The page the test build embeds (only the test build has these tests).
WEB_BUILD = Path(__file__).resolve().parent.parent / "web" / "build-test"

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close


def process_running(pid: int) -> bool:
    """Whether `pid` is alive (a zombie waiting for its parent has finished running)."""
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return state != "Z"


class AppTestCase(SandboxTestCase, display=display):
    """Each test gets a fresh sandbox and, when it asks, the app under WebDriver."""

    def start_app(self, exe: Path | None = None) -> AppSession:
        app = self.launch_app(exe=exe)
        app.wait_for("return document.readyState === 'complete' && !!document.querySelector('[data-route]');")
        return app


class StartupTest(AppTestCase):
    def test_window_shows_the_embedded_page(self):
        app = self.start_app()
        self.assertEqual(app.title(), "Quorvel")
        self.assertEqual(app.url(), "quorvel-app://localhost/")
        self.assertEqual(app.execute("return document.querySelector('[data-route]').dataset.route;"), "/")
        app.screenshot("window_shows_the_embedded_page")

    def test_window_is_400_by_600_frameless_centred_and_pinned(self):
        app = self.start_app()
        geometry = window_geometry(display)
        self.assertEqual((geometry["width"], geometry["height"]), (400, 600))
        self.assertEqual(geometry["x"], (display.width - 400) // 2)
        self.assertEqual(geometry["y"], (display.height - 600) // 2)
        # The window manager draws no frame around it.
        self.assertIn("= 0, 0, 0, 0", window_property(display, "_NET_FRAME_EXTENTS"))
        self.assertIn("_NET_WM_STATE_ABOVE", window_property(display, "_NET_WM_STATE"))
        self.assertIn("Icon (128 x 128)", window_property(display, "_NET_WM_ICON"))
        self.assertIn("failed to apply vibrancy: not supported on this platform", app.stderr())

    def test_window_cannot_be_made_smaller_than_400_by_400(self):
        self.start_app()
        subprocess.run(["xdotool", "search", "--name", "^Quorvel$", "windowsize", "%@", "200", "100"],
                       env={"DISPLAY": display.name, "PATH": os.environ["PATH"]}, check=True)
        time.sleep(0.5)
        geometry = window_geometry(display)
        self.assertEqual((geometry["width"], geometry["height"]), (400, 400))

    def test_closing_the_window_ends_the_process_with_0(self):
        launcher, exit_code = self.sandbox.exit_recording_launcher()
        app = self.start_app(exe=launcher)
        app.execute("setTimeout(() => window.__QUORVEL_SHELL__.invoke('close_window'), 300); return true;")
        deadline = time.monotonic() + 15
        while not exit_code.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(exit_code.read_text().strip(), "0", app.stderr())
        self.assertFalse(window_exists(display))

    def test_no_display_stops_with_101_after_creating_the_data_directory(self):
        result = self.sandbox.run_app(extra_env={"DISPLAY": ""})
        self.assertEqual(result.returncode, 101)
        self.assertIn("error while running the application: cannot open the display", result.stderr)
        self.assertTrue(self.sandbox.data_dir.is_dir())

    def test_unwritable_data_directory_stops_with_101(self):
        blocker = self.sandbox.root / "not-a-folder"
        blocker.write_text("a file where the data folder should be")
        result = self.sandbox.run_app(extra_env={"XDG_DATA_HOME": str(blocker)})
        self.assertEqual(result.returncode, 101)
        self.assertIn("failed to determine application data directory: failed to create app data directory: ",
                      result.stderr)
        self.assertTrue(blocker.is_file())

    def test_portable_marker_whose_data_is_a_file_stops_with_101(self):
        portable = self.sandbox.root / "portable"
        portable.mkdir()
        exe = portable / "quorvel"
        shutil.copy2(executable(), exe)
        (portable / "_PORTABLE").mkdir()
        (portable / "data").write_text("not a folder")
        result = self.sandbox.run_app(exe=exe)
        self.assertEqual(result.returncode, 101)
        self.assertIn("failed to determine application data directory: failed to create portable data directory: ",
                      result.stderr)
        self.assertFalse(self.sandbox.data_dir.exists())

    def test_portable_mode_keeps_data_beside_the_executable(self):
        portable = self.sandbox.root / "portable"
        portable.mkdir()
        exe = portable / "quorvel"
        shutil.copy2(executable(), exe)
        (portable / "_PORTABLE").write_text("")
        app = self.start_app(exe=exe)
        self.assertEqual(app.invoke("get_data_dir_command"), {"ok": str(portable / "data")})
        self.assertTrue((portable / "data" / "webview").is_dir())
        self.assertFalse(self.sandbox.data_dir.exists())

    def test_second_launch_hands_over_and_exits_0(self):
        app = self.start_app()
        second = subprocess.run([str(executable())], cwd=self.sandbox.work,
                                env={**app.env}, capture_output=True, text=True, timeout=30)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(app.title(), "Quorvel")

    def test_second_launch_on_another_bus_is_refused_by_the_data_folder_lock(self):
        app = self.start_app()
        other_bus = SessionBus()
        try:
            second = subprocess.run([str(executable())], cwd=self.sandbox.work,
                                    env={**app.env, "DBUS_SESSION_BUS_ADDRESS": other_bus.address},
                                    capture_output=True, text=True, timeout=30)
        finally:
            other_bus.close()
        self.assertEqual(second.returncode, 101, second.stderr)
        self.assertIn(f"another Quorvel process is using the data folder {self.sandbox.data_dir}", second.stderr)
        self.assertEqual(app.title(), "Quorvel")
        self.assertEqual(app.invoke("get_data_dir_command"), {"ok": str(self.sandbox.data_dir)})


    def test_a_lock_file_that_is_a_link_or_a_folder_is_kept_aside_and_the_app_starts(self):
        lock = self.sandbox.data_dir / "quorvel.lock"
        cases = [
            ("a link", lambda: lock.symlink_to(self.sandbox.root / "elsewhere"), "a symbolic link"),
            ("a folder", lambda: (lock / "inside").mkdir(parents=True), "a folder"),
        ]
        self.sandbox.data_dir.mkdir(parents=True)
        for name, make, found in cases:
            with self.subTest(name):
                for aside in self.sandbox.data_dir.glob("quorvel.lock*"):
                    shutil.rmtree(aside) if aside.is_dir() and not aside.is_symlink() else aside.unlink()
                make()
                app = self.start_app()
                self.assertEqual(app.title(), "Quorvel")
                kept = sorted(self.sandbox.data_dir.glob("quorvel.lock.damaged-*"))
                self.assertEqual(len(kept), 1, kept)
                self.assertIn(f"[shell] quorvel.lock in {self.sandbox.data_dir} was {found}, not a lock file; "
                              f"it was kept as {kept[0].name}", app.stderr())
                self.assertTrue(lock.is_file() and not lock.is_symlink())
                self.assertFalse((self.sandbox.root / "elsewhere").exists())
                app.close()

    def test_temporary_files_of_interrupted_saves_are_removed_at_start_when_stale(self):
        self.sandbox.data_dir.mkdir(parents=True)
        two_hours_ago = time.time() - 2 * 3600
        stale = [".settings.json.tmp-0123456789abcdef", ".tasks.json.tmp-fedcba9876543210"]
        kept = [".scribble.json.tmp-00112233445566aa",  # a save that may still be going on
                "notes.tmp-0123456789abcdef", ".notes.json.tmp-0123456789ABCDEF"]  # not what a save leaves
        for name in stale + kept:
            (self.sandbox.data_dir / name).write_text("half of a save")
        for name in stale + kept[1:]:
            os.utime(self.sandbox.data_dir / name, (two_hours_ago, two_hours_ago))
        app = self.start_app()
        self.assertEqual(sorted(p.name for p in self.sandbox.data_dir.iterdir() if ".tmp-" in p.name), sorted(kept))
        self.assertIn(f"[shell] removed 2 temporary file(s) that interrupted saves left in {self.sandbox.data_dir}",
                      app.stderr())

    def test_restart_gives_up_the_name_and_starts_the_executable_again(self):
        app = self.start_app()
        old_pid, new_pid = restart_through_the_page(app)
        self.assertNotIn(new_pid, (None, old_pid))
        self.addCleanup(os.kill, new_pid, signal.SIGTERM)
        with open(f"/proc/{new_pid}/cmdline", "rb") as cmdline:
            self.assertEqual(cmdline.read().split(b"\0")[0].decode(), str(executable()))
        deadline = time.monotonic() + 10
        while process_running(old_pid) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertFalse(process_running(old_pid))
        deadline = time.monotonic() + 15
        while not window_exists(display) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertTrue(window_exists(display))  # the relaunched app shows its window again


class AssetSchemeTest(AppTestCase):
    def test_client_routes_are_answered_with_index_html(self):
        app = self.start_app()
        reply = app.execute_json("""
            const index = await (await fetch('/index.html')).text();
            const route = await fetch('/empty-states');
            return { same: (await route.text()) === index, type: route.headers.get('content-type'), status: route.status };
        """)
        self.assertEqual(reply, {"same": True, "type": "text/html", "status": 200})

    def test_style_sheet_comes_back_decompressed_as_css(self):
        app = self.start_app()
        href = app.execute("""
            const link = document.querySelector('link[rel="stylesheet"]');
            return link ? new URL(link.href).pathname : null;""")
        self.assertIsNotNone(href, "the page links no style sheet")
        reply = app.execute_json("""
            const response = await fetch(arguments[0]);
            return { type: response.headers.get('content-type'), text: await response.text() };""", href)
        self.assertEqual(reply["type"], "text/css")
        self.assertEqual(reply["text"], (WEB_BUILD / href.lstrip("/")).read_text())


class BridgeTest(AppTestCase):
    def test_command_answers_its_json_through_invoke(self):
        app = self.start_app()
        self.assertEqual(app.invoke("get_data_dir_command"), {"ok": str(self.sandbox.data_dir)})
        message = 'from the page </script> "quoted" \u00e9'
        self.assertEqual(app.invoke("log_debug_command", {"message": message}), {"ok": None})
        self.assertIn(message, (self.sandbox.data_dir / "events.log").read_text())

    def test_command_error_rejects_with_the_plain_text(self):
        app = self.start_app()
        reply = app.invoke("log_debug_command", {})
        self.assertIn("message", reply["error"])

    def test_unknown_command_is_refused(self):
        app = self.start_app()
        self.assertEqual(app.invoke("no_such_command"), {"error": "command no_such_command not found"})
        self.assertEqual(app.invoke("Get_tasks"), {"error": "command Get_tasks not found"})

    def test_module_command_outside_the_permission_set_is_refused(self):
        app = self.start_app()
        self.assertEqual(app.invoke("plugin:window|close", {"label": "main"}),
                         {"error": "plugin:window|close not allowed"})
        self.assertEqual(app.title(), "Quorvel")

    def test_message_without_the_key_is_refused_and_changes_nothing(self):
        app = self.start_app()
        replies = app.execute_json("""
            const channel = window.webkit.messageHandlers.quorvel;
            const sent = [
              { cmd: 'plugin:window|internal_toggle_maximize', args: {} },
              { key: 'guess', cmd: 'plugin:window|internal_toggle_maximize', args: {} },
              { key: 42, cmd: 'plugin:window|internal_toggle_maximize' },
              'plugin:window|internal_toggle_maximize',
              null,
            ];
            const replies = [];
            for (const message of sent) replies.push(await channel.postMessage(message));
            return replies;""")
        self.assertEqual(replies, [{"ok": False, "error": "bridge request refused"}] * 5)
        self.assertNotIn("MAXIMIZED", window_property(display, "_NET_WM_STATE"))

    def test_sub_frame_has_no_bridge_and_its_messages_are_refused(self):
        app = self.start_app()
        reply = app.execute_json("""
            const frame = document.createElement('iframe');
            frame.src = '/empty-states';
            await new Promise((resolve) => { frame.onload = resolve; document.body.appendChild(frame); });
            const inner = frame.contentWindow;
            return {
              shell: typeof inner.__QUORVEL_SHELL__,
              reply: await inner.webkit.messageHandlers.quorvel.postMessage(
                { cmd: 'plugin:window|internal_toggle_maximize', args: {} }),
            };""")
        self.assertEqual(reply, {"shell": "undefined", "reply": {"ok": False, "error": "bridge request refused"}})
        self.assertNotIn("MAXIMIZED", window_property(display, "_NET_WM_STATE"))

    def test_main_frame_never_leaves_the_app_origin(self):
        record = self.sandbox.fake_opener()
        app = self.start_app()
        app.execute("window.__e2eMarker = 1; location.href = 'https://example.org/'; return true;")
        time.sleep(1)
        self.assertEqual(app.url(), "quorvel-app://localhost/")
        self.assertEqual(app.execute("return window.__e2eMarker;"), 1)
        self.assertFalse(record.exists())  # not followed by the user: dropped, not opened

    def test_core_event_reaches_a_page_listener(self):
        app = self.start_app()
        app.execute("""
            window.__e2eEvents = [];
            return window.__QUORVEL_SHELL__.listen('window://resized', (event) => window.__e2eEvents.push(event))
              .then(() => true);""")
        subprocess.run(["xdotool", "search", "--name", "^Quorvel$", "windowsize", "%@", "500", "650"],
                       env={"DISPLAY": display.name, "PATH": os.environ["PATH"]}, check=True)
        events = app.wait_for("return window.__e2eEvents.length ? window.__e2eEvents : null;")
        self.assertEqual(events[-1]["event"], "window://resized")
        self.assertEqual(events[-1]["payload"], {"width": 500, "height": 650})

    def test_event_emitted_by_the_core_reaches_a_page_listener(self):
        app = self.start_app()
        app.execute("""
            window.__e2eCaptures = [];
            return window.__QUORVEL_SHELL__.listen('quick-capture-triggered',
              (event) => window.__e2eCaptures.push(event)).then(() => true);""")
        subprocess.run(["xdotool", "key", "ctrl+shift+space"],
                       env={"DISPLAY": display.name, "PATH": os.environ["PATH"]}, check=True)
        events = app.wait_for("return window.__e2eCaptures.length ? window.__e2eCaptures : null;")
        self.assertEqual(events[0]["event"], "quick-capture-triggered")
        self.assertIn("source", events[0]["payload"])

    def test_drag_region_moves_the_window_and_a_double_click_maximises_it(self):
        app = self.start_app()
        app.execute("""
            const bar = document.createElement('div');
            bar.setAttribute('data-quorvel-drag-region', '');
            bar.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:40px;z-index:2147483647';
            document.body.appendChild(bar);
            return true;""")
        before = window_geometry(display)
        env = {"DISPLAY": display.name, "PATH": os.environ["PATH"]}
        x, y = before["x"] + 200, before["y"] + 20
        # The page hands the press to the window manager only after its bridge call has come back,
        # which takes a while on a busy machine: keep the button down and the pointer moving until
        # the window follows it, then let go.
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "sleep", "0.2", "mousedown", "1", "sleep", "0.2",
                        "mousemove", str(x + 30), str(y + 30)], env=env, check=True)
        step = iter(range(10_000))

        def window_follows_the_pointer() -> bool:
            offset = next(step) % 2
            subprocess.run(["xdotool", "mousemove", str(x + 120 + offset), str(y + 90)], env=env, check=True)
            return window_geometry(display) != before

        wait_until(window_follows_the_pointer, 15, "the window to follow the pointer")
        subprocess.run(["xdotool", "mousemove", str(x + 120), str(y + 90), "sleep", "0.2", "mouseup", "1"], env=env,
                       check=True)
        # The window manager keeps the pressed point under the pointer.
        wait_until(lambda: window_geometry(display) == {**before, "x": before["x"] + 120, "y": before["y"] + 90}, 15,
                   "the window to end where the pointer let go")

        after = window_geometry(display)
        subprocess.run(["xdotool", "mousemove", str(after["x"] + 200), str(after["y"] + 20), "sleep", "0.2",
                        "click", "--repeat", "2", "--delay", "80", "1"], env=env, check=True)
        wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in window_property(display, "_NET_WM_STATE"), 15,
                   "the double click to maximise the window")

    def test_followed_web_link_goes_to_the_system_opener_and_the_page_stays(self):
        record = self.sandbox.fake_opener()
        app = self.start_app()
        app.execute("""
            const link = document.createElement('a');
            link.href = 'https://example.org/path?q=1';
            link.textContent = 'out';
            link.id = 'e2e-link';
            link.style.cssText = 'position:fixed;left:0;top:120px;z-index:2147483647;padding:20px;background:#fff';
            document.body.appendChild(link);
            return true;""")
        link = app.find_element("#e2e-link")
        app._session("POST", f"/element/{link}/click", {})
        opened = wait_until(lambda: complete_lines(record), 10, "the opener's record")
        self.assertEqual(opened, ["https://example.org/path?q=1"])
        self.assertEqual(app.url(), "quorvel-app://localhost/")


if __name__ == "__main__":
    unittest.main()
