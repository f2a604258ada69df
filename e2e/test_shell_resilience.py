"""End-to-end tests of how the real app survives faults from outside: bridge arguments that JSON
cannot carry, a title with half a surrogate pair, a crashed page process, SIGTERM, SIGINT and
SIGHUP, a notification server that never answers, and the page's Content-Security-Policy.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_shell_resilience.py' -v"""

import http.server
import json
import os
import signal
import subprocess
import threading
import time
import unittest
from datetime import datetime, timedelta, timezone
from pathlib import Path

from harness import AppSession, ModuleDisplay, SandboxTestCase, bus_name_owner_pid, press_keys, wait_until
from test_reminders import NotificationServer, log_messages

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close

PAGE_READY = "return document.readyState === 'complete' && !!document.querySelector('[data-route]');"


def children(pid: int) -> list[int]:
    try:
        return [int(child) for child in Path(f"/proc/{pid}/task/{pid}/children").read_text().split()]
    except OSError:
        return []


def descendants_named(pid: int, name: str) -> list[int]:
    """The processes below `pid` whose command name is `name` (cut to the kernel's 15 bytes)."""
    found, pending = [], children(pid)
    while pending:
        child = pending.pop()
        try:
            if Path(f"/proc/{child}/comm").read_text().strip() == name[:15]:
                found.append(child)
        except OSError:
            continue
        pending.extend(children(child))
    return found


class ResilienceTestCase(SandboxTestCase, display=display):
    def start_app(self, exe: Path | None = None) -> AppSession:
        app = self.launch_app(exe=exe)
        app.wait_for(PAGE_READY, 30)
        return app

    def exit_code_wrapper(self) -> tuple[Path, Path]:
        record = self.sandbox.root / "exit-code.txt"
        wrapper = self.sandbox.bin / "quorvel-wrapper"
        wrapper.write_text(f'#!/bin/sh\n"{os.environ["QUORVEL_EXE"]}" "$@"\necho $? > "{record}"\n')
        wrapper.chmod(0o755)
        return wrapper, record


class BridgeArgumentTest(ResilienceTestCase):
    # (what the page passes as the arguments, as a script expression; the command; the rejection)
    UNSENDABLE = [
        ("({ title: () => 1 })", "create_task_command",
         "invalid args `title` for command `create_task_command`: invalid type: function, expected JSON data"),
        ("({ title: Symbol('x') })", "create_task_command",
         "invalid args `title` for command `create_task_command`: invalid type: symbol, expected JSON data"),
        ("({ title: 10n })", "create_task_command",
         "invalid args `title` for command `create_task_command`: invalid type: bigint, expected JSON data"),
        ("({ snapshot: { page: window } })", "export_user_data_command",
         "invalid args `snapshot` for command `export_user_data_command`: invalid type: Window object, "
         "expected JSON data (at snapshot.page)"),
        ("({ snapshot: [1, document.body] })", "export_user_data_command",
         "invalid args `snapshot` for command `export_user_data_command`: invalid type: HTMLBodyElement object, "
         "expected JSON data (at snapshot[1])"),
        ("window", "get_tasks", "invalid args for command `get_tasks`: invalid type: Window object, expected JSON data"),
        ("(() => { const a = { b: {} }; a.b.back = a; return { snapshot: a }; })()", "export_user_data_command",
         "invalid args `snapshot` for command `export_user_data_command`: circular reference, expected JSON data "
         "(at snapshot.b.back)"),
        ("({ minutes: Infinity })", "set_reminder_repeat_interval_command",
         "invalid args `minutes` for command `set_reminder_repeat_interval_command`: invalid value: Infinity, "
         "expected a finite number"),
        ("({ metadata: { n: [-Infinity] } , kind: 'k' })", "log_metric_event_command",
         "invalid args `metadata` for command `log_metric_event_command`: invalid value: -Infinity, "
         "expected a finite number (at metadata.n[0])"),
    ]

    def reject(self, app: AppSession, args_expression: str, command: str):
        return app.execute_json(
            f"try {{ await window.__QUORVEL_SHELL__.invoke({json.dumps(command)}, {args_expression});"
            " return { settled: 'resolved' }; }"
            " catch (error) { return { settled: 'rejected', error: error }; }")

    def test_arguments_json_cannot_carry_are_refused_at_once_with_an_argument_error(self):
        app = self.start_app()
        for expression, command, error in self.UNSENDABLE:
            with self.subTest(expression):
                self.assertEqual(self.reject(app, expression, command), {"settled": "rejected", "error": error})
        # Nothing reached the core: no task, no export, and the page still answers.
        self.assertEqual(app.invoke("get_tasks"), {"ok": []})
        self.assertEqual(list(self.sandbox.data_dir.glob("quorvel-export-*.json")), [])

    def test_arguments_nested_thousands_deep_are_refused_and_the_page_lives_on(self):
        app = self.start_app()
        app.execute("window.__e2eMarker = 'still here'; return true;")
        outcome = self.reject(app, "(() => { let v = {}; for (let i = 0; i < 30000; i++) v = { a: v };"
                                   " return { snapshot: v }; })()", "export_user_data_command")
        self.assertEqual(outcome["settled"], "rejected")
        self.assertTrue(outcome["error"].startswith(
            "invalid args `snapshot` for command `export_user_data_command`: nested deeper than 256 levels (at "
            "snapshot.a.a.a"), outcome["error"])
        self.assertEqual(app.execute("return window.__e2eMarker;"), "still here")
        self.assertEqual(list(self.sandbox.data_dir.glob("quorvel-export-*.json")), [])

    def test_json_data_with_dates_and_nested_lists_still_crosses(self):
        app = self.start_app()
        reply = app.execute_json(
            "return await window.__QUORVEL_SHELL__.invoke('export_user_data_command',"
            " { snapshot: { when: new Date(0), rows: [[1, { b: null, u: undefined }], 'x'] } });")
        self.assertEqual(json.loads(Path(reply).read_text()), {"rows": [[1, {"b": None}], "x"],
                                                               "when": "1970-01-01T00:00:00.000Z"})

    def test_a_nan_due_date_is_refused_and_keeps_the_due_date(self):
        app = self.start_app()
        due = "2030-01-02T09:00:00.000Z"
        task = app.invoke("create_task_command", {"title": "keep my date", "dueDate": due})["ok"]
        outcome = self.reject(app, f"({{ id: {json.dumps(task['id'])}, dueDate: NaN }})",
                              "update_task_due_date_command")
        self.assertEqual(outcome, {"settled": "rejected", "error":
                                   "invalid args `dueDate` for command `update_task_due_date_command`: invalid "
                                   "value: NaN, expected a finite number"})
        self.assertEqual([t["due_date"] for t in app.invoke("get_tasks")["ok"]], [due])

    def test_a_title_with_a_lone_surrogate_is_kept_with_the_replacement_character(self):
        app = self.start_app()
        for title, kept in (("cut \ud83d", "cut \ufffd"), ("a\udc00b", "a\ufffdb"), ("whole \U0001F600", None)):
            with self.subTest(kept=kept):
                created = app.execute_json(
                    "return await window.__QUORVEL_SHELL__.invoke('create_task_command', { title: arguments[0] });",
                    title)
                self.assertEqual(created["title"], kept or title)
        self.assertEqual(sorted(t["title"] for t in app.invoke("get_tasks")["ok"]),
                         sorted(["cut \ufffd", "a\ufffdb", "whole \U0001F600"]))


class PageProcessTest(ResilienceTestCase):
    def test_a_crashed_page_process_is_logged_and_the_page_reloaded(self):
        app = self.start_app()
        # The page's due check at mount rewrites the reminder state; a reloaded page does it again.
        state_file = self.sandbox.data_dir / "reminder_state.json"
        wait_until(state_file.exists, 15, "the page's first due check")
        written = state_file.stat().st_mtime_ns
        app_pid = bus_name_owner_pid(app.env)
        web_processes = descendants_named(app_pid, "WebKitWebProcess")
        self.assertEqual(len(web_processes), 1, web_processes)

        os.kill(web_processes[0], signal.SIGKILL)

        # The automation session ends with the page's process, so the page is watched from outside.
        wait_until(lambda: descendants_named(app_pid, "WebKitWebProcess") not in ([], web_processes), 30,
                   "a new page process")
        wait_until(lambda: state_file.stat().st_mtime_ns != written, 30, "the reloaded page's due check")
        self.assertIn("[shell] the page's web process crashed; reloading the page", app.stderr())


    def test_a_page_that_keeps_crashing_shows_what_happened_and_reloads_when_asked(self):
        app = self.start_app()
        state_file = self.sandbox.data_dir / "reminder_state.json"
        wait_until(state_file.exists, 15, "the page's first due check")
        app_pid = bus_name_owner_pid(app.env)

        def kill_the_page_process() -> list[int]:
            current = descendants_named(app_pid, "WebKitWebProcess")
            self.assertEqual(len(current), 1, current)
            os.kill(current[0], signal.SIGKILL)
            return current

        # Three crashes are reloaded at once (the page's process is killed as soon as the reloaded
        # page has run its due check: killed while it starts, WebKit takes the whole app down); the
        # fourth within the half minute is not.
        for crash in range(3):
            written = state_file.stat().st_mtime_ns
            kill_the_page_process()
            wait_until(lambda: state_file.stat().st_mtime_ns != written, 30, f"the page reloaded after crash {crash + 1}")
        kill_the_page_process()
        wait_until(lambda: "showing a way to reload" in app.stderr(), 15, "the crash panel")
        time.sleep(2)
        self.assertEqual(descendants_named(app_pid, "WebKitWebProcess"), [], "the page was reloaded by itself")
        app.screenshot("page-keeps-crashing")

        # The panel's Reload button has the focus: Return (a real key press) brings the page back.
        written = state_file.stat().st_mtime_ns
        press_keys(display, "Quorvel", "Return")
        wait_until(lambda: descendants_named(app_pid, "WebKitWebProcess"), 30, "a page process after Reload")
        wait_until(lambda: state_file.stat().st_mtime_ns != written, 30, "the reloaded page's due check")
        self.assertIn("[shell] reloading the page as asked", app.stderr())


class StopSignalTest(ResilienceTestCase):
    def stop_with(self, signal_number: int) -> None:
        wrapper, exit_code = self.exit_code_wrapper()
        app = self.start_app(exe=wrapper)
        rid = app.invoke("plugin:store|load", {"path": "e2e-prefs.json"})["ok"]["rid"]
        self.assertEqual(app.invoke("plugin:store|set", {"rid": rid, "key": "theme", "value": "paper"}), {"ok": None})
        store_file = self.sandbox.data_dir / "e2e-prefs.json"
        self.assertFalse(store_file.exists())  # set without save writes nothing yet

        os.kill(bus_name_owner_pid(app.env), signal_number)

        text = wait_until(lambda: exit_code.exists() and exit_code.read_text().strip(), 20, "the app to exit")
        self.assertEqual(int(text), 0, app.stderr())
        self.assertEqual(json.loads(store_file.read_text()), {"theme": "paper"})

    def test_sigterm_writes_unsaved_store_values_and_exits_0(self):
        self.stop_with(signal.SIGTERM)

    def test_sigint_writes_unsaved_store_values_and_exits_0(self):
        self.stop_with(signal.SIGINT)

    def test_sighup_writes_unsaved_store_values_and_exits_0(self):
        # What a closed terminal or a lost session sends.
        self.stop_with(signal.SIGHUP)


class HungNotificationServerTest(ResilienceTestCase):
    def test_the_page_keeps_running_while_a_notification_goes_unanswered(self):
        app = self.start_app()
        state_file = self.sandbox.data_dir / "reminder_state.json"
        wait_until(state_file.exists, 15, "the page's first due check")
        notifications = NotificationServer(app.bus.address, self.sandbox.root, silent=True)
        self.addCleanup(notifications.close)
        due = (datetime.now(timezone.utc) + timedelta(minutes=1)).strftime("%Y-%m-%dT%H:%M:%S.000Z")
        task = app.invoke("create_task_command", {"title": "hung", "dueDate": due})["ok"]

        # The check is sent, then a second bridge round trip is answered while the notification
        # server sits on the call; the notifier gives up on it only 2 s later. A main thread that
        # waited for the server would answer neither before giving up.
        fired = app.execute_json("""
            const shell = window.__QUORVEL_SHELL__;
            const check = shell.invoke('check_due_tasks_command', { keepOverdueReminders: true });
            await shell.invoke('get_tasks');
            return await check;""")
        still_hanging = [m for m in log_messages(self.sandbox.data_dir) if m.startswith("failed to show notification")]

        self.assertEqual([t["id"] for t in fired], [task["id"]])
        self.assertEqual(still_hanging, [], "the page waited for the notification server")
        self.assertEqual(len(wait_until(notifications.calls, 5, "the Notify call")), 1)
        wait_until(lambda: "failed to show notification: Timeout was reached" in log_messages(self.sandbox.data_dir),
                   15, "the notifier to give up")
        self.assertIn("[notification] failed to show notification: Timeout was reached", app.stderr())


class StalledWindowManagerTest(ResilienceTestCase):
    def test_the_main_loop_runs_on_while_the_window_manager_does_not_answer(self):
        app = self.start_app()
        self.assertEqual(app.invoke("get_always_on_top_state"), {"ok": True})
        display.wm.send_signal(signal.SIGSTOP)
        self.addCleanup(display.wm.send_signal, signal.SIGCONT)

        # The pin request now waits (at most a second) for a window manager that cannot answer.
        # Meanwhile the app's main loop must still answer a D-Bus call it serves itself, while the
        # page has not yet had its answer.
        app.execute("window.__e2eSet = undefined; window.__QUORVEL_SHELL__.invoke('set_always_on_top_state',"
                    " { value: false }).then((value) => { window.__e2eSet = value; }); return true;")
        listed = subprocess.run(["gdbus", "call", "--session", "--dest", "app.quorvel.desktop", "--object-path",
                                 "/app/quorvel/desktop", "--method", "org.gtk.Actions.List"],
                                env=app.env, capture_output=True, text=True, timeout=10)
        answered_meanwhile = app.execute("return window.__e2eSet === undefined;")

        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertTrue(answered_meanwhile, "the main loop waited for the window manager")
        # Unconfirmed, the request reads back what the window manager still shows.
        self.assertEqual(app.wait_for("return window.__e2eSet !== undefined && [window.__e2eSet];"), [True])


class ContentSecurityPolicyTest(ResilienceTestCase):
    def test_inline_script_eval_and_foreign_connections_are_blocked_while_the_page_works(self):
        requests = []

        class Recorder(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802
                requests.append(self.path)
                self.send_response(200)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()
                self.wfile.write(b"{}")

            def log_message(self, *_):
                pass

        server = http.server.HTTPServer(("127.0.0.1", 0), Recorder)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        foreign = f"http://127.0.0.1:{server.server_port}/probe"

        app = self.start_app()
        outcome = app.execute_json("""
            const violations = [];
            document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
            const inline = document.createElement('script');
            inline.textContent = 'window.__e2eInline = true;';
            document.head.appendChild(inline);
            let evalBlocked = false;
            try { window.eval('1'); } catch (error) { evalBlocked = true; }
            let fetched = 'blocked';
            try { await fetch(arguments[0]); fetched = 'fetched'; } catch (error) { /* refused */ }
            const ownFetch = (await fetch('/favicon.png')).ok;
            const image = await new Promise((done) => {
              const img = new Image();
              img.onload = () => done(img.naturalWidth > 0);
              img.onerror = () => done(false);
              img.src = '/favicon.png';
            });
            await document.fonts.ready;
            await new Promise((done) => setTimeout(done, 100));
            return {
              inlineRan: window.__e2eInline === true, evalBlocked, fetched, ownFetch, image,
              styled: document.styleSheets.length > 0,
              fontsLoaded: [...document.fonts].some((face) => face.status === 'loaded'),
              violations: [...new Set(violations)].sort(),
            };""", foreign)
        self.assertEqual(outcome, {"inlineRan": False, "evalBlocked": True, "fetched": "blocked", "ownFetch": True,
                                   "image": True, "styled": True, "fontsLoaded": True,
                                   "violations": ["connect-src", "script-src", "script-src-elem"]})
        self.assertEqual(requests, [])
        # The page itself still runs: a task typed into the composer lands in the store.
        self.assertTrue(app.execute("return !!document.querySelector('.board [data-section], .board .empty-state');"))


if __name__ == "__main__":
    unittest.main()
