"""End-to-end test of the schedule picker and the calendar in the real app: a date typed into a
card's picker lands in tasks.sqlite3 and on the card, and the Calendar tab shows inked tasks on
their days. The app runs under LANG=C, whose locale the web view reports as no language tag, and
in a zone with a half-hour offset, so a date computed in UTC or in the wrong zone cannot pass.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_schedule_and_calendar.py' -v"""

import math
import sqlite3
import unittest
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

from harness import ModuleDisplay, SandboxTestCase

ENTER = "\ue007"
ZONE = "Asia/Kolkata"  # UTC+05:30 all year
FIELD = 'input[aria-label="Add a new task"]'
PICKER_FIELD = 'input[aria-label="Schedule task"]'

display = ModuleDisplay(width=1000, height=760)
setUpModule = display.open
tearDownModule = display.close


def local_day_at(days: int, hour: int) -> str:
    """The day `days` from today at `hour`:00 in ZONE, as the page writes instants."""
    now = datetime.now(ZoneInfo(ZONE))
    due = (now + timedelta(days=days)).replace(hour=hour, minute=0, second=0, microsecond=0)
    return due.astimezone(timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.000Z")


def upcoming_label(due_utc: str) -> str:
    """What a card says of an upcoming instant: "Tomorrow" within 24 hours, else its short weekday."""
    due = datetime.strptime(due_utc, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=timezone.utc)
    days = math.ceil((due - datetime.now(timezone.utc)) / timedelta(days=1))
    return "Tomorrow" if days == 1 else due.astimezone(ZoneInfo(ZONE)).strftime("%a")


class ScheduleAndCalendarTest(SandboxTestCase, display=display):
    def setUp(self):
        super().setUp()
        self.sandbox.env["TZ"] = ZONE
        self.sandbox.env["LANG"] = "C"
        self.app = self.launch_app()
        self.app.open_board_without_notice(FIELD)

    def element(self, css: str) -> str:
        return self.app.find_element(css)

    def click(self, css: str) -> None:
        self.app._session("POST", f"/element/{self.element(css)}/click", {})

    def type(self, css: str, text: str) -> None:
        self.app._session("POST", f"/element/{self.element(css)}/value", {"text": text})

    def add_task(self, title: str, **options) -> str:
        return self.app.execute(
            "return window.__QUORVEL_TEST_HOOKS__.addTask(arguments[0], arguments[1]).then((task) => task.id);",
            title, options)

    def rows(self) -> dict:
        path = self.sandbox.data_dir / "tasks.sqlite3"
        with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
            return {row[0]: row[1:] for row in db.execute("SELECT title, due_date, recurrence, ink FROM tasks")}

    def test_picker_date_lands_in_sqlite_and_calendar_shows_inked_days(self):
        # The web view's locale under LANG=C is no language tag; the page must still work.
        language = self.app.execute("return navigator.language;")
        self.assertEqual(self.app.execute("return new Date(2026, 0, 14).getTimezoneOffset();"), -330)

        task_id = self.add_task("Book flights")
        self.app.wait_for("return !!document.querySelector(`[data-task-id=\"${arguments[0]}\"] [data-schedule-toggle]`);",
                          10, task_id)
        due_before = local_day_at(1, 15)
        self.click(f'[data-task-id="{task_id}"] [data-schedule-toggle]')
        self.app.wait_for("return document.activeElement === document.querySelector(arguments[0]);", 10, PICKER_FIELD)
        self.type(PICKER_FIELD, "tomorrow 3pm")
        self.app.wait_for("return !!document.querySelector('.schedule__suggestion');", 10)
        self.type(PICKER_FIELD, ENTER)
        self.app.wait_for("return !document.querySelector('[aria-label=\"Schedule\"]');", 10)
        self.app.wait_for("return !!window.__QUORVEL_TEST_HOOKS__.getSnapshot()"
                          ".find((t) => t.id === arguments[0] && t.dueDate);", 10, task_id)
        self.assertIn(self.rows()["Book flights"], {(due_before, "none", None), (local_day_at(1, 15), "none", None)})
        meta = self.app.execute("return document.querySelector(`[data-task-id=\"${arguments[0]}\"] .date__meta`)"
                                ".textContent;", task_id)
        # The card counts whole 24-hour days ahead, rounded up: just after midnight, tomorrow
        # afternoon is two of them away and reads as its weekday.
        self.assertEqual(meta, f"{upcoming_label(self.rows()['Book flights'][0])} · 3:00 PM")

        # A few inked tasks over the coming days, then the Calendar tab.
        for title, days, hour, ink in [("Dentist", 2, 9, "ember"), ("Gym", 2, 18, "lagoon"), ("Taxes", 2, 11, "violet"),
                                       ("Pay rent", 3, 10, "forest"), ("Call mum", 0, 20, None)]:
            self.add_task(title, dueDate=local_day_at(days, hour), ink=ink)
        self.click('[data-nav-tab="calendar"]')
        self.app.wait_for("return !!document.querySelector('[aria-label=\"Month view\"]');", 10)
        day_in_two = (datetime.now(ZoneInfo(ZONE)) + timedelta(days=2)).strftime("%Y-%m-%d")
        drops = self.app.execute("return document.querySelectorAll(`[data-day=\"${arguments[0]}\"] .day__drop`).length;",
                                 day_in_two)
        self.assertEqual(drops, 2)
        self.click(f'[data-day="{day_in_two}"]')
        self.app.wait_for("return document.querySelectorAll('[aria-label=\"Tasks for selected day\"] [data-task-id]')"
                          ".length === 3;", 10)
        titles = self.app.execute("return [...document.querySelectorAll("
                                  "'[aria-label=\"Tasks for selected day\"] [id^=\"task-title-\"]')]"
                                  ".map((t) => t.textContent.trim());")
        self.assertEqual(titles, ["Dentist", "Taxes", "Gym"])
        month_label = self.app.execute("return document.querySelector('[aria-label=\"Month\"] h2').textContent;")
        self.assertRegex(month_label, r"\d{4}", f"navigator.language was {language!r}")
        self.app.screenshot("calendar_with_inked_tasks")


if __name__ == "__main__":
    unittest.main()
