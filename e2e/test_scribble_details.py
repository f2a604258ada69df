"""End-to-end test of the notes pad's details in the real app's web view: the line being typed at
the foot of a long note stays clear of the formatting pill.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_scribble_details.py' -v"""

import time
import unittest

from harness import ModuleDisplay, SandboxTestCase
from test_scribble_pad import EDITOR, ENTER, open_pad

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close

# The drawn box of the note's last character, the pill's top and what the page has at three
# points down the middle of that character.
LAST_CHARACTER = """
const walker = document.createTreeWalker(document.querySelector('.scribble__layer .md-preview'), NodeFilter.SHOW_TEXT);
let last = null;
for (let node = walker.nextNode(); node; node = walker.nextNode()) if (node.data.trim() !== '') last = node;
const range = document.createRange();
range.setStart(last, last.data.trimEnd().length - 1);
range.setEnd(last, last.data.trimEnd().length);
const box = range.getBoundingClientRect();
const pill = document.querySelector('.scribble__pill').getBoundingClientRect();
const hits = [box.top + 1, box.top + box.height / 2, box.bottom - 1]
  .map((y) => document.elementFromPoint(box.left + box.width / 2, y)?.className ?? '');
return {bottom: box.bottom, pillTop: pill.top, hits};
"""


class ScribbleDetailsTest(SandboxTestCase, display=display):
    def setUp(self):
        super().setUp()
        self.app = self.launch_app()
        open_pad(self.app)

    def test_the_line_typed_at_the_foot_of_a_long_note_stays_clear_of_the_pill(self):
        editor = self.app.find_element(EDITOR)
        lines = [f"line {i}" for i in range(80)] + ["the line typed last"]
        self.app._session("POST", f"/element/{editor}/value", {"text": ENTER.join(lines)})
        self.app.wait_for("return document.querySelector('.scribble__layer').textContent.includes(arguments[0]);",
                          10, lines[-1])
        time.sleep(0.3)  # the layout pass and the rendered layer's scroll follow a frame later
        found = self.app.execute(LAST_CHARACTER)
        self.assertLessEqual(found["bottom"], found["pillTop"], found)
        self.assertTrue(all("scribble__textarea" in hit for hit in found["hits"]), found)


if __name__ == "__main__":
    unittest.main()
