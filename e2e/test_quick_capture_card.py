"""End-to-end test of the quick-capture card in the real app: Ctrl+Shift+Space (grabbed on the X
server) opens the card; Ctrl+Enter puts the typed lines at the top of the Inbox page, in
scribble.json; Enter makes one task in tasks.sqlite3.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_quick_capture_card.py' -v"""

import json
import os
import sqlite3
import subprocess
import unittest

from harness import ModuleDisplay, SandboxTestCase, wait_until

INPUT = ".quick-capture-input"
# WebDriver key codes: a held Control applies to the keys after it until the null key.
CONTROL, ENTER, NULL = "\ue009", "\ue007", "\ue000"

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close


class QuickCaptureCardTest(SandboxTestCase, display=display):
    def setUp(self):
        super().setUp()
        self.app = self.launch_app()
        # The welcome card of a first start would hold the shortcut's card back.
        self.app.open_board_without_notice('.board [data-section], .board .empty-state')
        self.app.wait_for_scribble_store()

    def open_card(self) -> None:
        subprocess.run(["xdotool", "key", "ctrl+shift+space"], env={"DISPLAY": display.name, "PATH": os.environ["PATH"]},
                       check=True)
        self.app.wait_for("return document.activeElement === document.querySelector(arguments[0]);", 10, INPUT)

    def type(self, keys: str) -> None:
        element = self.app.find_element(INPUT)
        self.app._session("POST", f"/element/{element}/value", {"text": keys})

    def inbox_lines(self) -> list[str] | None:
        try:
            stored = json.loads((self.sandbox.data_dir / "scribble.json").read_text())
        except (FileNotFoundError, json.JSONDecodeError):
            return None
        workspace = json.loads(stored["content"])
        inbox = next(page for page in workspace["pages"] if page["id"] == "inbox")
        return [line["text"] for line in inbox["document"]["lines"]]

    def task_titles(self) -> list[str]:
        path = self.sandbox.data_dir / "tasks.sqlite3"
        with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
            return [row[0] for row in db.execute("SELECT title FROM tasks ORDER BY created_at")]

    def test_ctrl_enter_puts_the_lines_at_the_top_of_the_inbox(self):
        self.app.execute("window.__QUORVEL_TEST_HOOKS__.scribble.setPageText('inbox', 'older note'); return true;")
        wait_until(lambda: self.inbox_lines() == ["older note"], 10, "the older note in scribble.json")
        self.open_card()
        self.type("buy milk")
        # A typed line break (Shift+Enter) lands in the field like this: the card follows its input.
        self.app.execute("const field = document.querySelector(arguments[0]); field.value += arguments[1];"
                         " field.dispatchEvent(new InputEvent('input', {inputType: 'insertLineBreak', bubbles: true}));"
                         " return true;", INPUT, "\n\n  call Sam #red  ")
        self.app.screenshot("quick-capture-card")
        self.type(f"{CONTROL}{ENTER}{NULL}")
        wait_until(lambda: self.inbox_lines() == ["buy milk", "call Sam #red", "older note"], 10,
                   "the captured lines at the top of the Inbox in scribble.json")
        self.app.wait_for("return !document.querySelector(arguments[0]);", 10, INPUT)
        self.app.wait_for("return !!document.querySelector('.scribble-peek--open');", 5)
        self.assertEqual(self.task_titles(), [])

    def test_enter_makes_one_task(self):
        self.open_card()
        self.type(f"call mom tomorrow{ENTER}")
        wait_until(lambda: self.task_titles() == ["call mom tomorrow"], 10, "the task in tasks.sqlite3")
        self.app.wait_for("return !document.querySelector(arguments[0]);", 10, INPUT)
        self.assertNotIn("call mom tomorrow", self.inbox_lines() or [])


if __name__ == "__main__":
    unittest.main()
