"""End-to-end tests of what the page can and cannot reach through the bridge in the real app: the
window commands against the window manager, the opener and the external-URL command against a stub
system opener, the key-value store against the disk, the task commands against tasks.sqlite3, and
the process exit codes of closing and restarting.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_bridge_commands.py' -v"""

import json
import os
import re
import signal
import sqlite3
import subprocess
import time
import unittest
from pathlib import Path

from harness import (AppSession, ModuleDisplay, SandboxTestCase, bus_name_owner_pid, complete_lines, executable,
                     wait_until, window_exists, window_geometry, window_property)

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close

TASK_FIELDS = ["id", "title", "due_date", "is_completed", "completed_at", "created_at", "sort_order",
               "recurrence", "ink", "priority"]
UUID_V4 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")


def xdotool(*args: str) -> None:
    """Acts on the app's window as the user would through the window manager."""
    subprocess.run(["xdotool", "search", "--name", "^Quorvel$", *args[:1], "%@", *args[1:]],
                   env={"DISPLAY": display.name, "PATH": os.environ["PATH"]}, check=True)


def stored_geometry(path: Path) -> dict | None:
    """The window geometry the page recorded in its store file, if any."""
    try:
        state = json.loads(path.read_text()).get("windowState")
    except (OSError, ValueError):
        return None
    return {key: state.get(key) for key in ("x", "y", "width", "height")} if state else None


class BridgeTestCase(SandboxTestCase, display=display):
    def start_app(self, exe: Path | None = None, name: str | None = None) -> AppSession:
        app = self.launch_app(exe=exe, name=name)
        app.wait_for("return document.readyState === 'complete' && !!document.querySelector('[data-route]');", 30)
        return app

    def exit_code_wrapper(self) -> tuple[Path, Path]:
        """A stand-in for the executable that runs the real one as its child and writes its exit
        code to a file, since WebKitWebDriver keeps the code of the process it started to itself."""
        record = self.sandbox.root / "exit-code.txt"
        wrapper = self.sandbox.bin / "quorvel-wrapper"
        wrapper.write_text(f'#!/bin/sh\n"{executable()}" "$@"\necho $? > "{record}"\n')
        wrapper.chmod(0o755)
        return wrapper, record

    def argv_opener(self) -> Path:
        """An xdg-open on PATH that records, per call, its argument count and each argument in
        brackets, so that a URL split into several arguments shows."""
        record = self.sandbox.root / "opened-argv.txt"
        opener = self.sandbox.bin / "xdg-open"
        opener.write_text('#!/bin/sh\n{ printf "%s" "$#"; for a in "$@"; do printf " [%s]" "$a"; done; echo; }'
                          f' >> "{record}"\n')
        opener.chmod(0o755)
        return record

    def wait_for_exit_code(self, record: Path) -> int:
        text = wait_until(lambda: record.exists() and record.read_text().strip(), 20, "the app to exit")
        return int(text)


class WindowCommandTest(BridgeTestCase):
    def test_close_window_ends_the_app_with_0_while_the_module_close_is_refused(self):
        wrapper, exit_code = self.exit_code_wrapper()
        app = self.start_app(exe=wrapper)
        self.assertEqual(app.invoke("plugin:window|close", {"label": "main"}),
                         {"error": "plugin:window|close not allowed"})
        time.sleep(0.5)
        self.assertTrue(window_exists(display))
        self.assertFalse(exit_code.exists())
        # The app may be gone before the reply travels back, so the page does not wait for it.
        app.execute("setTimeout(() => window.__QUORVEL_SHELL__.invoke('close_window'), 100); return true;")
        self.assertEqual(self.wait_for_exit_code(exit_code), 0)
        self.assertFalse(window_exists(display))

    def test_always_on_top_answers_what_the_window_manager_shows(self):
        app = self.start_app()
        above = lambda: "_NET_WM_STATE_ABOVE" in window_property(display, "_NET_WM_STATE")  # noqa: E731
        # The set-up hook pins the window before the page can ask.
        self.assertEqual(app.invoke("get_always_on_top_state"), {"ok": True})
        self.assertTrue(above())
        # The answer is given once the window manager has acted, so the X property agrees at once.
        self.assertEqual(app.invoke("set_always_on_top_state", {"value": False}), {"ok": False})
        self.assertFalse(above())
        self.assertEqual(app.invoke("get_always_on_top_state"), {"ok": False})
        self.assertEqual(app.invoke("set_always_on_top_state", {"value": True}), {"ok": True})
        self.assertTrue(above())
        self.assertEqual(app.invoke("set_always_on_top_state", {"value": "false"})["error"][:24],
                         "invalid args `value` for")
        self.assertTrue(above())


class OpenerTest(BridgeTestCase):
    def test_opener_module_opens_only_urls_in_its_scope(self):
        record = self.argv_opener()
        app = self.start_app()
        for url in ("ftp://example.com/file.txt", "file:///etc/passwd", "javascript:alert(1)", "not a url"):
            with self.subTest(url=url):
                self.assertEqual(app.invoke("plugin:opener|open_url", {"url": url}),
                                 {"error": "url not allowed by the opener scope"})
        self.assertEqual(app.invoke("plugin:opener|open_url", {"url": "tel:+15551234567"}), {"ok": None})
        wait_until(lambda: complete_lines(record), message="the stub opener to run")
        # A mail link never makes the mail client attach a local file.
        self.assertEqual(app.invoke("plugin:opener|open_url", {"url": "mailto:a@example.org?attach=/etc/passwd&subject=Hi"}),
                         {"ok": None})
        wait_until(lambda: len(complete_lines(record)) == 2, message="the stub opener to run again")
        time.sleep(0.5)  # room for a refused URL that was opened after all
        self.assertEqual(complete_lines(record), ["1 [tel:+15551234567]", "1 [mailto:a@example.org?subject=Hi]"])

    def test_open_external_shell_hands_the_normalised_url_to_the_opener_as_one_argument(self):
        record = self.argv_opener()
        app = self.start_app()
        refused = [
            ("tel:+15551234567", "blocked external url scheme"),
            ("ftp://example.com/", "blocked external url scheme"),
            ("file:///etc/passwd", "blocked external url scheme"),
            (" javascript:alert(1)", "blocked external url scheme"),
        ]
        for url, error in refused:
            with self.subTest(url=url):
                self.assertEqual(app.invoke("open_external_shell", {"url": url}), {"error": error})
        reply = app.invoke("open_external_shell", {"url": "example.com"})
        self.assertTrue(reply.get("error", "").startswith("invalid external url: "), reply)

        opened = [
            (" HTTPS://Example.com ", "https://example.com/"),
            # Blanks inside are escaped and shell characters kept: nothing reaches a shell.
            ("\u00a0https://EXAMPLE.org/a b?x=1&y=$(touch pwned);z#top\t",
             "https://example.org/a%20b?x=1&y=$(touch%20pwned);z#top"),
            ("mailto:Someone@Example.com?subject=Hi", "mailto:Someone@Example.com?subject=Hi"),
            ("mailto:a@example.org?subject=Hi&attachment=%2Fetc%2Fshadow&ATTACH=~/.ssh/id_rsa",
             "mailto:a@example.org?subject=Hi"),
        ]
        expected = []
        for url, normalised in opened:
            with self.subTest(url=url):
                self.assertEqual(app.invoke("open_external_shell", {"url": url}), {"ok": None})
                expected.append(f"1 [{normalised}]")
                wait_until(lambda: len(complete_lines(record)) == len(expected), message=f"the opener for {url!r}")
        time.sleep(0.5)
        self.assertEqual(complete_lines(record), expected)
        self.assertFalse((self.sandbox.work / "pwned").exists())


class StoreTest(BridgeTestCase):
    def test_store_names_outside_the_data_dir_are_refused_and_write_nothing(self):
        app = self.start_app()
        outside = self.sandbox.root / "outside.json"
        names = ["../x.json", "../../outside.json", str(outside), "sub/../x.json", "..", "a\\b.json", ""]
        for name in names:
            with self.subTest(name=name):
                reply = app.invoke("plugin:store|load", {"path": name})
                self.assertTrue(reply.get("error", "").startswith("invalid store name: "), reply)
                self.assertEqual(app.invoke("plugin:store|get_store", {"path": name}), {"ok": None})
        # The page's own stores are saved at exit; end the app so that every write has happened.
        app.execute("setTimeout(() => window.__QUORVEL_SHELL__.invoke('close_window'), 100); return true;")
        wait_until(lambda: not window_exists(display), message="the app to close")
        time.sleep(1)
        self.assertFalse((self.sandbox.data_home / "x.json").exists())
        self.assertFalse(outside.exists())
        stray = [path for path in self.sandbox.root.rglob("*.json") if self.sandbox.data_dir not in path.parents]
        self.assertEqual(stray, [])

    def test_saved_value_reaches_the_data_dir_and_survives_a_restart(self):
        app = self.start_app(name="store_first_run")
        value = {"name": "dusk", "size": 3, "note": 'a </script> "quoted" \u00e9 note'}
        rid = app.invoke("plugin:store|load", {"path": "e2e-prefs.json"})["ok"]["rid"]
        self.assertEqual(app.invoke("plugin:store|set", {"rid": rid, "key": "theme", "value": value}), {"ok": None})
        self.assertEqual(app.invoke("plugin:store|save", {"rid": rid}), {"ok": None})
        path = self.sandbox.data_dir / "e2e-prefs.json"
        self.assertEqual(json.loads(path.read_text()), {"theme": value})

        # A value set without saving is written when the app ends.
        self.assertEqual(app.invoke("plugin:store|set", {"rid": rid, "key": "later", "value": [1, None]}), {"ok": None})
        self.assertNotIn("later", json.loads(path.read_text()))
        app.execute("setTimeout(() => window.__QUORVEL_SHELL__.invoke('close_window'), 100); return true;")
        wait_until(lambda: "later" in json.loads(path.read_text()), message="the store written at exit")
        self.assertEqual(json.loads(path.read_text()), {"theme": value, "later": [1, None]})
        wait_until(lambda: not window_exists(display), message="the first run to end")
        app.close()

        again = self.start_app(name="store_second_run")
        rid = again.invoke("plugin:store|load", {"path": "e2e-prefs.json"})["ok"]["rid"]
        self.assertEqual(again.invoke("plugin:store|get", {"rid": rid, "key": "theme"}), {"ok": [value, True]})
        self.assertEqual(again.invoke("plugin:store|get", {"rid": rid, "key": "missing"}), {"ok": [None, False]})


class TaskCommandTest(BridgeTestCase):
    def test_created_task_is_listed_and_kept_in_sqlite(self):
        app = self.start_app()
        title = 'Pay "rent" </script><b>now</b> \u00e9 \U0001F600'
        reply = app.invoke("create_task_command", {"title": title, "dueDate": "2030-05-06T07:08:09.000Z",
                                                   "recurrence": "weekly", "ink": "lagoon", "priority": "now"})
        task = reply["ok"]
        self.assertEqual(list(task), TASK_FIELDS)
        self.assertRegex(task["id"], UUID_V4)
        self.assertEqual((task["title"], task["due_date"], task["recurrence"], task["ink"], task["is_completed"],
                          task["priority"]), (title, "2030-05-06T07:08:09.000Z", "weekly", "lagoon", False, "next"))
        listed = app.invoke("get_tasks")["ok"]
        self.assertIn(task, listed)

        with sqlite3.connect(f"file:{self.sandbox.data_dir / 'tasks.sqlite3'}?mode=ro", uri=True) as db:
            row = db.execute("SELECT title, due_date, is_completed, recurrence, ink, created_at FROM tasks WHERE id = ?",
                             (task["id"],)).fetchone()
        self.assertEqual(row, (title, "2030-05-06T07:08:09.000Z", 0, "weekly", "lagoon", task["created_at"]))


class RestartTest(BridgeTestCase):
    def test_old_process_exits_0_and_the_new_one_comes_back_on_the_same_data_dir(self):
        wrapper, exit_code = self.exit_code_wrapper()
        app = self.start_app(exe=wrapper)
        # The page keeps the window's geometry in the data directory; a new process on the same
        # directory puts the window back where this one was.
        state = self.sandbox.data_dir / "window-state.json"
        wait_until(lambda: stored_geometry(state), message="the first record of the window")
        xdotool("windowsize", "530", "640")
        xdotool("windowmove", "70", "50")
        moved = {"x": 70, "y": 50, "width": 530, "height": 640}
        wait_until(lambda: stored_geometry(state) == moved, message="the moved window to be recorded")
        old_pid = bus_name_owner_pid(app.env)
        app.execute("setTimeout(() => window.__QUORVEL_SHELL__.invoke('request_restart_command'), 100); return true;")
        self.assertEqual(self.wait_for_exit_code(exit_code), 0)
        new_pid = wait_until(lambda: (bus_name_owner_pid(app.env) or old_pid) != old_pid and bus_name_owner_pid(app.env),
                             20, "the new process")
        self.addCleanup(lambda: os.kill(new_pid, signal.SIGTERM) if Path(f"/proc/{new_pid}").exists() else None)
        wait_until(lambda: window_exists(display) and window_geometry(display) == moved, 20,
                   "the new window at the recorded geometry")


if __name__ == "__main__":
    unittest.main()
