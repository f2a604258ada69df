"""End-to-end tests of the first start in the real app: a fresh profile shows the welcome card;
skipping it is remembered by the next launch, and a build without a sync backend never offers to
sign in; the guided tour walked with the real pointer and keyboard, with a screenshot of each step
in the artefacts folder, no error thrown in the page and no coach mark over what its step is about;
the hero demo filmed through the native demo recorder leaves the user's own tasks as they were.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_onboarding.py' -v"""

import json
import os
import sqlite3
import subprocess
import time
import unittest
from pathlib import Path

from harness import AppSession, ModuleDisplay, SandboxTestCase, wait_until, window_geometry

ENTER = "\ue007"
CONTROL = "\ue009"
WELCOME = '[aria-labelledby="welcome-title"]'
COACH_TITLE_JS = "(document.querySelector('[data-coach-mark] h3')?.textContent ?? null)"
STATUS_JS = "localStorage.getItem('quorvel.onboarding_v2_status')"
COACH_TITLE = f"return {COACH_TITLE_JS};"
STATUS = f"return {STATUS_JS};"
OFFLINE_NOTICE = "return !!document.querySelector('[aria-labelledby=\"offline-title\"]');"
# Keeps every error the page throws from here on (read with PAGE_ERRORS).
COLLECT_PAGE_ERRORS = """
    window.__pageErrors = [];
    addEventListener('error', (e) => window.__pageErrors.push(String(e.message)));
    addEventListener('unhandledrejection', (e) => window.__pageErrors.push(String(e.reason?.message ?? e.reason)));
    return true;"""
PAGE_ERRORS = "return window.__pageErrors;"
# How many probe points of the element (centre, near the corners) lie under the coach mark's card.
COVERED_POINTS = """
    const element = document.querySelector(arguments[0]);
    const card = document.querySelector('[data-coach-mark]');
    const r = element.getBoundingClientRect();
    return [[0.5, 0.5], [0.1, 0.2], [0.9, 0.2], [0.1, 0.8], [0.9, 0.8]].filter(([fx, fy]) =>
      card.contains(document.elementFromPoint(r.left + r.width * fx, r.top + r.height * fy))).length;"""

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close


def instant(text: str | None) -> str | None:
    """A stored UTC time to the millisecond, whichever of the two forms it was written in."""
    if text is None:
        return None
    assert text.endswith(("Z", "+00:00")), text
    return text[:23]


def xdotool(*args: str) -> None:
    subprocess.run(["xdotool", *args], env={"DISPLAY": display.name, "PATH": os.environ["PATH"]}, check=True)


class OnboardingTestCase(SandboxTestCase, display=display):
    def launch(self, name: str) -> AppSession:
        app = self.launch_app(name=name)
        app.wait_for("return document.readyState === 'complete' && !!window.__QUORVEL_TEST_HOOKS__"
                     " && !!document.querySelector('[data-nav-tab=\"tasks\"]');", 30)
        return app

    def element(self, app: AppSession, css: str) -> str:
        return app.find_element(css)

    def click_button(self, app: AppSession, name: str, within: str = "") -> None:
        xpath = f"{within}//button[normalize-space()='{name}']"
        element = app.find_element(xpath, "xpath")
        app._session("POST", f"/element/{element}/click", {})

    def screen_point(self, app: AppSession, css: str) -> tuple[int, int]:
        """The centre of the first element matching `css`, in screen pixels."""
        box = app.execute("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                          " return [r.left + r.width / 2, r.top + r.height / 2];", css)
        window = window_geometry(display)
        return round(window["x"] + box[0]), round(window["y"] + box[1])

    def drag(self, app: AppSession, source: str, target: str) -> None:
        """Presses on `source` with the real pointer, moves in steps to `target`, releases there."""
        (x0, y0), (x1, y1) = self.screen_point(app, source), self.screen_point(app, target)
        xdotool("mousemove", str(x0), str(y0), "sleep", "0.2", "mousedown", "1")
        for step in range(1, 11):
            xdotool("mousemove", str(round(x0 + (x1 - x0) * step / 10)), str(round(y0 + (y1 - y0) * step / 10)),
                    "sleep", "0.05")
        xdotool("sleep", "0.2", "mouseup", "1")

    def coach(self, app: AppSession, title: str, shot: str | None = None) -> None:
        """Waits for the coach mark with this title, wholly on screen and answering hit tests."""
        app.wait_for(f"return {COACH_TITLE_JS} === arguments[0];", 20, title)
        app.wait_for("""
            const card = document.querySelector('[data-coach-mark]');
            const r = card.getBoundingClientRect();
            if (getComputedStyle(card).visibility !== 'visible' || r.left < 0 || r.top < 0
                || r.right > innerWidth || r.bottom > innerHeight) return false;
            return [[0.5, 0.5], [0.1, 0.1], [0.9, 0.1], [0.1, 0.9], [0.9, 0.9]].every(([fx, fy]) =>
              card.contains(document.elementFromPoint(r.left + r.width * fx, r.top + r.height * fy)));""", 10)
        if shot:
            time.sleep(0.6)  # the entrance and the highlight's first pulse
            app.screenshot(shot)

    def assert_uncovered(self, app: AppSession, css: str) -> None:
        """The coach mark's card leaves the element in sight (it moves there on the next frame)."""
        app.wait_for("return (() => {" + COVERED_POINTS + "})() === 0;", 5, css)


class FirstStartTest(OnboardingTestCase):
    def test_a_fresh_profile_shows_the_welcome_card_and_skipping_is_remembered_after_a_restart(self):
        app = self.launch("first")
        app.wait_for(f"return !!document.querySelector('{WELCOME}');", 15)
        self.assertEqual(app.execute(STATUS), "pending")
        self.assertFalse(app.execute(OFFLINE_NOTICE))
        time.sleep(0.5)
        app.screenshot("onboarding_welcome_card")
        self.click_button(app, "Skip for now")
        app.wait_for(f"return !document.querySelector('{WELCOME}');", 10)
        self.assertEqual(app.execute(STATUS), "skipped")
        # A build without a sync backend has nothing to sign in to: no offline notice offers it.
        time.sleep(1.5)
        self.assertFalse(app.execute(OFFLINE_NOTICE))
        app.close()

        again = self.launch("second")
        time.sleep(1.5)
        self.assertFalse(again.execute(f"return !!document.querySelector('{WELCOME}');"))
        self.assertFalse(again.execute(OFFLINE_NOTICE))
        self.assertEqual(again.execute(STATUS), "skipped")


class TourTest(OnboardingTestCase):
    def test_the_tour_walked_with_the_real_pointer_and_keyboard(self):
        app = self.launch("tour")
        app.wait_for(f"return !!document.querySelector('{WELCOME}');", 15)
        app.execute(COLLECT_PAGE_ERRORS)
        self.click_button(app, "Start with demo day")

        self.coach(app, "Capture your first task", "onboarding_step1_capture")
        titles = app.execute("return window.__QUORVEL_TEST_HOOKS__.getSnapshot().map((t) => t.title).sort();")
        self.assertEqual(titles, ["Plan today in Quorvel", "Weekly review (repeat)"])
        field = self.element(app, 'input[aria-label="Add a new task"]')
        app._session("POST", f"/element/{field}/value", {"text": "Go for a walk at 7pm" + ENTER})

        self.coach(app, "Drag Ink onto a task", "onboarding_step2_ink")
        app.execute("const card = [...document.querySelectorAll('[data-task-id]')]"
                    ".find((c) => c.textContent.includes('Go for a walk'));"
                    " card.setAttribute('data-e2e-target', ''); return true;")
        self.assert_uncovered(app, "[data-e2e-target]")
        self.drag(app, '[data-onboarding="ink-dot-primary"]', "[data-e2e-target]")
        self.coach(app, "Filter with the funnel", "onboarding_step2_filter")
        self.assert_uncovered(app, "[data-e2e-target]")
        self.drag(app, '[data-onboarding="ink-dot-primary"]', '[data-onboarding="ink-filter"]')

        self.coach(app, "Open Scribble", "onboarding_step3_scribble")
        self.click_button(app, "Open Scribble", "//*[@data-coach-mark]")
        self.coach(app, "Jot a quick line")
        editor = self.element(app, '[data-onboarding="scribble-editor"]')
        app._session("POST", f"/element/{editor}/value", {"text": "Call the dentist friday"})
        self.coach(app, "Promote to Tasks", "onboarding_step3_promote")
        # The deepest element of the pad's drawn text that holds the line (its date is a span of its own).
        app.execute("const line = [...document.querySelectorAll('.scribble__layer *')]"
                    ".filter((e) => e.textContent.includes('Call the dentist')).at(-1);"
                    " line.setAttribute('data-e2e-line', ''); return true;")
        self.assert_uncovered(app, "[data-e2e-line]")
        app._session("POST", f"/element/{editor}/value", {"text": CONTROL + ENTER + CONTROL})

        # Back on Tasks the whole list shows, the task just made among it; without a sync backend
        # the pin is followed by the settings, with no step offering to sign in.
        self.coach(app, "Pin Quorvel (sticky mode)", "onboarding_step4_pin")
        app.wait_for("return document.querySelectorAll('[data-task-id]').length === 4;", 10)
        self.click_button(app, "Next", "//*[@data-coach-mark]")
        self.coach(app, "Open Settings")
        self.click_button(app, "Open Settings", "//*[@data-coach-mark]")
        self.coach(app, "Pick a theme", "onboarding_step4_theme")
        self.click_button(app, "Next", "//*[@data-coach-mark]")

        self.coach(app, "Plan by date", "onboarding_step5_calendar")
        month = '[data-calendar] section[aria-label="Month"]'
        self.assert_uncovered(app, month)
        # The month can be changed while the step lasts.
        label = f"return document.querySelector('{month} h2').textContent;"
        before = app.execute(label)
        x, y = self.screen_point(app, 'button[aria-label="Next month"]')
        xdotool("mousemove", str(x), str(y), "sleep", "0.2", "click", "1")
        app.wait_for(f"return document.querySelector('{month} h2').textContent !== arguments[0];", 10, before)
        time.sleep(0.5)
        self.assertNotEqual(app.execute(label), before)
        self.assertEqual(app.execute(COACH_TITLE), "Plan by date")
        # A day the pointer reaches (not under the coach mark), pressed with the real pointer.
        app.execute("""
            const day = [...document.querySelectorAll('.day')].find((d) => {
              const r = d.getBoundingClientRect();
              return d.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
            });
            day.setAttribute('data-e2e-day', ''); return true;""")
        x, y = self.screen_point(app, "[data-e2e-day]")
        xdotool("mousemove", str(x), str(y), "sleep", "0.2", "click", "1")
        app.wait_for(f"return {STATUS_JS} === 'completed';", 10)
        self.assertIsNone(app.execute(COACH_TITLE))

        # Back on Tasks the list is whole, the ink set in step 2 still on its card.
        self.click_button(app, "Tasks")
        app.wait_for("return document.querySelectorAll('[data-task-id]').length === 4;", 10)
        self.assertNotIn("ink yet", app.execute("return document.body.innerText;"))
        path = self.sandbox.data_dir / "tasks.sqlite3"
        with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
            stored = dict(db.execute("SELECT title, ink FROM tasks").fetchall())
            titles = sorted(row[0] for row in db.execute("SELECT title FROM tasks"))
        self.assertIn("Call the dentist", stored)
        self.assertEqual(titles.count("Plan today in Quorvel"), 1)
        self.assertEqual(stored.get("Go for a walk at"), "ember")
        time.sleep(0.5)
        self.assertFalse(app.execute(OFFLINE_NOTICE))
        self.assertEqual(app.execute(PAGE_ERRORS), [])


class HeroRecordingTest(OnboardingTestCase):
    def test_the_filmed_hero_demo_leaves_the_users_tasks_as_they_were(self):
        (self.sandbox.root / "config" / "user-dirs.dirs").write_text('XDG_VIDEOS_DIR="$HOME/Clips"\n')
        folder = self.sandbox.home / "Clips" / "Quorvel Demos"
        app = self.launch("hero")
        app.open_board_without_notice('[data-nav-tab="tasks"]')
        app.execute_json("""
            const hooks = window.__QUORVEL_TEST_HOOKS__;
            await hooks.addTask('My own errand', { ink: 'lagoon' });
            const done = await hooks.addTask('Already finished');
            await hooks.toggleComplete(done.id);
            window.__toasts = [];
            window.addEventListener('quorvel-toast', (e) => window.__toasts.push(e.detail.message));
            return true;""")
        path = self.sandbox.data_dir / "tasks.sqlite3"
        query = "SELECT id, title, due_date, is_completed, completed_at, created_at, recurrence, ink FROM tasks ORDER BY id"

        def stored() -> list[tuple]:
            # Times to the millisecond: the core writes its own completion times with nanoseconds and
            # "+00:00", the page writes the same instant with milliseconds and "Z".
            with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
                rows = db.execute(query).fetchall()
            return [tuple(instant(value) if index in (2, 4, 5) else value for index, value in enumerate(row)) for row in rows]

        before = stored()

        app.execute("window.dispatchEvent(new CustomEvent('quorvel:record-hero-demo')); return true;")
        app.wait_for("return window.__toasts.some((m) => m.startsWith('Saved demo to ')"
                     " || m.startsWith('Recording failed'));", 180)
        toasts = app.execute("return window.__toasts;")
        saved = [m for m in toasts if m.startswith("Saved demo to ")]
        self.assertEqual(len(saved), 1, toasts)
        video = Path(saved[0].removeprefix("Saved demo to "))
        self.assertEqual(video.parent, folder)
        self.assertRegex(video.name, r"^Quorvel-hero-\d{8}-\d{6}\.mp4$")
        self.assertGreater(video.stat().st_size, 10_000)

        app.wait_for("return window.__QUORVEL_TEST_HOOKS__.getSnapshot().length === 2;", 15)
        self.assertEqual(stored(), before)

        # The notes put back are written after the store's save pause, like any edit.
        def stored_page_titles() -> list[str]:
            workspace = json.loads(json.loads((self.sandbox.data_dir / "scribble.json").read_text())["content"])
            return [page["title"] for page in workspace["pages"]]

        wait_until(lambda: "Quick thoughts" not in stored_page_titles(), 10, "the user's own notes back in scribble.json")


if __name__ == "__main__":
    unittest.main()
