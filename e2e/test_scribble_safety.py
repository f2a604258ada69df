"""End-to-end tests of what keeps the notes safe in the real app, with real X input: the open pad
takes in a quick capture and a demo load (one arriving while the user types) instead of writing
its old text back; a save that fails is shown, kept and tried again, and closing says so; a
damaged store file and a notes file with a page of the wrong shape are kept aside and the page
names the kept copy; the window manager's close asks while notes are not saved.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_scribble_safety.py' -v"""

import json
import os
import shutil
import subprocess
import time
import unittest

from harness import (ModuleDisplay, SandboxTestCase, SessionBus, artifacts_dir, executable, terminate, wait_until, window_exists,
                     window_geometry)
from smoke_release import ask_to_close

EDITOR = "textarea[data-onboarding='scribble-editor']"
BOARD = '[data-nav-tab="scribble"]'
SAVE_PAUSE_S = 0.35

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close


def xdotool(*args: str) -> None:
    subprocess.run(["xdotool", *args], env={"DISPLAY": display.name, "PATH": os.environ["PATH"]}, check=True)


class ScribbleSafetyTest(SandboxTestCase, display=display):
    def open_pad(self, first_start: bool = True):
        """Starts the app and shows the Scribble tab; a first start is first put past what it shows
        over the board (which reloads the page)."""
        app = self.launch_app(name=f"{self._testMethodName}-{'first' if first_start else 'again'}")
        if first_start:
            app.open_board_without_notice(BOARD)
        app.wait_for_scribble_store()
        app.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Scribble')"
                    ".click(); return true;")
        app.wait_for("return !!document.querySelector(arguments[0]);", 15, EDITOR)
        return app

    def stored_inbox(self) -> str | None:
        try:
            stored = json.loads((self.sandbox.data_dir / "scribble.json").read_text())
            workspace = json.loads(stored["content"])
        except (FileNotFoundError, IsADirectoryError, json.JSONDecodeError):
            return None
        inbox = next(page for page in workspace["pages"] if page["id"] == "inbox")
        return "\n".join(line["text"] for line in inbox["document"]["lines"])

    def focus_editor_at_end(self, app) -> None:
        """Gives the window the X focus and puts the caret at the end of the pad's text."""
        xdotool("search", "--name", "^Quorvel$", "windowactivate", "--sync")
        app.execute("const area = document.querySelector(arguments[0]); area.focus();"
                    " area.setSelectionRange(area.value.length, area.value.length); return true;", EDITOR)

    def type_into_pad(self, app, text: str, stored: str | None = None) -> None:
        """Types `text` at the end of the pad's text and waits until the Inbox page in scribble.json
        reads `stored` (by default the typed text alone)."""
        self.focus_editor_at_end(app)
        xdotool("type", "--delay", "40", text)
        expected = text if stored is None else stored
        wait_until(lambda: self.stored_inbox() == expected, 15, f"{expected!r} in scribble.json")

    def notice(self, app, notice_id: str, timeout: float = 15) -> str:
        return app.wait_for("const notice = document.querySelector(`[data-notice=\"${arguments[0]}\"]`);"
                            " return notice && notice.textContent;", timeout, notice_id)

    def editor_text(self, app) -> str:
        return app.execute("return document.querySelector(arguments[0]).value;", EDITOR)

    def test_a_quick_capture_reaches_the_open_pad_and_the_next_keystroke_keeps_it(self):
        app = self.open_pad()
        self.type_into_pad(app, "older note")

        xdotool("key", "ctrl+shift+space")
        app.wait_for("return document.activeElement === document.querySelector('.quick-capture-input');", 10)
        xdotool("type", "--delay", "40", "captured line")
        xdotool("key", "ctrl+Return")
        wait_until(lambda: self.stored_inbox() == "captured line\nolder note", 15, "the capture in scribble.json")
        app.wait_for("return !document.querySelector('.quick-capture-input');", 10)
        self.assertEqual(self.editor_text(app), "captured line\nolder note")

        # The caret stayed at the end of the line the user wrote; the next keystroke lands there.
        xdotool("search", "--name", "^Quorvel$", "windowactivate", "--sync")
        app.execute("document.querySelector(arguments[0]).focus(); return true;", EDITOR)
        xdotool("type", "!")
        time.sleep(SAVE_PAUSE_S)
        wait_until(lambda: self.stored_inbox() == "captured line\nolder note!", 15, "both lines in scribble.json")

    def test_a_demo_load_arriving_while_the_user_types_is_merged_with_the_typing(self):
        app = self.open_pad()
        self.type_into_pad(app, "older note")
        self.focus_editor_at_end(app)
        typing = subprocess.Popen(["xdotool", "type", "--delay", "150", " and more typing"],
                                  env={"DISPLAY": display.name, "PATH": os.environ["PATH"]})
        try:
            app.wait_for("return document.querySelector(arguments[0]).value.length > 'older note'.length + 2;", 10, EDITOR)
            # The demo scripts leave their pages in local storage and ask the store to merge them.
            held = app.execute("""
                const area = document.querySelector(arguments[0]);
                const inbox = window.__QUORVEL_TEST_HOOKS__.scribble.getWorkspace().pages.find((p) => p.id === 'inbox');
                const stored = inbox.document.lines.map((line) => line.text).join('\\n');
                localStorage.setItem('scribble.pages.v2', JSON.stringify({ activePageId: 'inbox', pages: [
                  { id: 'inbox', title: 'Inbox', content: 'demo line\\nolder note', updatedAt: '2099-01-01T00:00:00.000Z' }] }));
                window.dispatchEvent(new Event('quorvel:scribble-pages-refresh'));
                return area.value !== stored;""", EDITOR)
            self.assertTrue(held, "the typing was still held by the save pause when the demo pages arrived")
        finally:
            typing.wait(timeout=30)
        wait_until(lambda: self.stored_inbox() == "demo line\nolder note and more typing", 15,
                   "the demo line and all the typing in scribble.json")
        self.assertEqual(self.editor_text(app), "demo line\nolder note and more typing")

    def test_a_failed_save_is_shown_kept_and_tried_again_and_closing_says_so(self):
        app = self.open_pad()
        self.type_into_pad(app, "saved words")
        # A folder where the file was: every save is refused until it is gone.
        notes = self.sandbox.data_dir / "scribble.json"
        notes.unlink()
        notes.mkdir()
        self.focus_editor_at_end(app)
        xdotool("type", "--delay", "40", " and unsaved ones")
        shown = self.notice(app, "notes-unsaved")
        self.assertIn("Your notes are not saved: failed to save store scribble.json: Is a directory", shown)
        app.screenshot("scribble-unsaved-notice")

        # On another tab the notice still says it.
        app.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Tasks')"
                    ".click(); return true;")
        app.wait_for("return !document.querySelector(arguments[0]);", 10, EDITOR)
        self.notice(app, "notes-unsaved")

        # Closing asks first; keeping the window open keeps the notes.
        close = app.find_element('button[aria-label="Close window"]')
        app._session("POST", f"/element/{close}/click", {})
        question = app._session("GET", "/alert/text")
        self.assertIn("Your notes are not saved: failed to save store scribble.json: Is a directory", question)
        app._session("POST", "/alert/dismiss", {})
        time.sleep(0.5)
        self.assertTrue(window_exists(display))

        shutil.rmtree(notes)
        wait_until(lambda: self.stored_inbox() == "saved words and unsaved ones", 20, "the retried save")
        app.wait_for("return !document.querySelector('[data-notice=\"notes-unsaved\"]');", 10)

    def test_the_window_managers_close_asks_while_notes_are_not_saved(self):
        # WebKit lets an automated page go without asking, so the app runs on its own here, driven
        # only by X input; the start before it puts the board past what a first start shows.
        self.open_pad().close()
        wait_until(lambda: not window_exists(display), 20, "the first start's window gone")
        # Notes in an older form are written back in the current one as soon as the page has read them.
        notes = self.sandbox.data_dir / "scribble.json"
        notes.write_text(json.dumps({"content": "older note", "updated_at": "2026-01-01T00:00:00.000Z"}))
        bus = SessionBus()
        self.addCleanup(bus.close)
        log_path = artifacts_dir() / f"{self._testMethodName}-alone.stderr.log"
        with open(log_path, "w") as log:
            app = subprocess.Popen([str(executable())], cwd=self.sandbox.work, stderr=log,
                                   env={**self.sandbox.env, "DBUS_SESSION_BUS_ADDRESS": bus.address})
        self.addCleanup(terminate, app)
        env = {"DISPLAY": display.name, "PATH": os.environ["PATH"]}

        def window_id() -> list[str]:
            return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quorvel$"], env=env,
                                  capture_output=True, text=True).stdout.split()

        window = int(wait_until(window_id, 60, "the window")[0])
        wait_until(lambda: self.stored_inbox() == "older note", 30, "the notes read and written back")

        # A folder where the file was: the captured line cannot be saved.
        notes.unlink()
        notes.mkdir()
        xdotool("key", "ctrl+shift+space")
        time.sleep(1)
        xdotool("type", "--delay", "40", "captured line")
        xdotool("key", "ctrl+Return")
        time.sleep(5)  # the save is refused

        # WebKit draws the question inside the window: a light box over the middle of the dark page.
        box = window_geometry(display)
        left_of_middle = (box["x"] + 20, box["y"] + box["height"] // 2)

        def asking() -> bool:
            grab = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "1x1", "-i",
                                   f"{display.name}+{left_of_middle[0]},{left_of_middle[1]}", "-frames:v", "1",
                                   "-f", "rawvideo", "-pix_fmt", "gray", "-"], capture_output=True, check=True)
            return grab.stdout[0] > 200

        self.assertFalse(asking())
        ask_to_close(display.name, window)
        wait_until(lambda: asking() or app.poll() is not None, 15, "the question or the app gone")
        self.assertIsNone(app.poll(), "the app closed without asking")
        app_screenshot = artifacts_dir() / "scribble-window-manager-close.png"
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", f"{box['width']}x{box['height']}",
                        "-i", f"{display.name}+{box['x']},{box['y']}", "-frames:v", "1", str(app_screenshot)], check=True)
        xdotool("key", "shift+Tab", "Return")  # from "Leave Page", which has the focus, to "Stay on Page"
        wait_until(lambda: not asking() or app.poll() is not None, 15, "the question answered")
        time.sleep(1)
        self.assertIsNone(app.poll(), "the app closed although the user chose to stay")

        shutil.rmtree(notes)
        wait_until(lambda: self.stored_inbox() == "captured line\nolder note", 20, "the retried save")
        ask_to_close(display.name, window)
        self.assertEqual(app.wait(timeout=20), 0)

    def test_damaged_store_files_are_told_with_their_kept_copies(self):
        self.sandbox.data_dir.mkdir(parents=True)
        for name in ("scribble.json", "settings.json"):
            (self.sandbox.data_dir / name).write_text('{"content": "cut off')
        app = self.open_pad()
        told = {}
        for name in ("scribble.json", "settings.json"):
            kept = sorted(self.sandbox.data_dir.glob(f"{name}.damaged-*"))
            self.assertEqual(len(kept), 1, name)
            told[name] = self.notice(app, f"kept-aside:{name}")
            self.assertIn(f"kept as {kept[0].name} in the data folder", told[name])
        self.assertIn("Your notes could not be read, so the pad started empty.", told["scribble.json"])
        self.assertIn("Your settings could not be read", told["settings.json"])
        app.screenshot("scribble-kept-aside-notices")

    def test_a_page_of_the_wrong_shape_is_kept_aside_before_the_file_is_written_and_told(self):
        # The page finds the wrong shape in the start that reads the file, so the board is made
        # ready in a start before it.
        self.open_pad().close()
        content = json.dumps({"version": 1, "activePageId": "inbox", "pages": [
            {"id": "inbox", "title": "Inbox", "document": {"version": 2, "lines": [{"id": "a", "text": "inbox line", "ink": None}]},
             "createdAt": "2026-01-01T00:00:00.000Z", "updatedAt": "2026-01-01T00:00:00.000Z"},
            {"id": "plans", "title": "Plans", "document": {"version": "2", "lines": [{"id": "b", "text": "my plans", "ink": None}]},
             "createdAt": "2026-01-01T00:00:00.000Z", "updatedAt": "2026-01-01T00:00:00.000Z"}]})
        (self.sandbox.data_dir / "scribble.json").write_text(
            json.dumps({"content": content, "updated_at": "2026-01-01T00:00:00.000Z"}))
        app = self.open_pad(first_start=False)
        told = self.notice(app, "kept-aside:scribble.json")
        kept = sorted(self.sandbox.data_dir.glob("scribble-unreadable-*.json"))
        self.assertEqual(len(kept), 1, sorted(p.name for p in self.sandbox.data_dir.iterdir()))
        self.assertEqual(json.loads(kept[0].read_text())["content"], content)
        self.assertIn(f"kept as {kept[0].name} in the data folder", told)

        self.type_into_pad(app, ", edited", "inbox line, edited")
        self.assertEqual(json.loads(kept[0].read_text())["content"], content, "the kept copy is never written over")


if __name__ == "__main__":
    unittest.main()
