"""End-to-end test of the notes pad in the real app: text typed into the Scribble tab's editor is in
scribble.json once typing rests, the last keystroke survives closing the window at once, and a
screenshot shows the pad with a heading, a list, a table with a wrapping cell and an inked line.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_scribble_pad.py' -v"""

import json
import time
import unittest

from harness import ModuleDisplay, SandboxTestCase, WebDriverError, wait_until, window_exists

ENTER = "\ue007"
EDITOR = "textarea[data-onboarding='scribble-editor']"
LINES = [
    "# Groceries",
    "- oat milk",
    "- **fresh** bread",
    "",
    "| item | qty |",
    "|---|---|",
    "| eggs | 12 |",
    "| rye | the dark loaf from the baker on the corner, sliced thin |",
    "",
    "Call the vet friday #ember",
]

BOARD = '[data-nav-tab="scribble"]'

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close


def open_pad(app) -> None:
    """Opens the Scribble tab of a launched app once its notes have loaded; waits for the editor."""
    app.open_board_without_notice(BOARD)
    app.wait_for_scribble_store()
    app.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Scribble')"
                ".click(); return true;")
    app.wait_for("return !!document.querySelector(arguments[0]);", 15, EDITOR)


class ScribblePadTest(SandboxTestCase, display=display):
    def setUp(self):
        super().setUp()
        self.app = self.launch_app()
        open_pad(self.app)

    def element(self, selector: str) -> str:
        return self.app.find_element(selector)

    def type(self, text: str) -> None:
        self.app._session("POST", f"/element/{self.element(EDITOR)}/value", {"text": text})

    def stored_inbox(self) -> str | None:
        try:
            stored = json.loads((self.sandbox.data_dir / "scribble.json").read_text())
        except (FileNotFoundError, json.JSONDecodeError):
            return None
        workspace = json.loads(stored["content"])
        inbox = next(page for page in workspace["pages"] if page["id"] == "inbox")
        return "\n".join(line["text"] for line in inbox["document"]["lines"])

    def test_typed_text_is_in_scribble_json_after_the_pause(self):
        self.type(ENTER.join(LINES))
        typed = self.app.execute("return document.querySelector(arguments[0]).value;", EDITOR)
        self.assertEqual(typed, "\n".join(LINES))
        time.sleep(0.35)
        wait_until(lambda: self.stored_inbox() == "\n".join(LINES), 10, "the typed text in scribble.json")
        drawn = self.app.execute(
            "const layer = document.querySelector('.scribble__layer');"
            " return [layer.querySelector('.md-preview__h').textContent.trim(),"
            " layer.querySelectorAll('.md-preview__li').length,"
            " layer.querySelectorAll('.md-preview__td').length,"
            " [...layer.querySelectorAll('tr')].map((row) => row.getAttribute('data-raw-wrap')),"
            " layer.querySelector('.scribble__ink-match').textContent];")
        # The long cell's source line wraps in the text area, so its rendered row is sized to match.
        self.assertEqual(drawn, ["# Groceries", 2, 4, [None, None, "true"], "#ember"])
        # The caret leaves the last line so the ink menu is closed for the picture.
        self.app.execute("const area = document.querySelector(arguments[0]); area.setSelectionRange(0, 0);"
                         " area.blur(); return true;", EDITOR)
        time.sleep(0.4)
        self.app.screenshot("scribble_pad")

    def test_the_drawn_text_wraps_as_narrow_as_the_text_area_beside_its_scroll_bar(self):
        self.type(ENTER.join(f"line {i}" for i in range(60)))
        widths = self.app.wait_for(
            "const area = document.querySelector(arguments[0]);"
            " const drawn = document.querySelector('.scribble__layer-content');"
            " const inner = (element, width) => width - parseFloat(getComputedStyle(element).paddingLeft)"
            " - parseFloat(getComputedStyle(element).paddingRight);"
            " const bar = area.offsetWidth - area.clientWidth;"
            " return bar > 0 && [bar, inner(area, area.clientWidth), inner(drawn, drawn.clientWidth)];", 10, EDITOR)
        self.assertAlmostEqual(widths[1], widths[2], delta=0.5, msg=f"scroll bar {widths[0]} px")

    def test_the_last_keystroke_survives_closing_the_window_at_once(self):
        self.type("written just before closing")
        close = self.element('button[aria-label="Close window"]')
        try:
            self.app._session("POST", f"/element/{close}/click", {}, timeout=10)
        except (WebDriverError, OSError):
            pass  # the window may be gone before the driver answers
        wait_until(lambda: not window_exists(display), 15, "the window to close")
        self.assertEqual(self.stored_inbox(), "written just before closing")


if __name__ == "__main__":
    unittest.main()
