"""End-to-end tests of a task database the app cannot use. One whose list the app cannot read (a
row the strict reader refuses): the page says that loading failed (never "No tasks yet"), the file
is copied beside itself once before anything is written, and a task added afterwards does not
touch the copy. One that cannot be opened at start (not a database, or a link to a database
elsewhere): a native dialog says so, why and where the file is, and once the user has closed it
the app exits with 101.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_unreadable_store.py' -v"""

import sqlite3
import subprocess
import unittest

from harness import (ModuleDisplay, SandboxTestCase, SessionBus, executable, press_keys, screenshot_window,
                     visible_window_exists, wait_until)

DIALOG_TITLE = "The task database could not be opened"

FIELD = 'input[aria-label="Add a new task"]'
SCHEMA = """CREATE TABLE tasks (id TEXT PRIMARY KEY, title TEXT NOT NULL, due_date TEXT NULL,
    is_completed INTEGER NOT NULL DEFAULT 0, completed_at TEXT NULL,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, sort_order INTEGER NOT NULL DEFAULT 0,
    recurrence TEXT NOT NULL DEFAULT 'none', ink TEXT NULL, priority TEXT NOT NULL DEFAULT 'next')"""

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close


class UnreadableStoreTest(SandboxTestCase, display=display):
    def copies(self) -> list:
        return sorted(self.sandbox.data_dir.glob("tasks.sqlite3.unreadable-*"))

    def test_an_unreadable_task_list_is_shown_as_a_failed_load_and_kept_aside(self):
        self.sandbox.data_dir.mkdir(parents=True)
        database = self.sandbox.data_dir / "tasks.sqlite3"
        with sqlite3.connect(database) as db:
            db.execute(SCHEMA)
            db.execute("INSERT INTO tasks (id, title) VALUES ('a', 'kept task')")
            db.execute("INSERT INTO tasks (id, title, is_completed) VALUES ('b', 'odd task', 'yes')")
        db.close()

        def rows(path):
            with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
                return db.execute("SELECT id, title, is_completed FROM tasks ORDER BY id").fetchall()
        app = self.launch_app()
        shown = app.wait_for(
            "const status = [...document.querySelectorAll('[role=\"status\"]')].map((e) => e.textContent).join(' ');"
            " return status.includes('Tasks could not be loaded') ? status : null;", 30)
        self.assertIn("invalid column type Text", shown)
        self.assertNotIn("No tasks yet", shown)
        copies = self.copies()
        self.assertEqual(len(copies), 1, copies)
        self.assertIn(copies[0].name, shown)
        # Start-up brings the schema up to date first (it only adds what is missing); the rows
        # are in the copy as they were.
        self.assertEqual(rows(copies[0]), [("a", "kept task", 0), ("b", "odd task", "yes")])
        kept = copies[0].read_bytes()
        app.screenshot("unreadable-store")

        # Each "Try again" reads the list again (get_tasks); it fails the same way and names the same
        # copy: the database is not copied again.
        for attempt in range(3):
            again = app.invoke("get_tasks")
            self.assertIn(f"(a copy of the task database was kept as {copies[0].name})", again.get("error", ""), again)
        self.assertEqual(self.copies(), copies)

        # What the page writes afterwards goes to the database, never to the copy.
        app.execute("return window.__QUORVEL_TEST_HOOKS__.addTask('after the failure').then(() => true);")
        self.assertIn("after the failure", [title for _, title, _ in rows(database)])
        self.assertEqual(copies[0].read_bytes(), kept)
        self.assertEqual(len(self.copies()), 1)


class DatabaseThatCannotBeOpenedTest(SandboxTestCase, display=display):
    def test_a_dialog_says_why_and_where_and_the_app_exits_with_101_once_it_is_closed(self):
        outside = self.sandbox.root / "elsewhere.sqlite3"
        with sqlite3.connect(outside) as db:
            db.execute(SCHEMA)
            db.execute("INSERT INTO tasks (id, title) VALUES ('a', 'not in the data folder')")
        db.close()
        kept_outside = outside.read_bytes()
        cases = [
            ("notes where the database should be", lambda path: path.write_bytes(b"my notes, not a database\n" * 200),
             "failed to initialize database schema: file is not a database"),
            ("a link to a database elsewhere", lambda path: path.symlink_to(outside),
             "failed to open database connection: the file is a symbolic link"),
        ]
        self.sandbox.data_dir.mkdir(parents=True)
        database = self.sandbox.data_dir / "tasks.sqlite3"
        for name, make, error in cases:
            with self.subTest(name):
                database.unlink(missing_ok=True)
                make(database)
                before = database.read_bytes() if not database.is_symlink() else None
                bus = SessionBus()
                self.addCleanup(bus.close)
                log = self.sandbox.root / f"{len(name)}.stderr.log"
                with open(log, "w") as stderr:
                    app = subprocess.Popen([str(executable())], cwd=self.sandbox.work, stderr=stderr,
                                           stdout=subprocess.DEVNULL,
                                           env={**self.sandbox.env, "DBUS_SESSION_BUS_ADDRESS": bus.address})
                self.addCleanup(lambda app=app: app.poll() is None and app.kill())

                wait_until(lambda: app.poll() is not None or visible_window_exists(display, DIALOG_TITLE), 60,
                           "the dialog")
                self.assertIsNone(app.poll(), f"the app ended without a dialog:\n{log.read_text()}")
                self.assertIn(f"error while running the set-up hook: {error}", log.read_text())
                self.assertFalse(visible_window_exists(display, "Quorvel"), "the empty main window stays hidden")
                screenshot_window(display, f"database-dialog-{'link' if before is None else 'not-a-database'}",
                                  DIALOG_TITLE)
                # The dialog waits for the user: the app is still there until it is closed.
                self.assertIsNone(app.poll())

                press_keys(display, DIALOG_TITLE, "Return")
                self.assertEqual(app.wait(timeout=20), 101, log.read_text())
                if before is not None:
                    self.assertEqual(database.read_bytes(), before)
                self.assertEqual(outside.read_bytes(), kept_outside)


if __name__ == "__main__":
    unittest.main()
