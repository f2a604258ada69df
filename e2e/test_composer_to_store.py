"""End-to-end test of the composer in the real app: words typed into the field become rows of
tasks.sqlite3 with their title, due date, recurrence and ink, and the main page shows them.
The app runs in a fixed time zone with a half-hour offset, so a due date computed in UTC or in the
wrong zone cannot pass.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_composer_to_store.py' -v"""

import sqlite3
import time
import unittest
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

from harness import ModuleDisplay, SandboxTestCase

ENTER = "\ue007"
ZONE = "Asia/Kolkata"  # UTC+05:30 all year
FIELD = 'input[aria-label="Add a new task"]'

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close


def local_tomorrow_at(hour: int) -> str:
    """Tomorrow at `hour`:00 in ZONE, as the page writes instants (UTC, milliseconds, Z)."""
    now = datetime.now(ZoneInfo(ZONE))
    due = (now + timedelta(days=1)).replace(hour=hour, minute=0, second=0, microsecond=0)
    return due.astimezone(timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.000Z")


class ComposerToStoreTest(SandboxTestCase, display=display):
    def setUp(self):
        super().setUp()
        self.sandbox.env["TZ"] = ZONE
        self.app = self.launch_app()
        self.app.open_board_without_notice(FIELD)

    def field(self) -> str:
        return self.app.find_element(FIELD)

    def type(self, text: str) -> None:
        self.app._session("POST", f"/element/{self.field()}/value", {"text": text})

    def field_text(self) -> str:
        return self.app.execute("return document.querySelector(arguments[0]).value;", FIELD)

    def rows(self) -> list[tuple]:
        path = self.sandbox.data_dir / "tasks.sqlite3"
        with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
            return db.execute("SELECT title, due_date, recurrence, ink FROM tasks ORDER BY title").fetchall()

    def test_typed_tasks_land_in_sqlite_with_due_date_and_ink(self):
        self.assertEqual(self.app.execute("return new Date(2026, 0, 14).getTimezoneOffset();"), -330)

        # Typing the tag last leaves the ink menu open at the caret: the first Enter takes the
        # highlighted ink out of the text, the second submits.
        due_before = local_tomorrow_at(15)
        self.type("Call the dentist tomorrow at 3pm #violet")
        self.app.wait_for("return document.querySelector('[role=\"listbox\"]') !== null;", 10)
        self.type(ENTER)
        self.assertEqual(self.field_text(), "Call the dentist tomorrow at 3pm ")  # only leading blanks go
        self.type(ENTER)
        self.app.wait_for("return document.querySelector(arguments[0]).value === '';", 10, FIELD)
        due_after = local_tomorrow_at(15)

        # A tag typed first is read out on submit; two quick Enters create one task.
        self.type("#forest Water the plants biweekly")
        self.type(ENTER + ENTER)
        self.app.wait_for("return document.querySelector(arguments[0]).value === '';", 10, FIELD)

        # Sky is not in the default palette of four inks, so it stays in the title.
        self.type("#sky plan trip")
        self.type(ENTER)
        self.app.wait_for("return document.querySelector(arguments[0]).value === '';", 10, FIELD)

        self.app.wait_for("return document.querySelectorAll('[data-task-id]').length >= 3;", 15)
        time.sleep(0.5)  # a second task from the double Enter would have been written by now
        rows = self.rows()
        self.assertEqual(len(rows), 3, rows)
        self.assertEqual(rows[0], ("#sky plan trip", None, "none", None))
        dentist = rows[1]
        self.assertEqual((dentist[0], dentist[2], dentist[3]), ("Call the dentist", "none", "violet"))
        self.assertIn(dentist[1], {due_before, due_after})
        self.assertEqual(rows[2], ("Water the plants biweekly", None, "custom:week:2", "forest"))

        titles = self.app.execute("return [...document.querySelectorAll('[id^=\"task-title-\"]')]"
                                  ".map((t) => t.textContent.trim());")
        self.assertCountEqual(titles, ["Call the dentist", "Water the plants biweekly", "#sky plan trip"])
        self.app.screenshot("composer_typed_tasks")


if __name__ == "__main__":
    unittest.main()
