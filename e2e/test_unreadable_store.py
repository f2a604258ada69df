"""End-to-end test of a task database whose list the app cannot read (a row the strict reader
refuses): the page says that loading failed (never "No tasks yet"), the file is copied beside
itself once before anything is written (reading the list again names the same copy), and a task
added afterwards does not touch the copy.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_unreadable_store.py' -v"""

import sqlite3
import unittest

from harness import ModuleDisplay, SandboxTestCase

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


if __name__ == "__main__":
    unittest.main()
