"""End-to-end test of the first-start welcome card's animated picture in the real app: its ink drop
moves while the card can be seen, and stands still (no frame drawn for it) while the window is
minimised or something in the page lies over the picture, moving again once it can be seen.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_welcome_picture.py' -v"""

import os
import subprocess
import time
import unittest

from harness import ModuleDisplay, SandboxTestCase

WELCOME = '[aria-labelledby="welcome-title"]'
WATCH_S = 2

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close


def xdotool(*args: str) -> None:
    subprocess.run(["xdotool", *args], env={"DISPLAY": display.name, "PATH": os.environ["PATH"]}, check=True)


class WelcomePictureTest(SandboxTestCase, display=display):
    def setUp(self):
        super().setUp()
        self.app = self.launch_app()
        self.app.wait_for("return !!document.querySelector(arguments[0]);", 30, WELCOME)
        self.window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quorvel$"],
                                     env={"DISPLAY": display.name, "PATH": os.environ["PATH"]},
                                     capture_output=True, text=True, check=True).stdout.split()[0]

    def places_seen(self) -> int:
        """How many different places of the drop the page shows over WATCH_S seconds (read often)."""
        self.app.execute("""
            clearInterval(window.__e2eDropWatch);
            const places = window.__e2eDropPlaces = new Set();
            window.__e2eDropWatch = setInterval(() => {
              const style = getComputedStyle(document.querySelector('.welcome__drop'));
              places.add(style.transform + ' ' + style.opacity);
            }, 20);
            return true;""")
        time.sleep(WATCH_S)
        return self.app.execute("clearInterval(window.__e2eDropWatch); return window.__e2eDropPlaces.size;")

    def test_the_drop_moves_only_while_the_picture_can_be_seen(self):
        self.assertGreater(self.places_seen(), 3, "the drop moves while the card is open")

        xdotool("windowminimize", "--sync", self.window)
        self.app.wait_for("return document.hidden;")
        self.assertLessEqual(self.places_seen(), 1, "the drop stands still while the window is minimised")
        xdotool("windowactivate", "--sync", self.window)
        self.app.wait_for("return !document.hidden;")
        self.assertGreater(self.places_seen(), 3, "the drop moves again once the window is shown")

        # A layer of the page over the whole card, as a panel opened over it would be.
        self.app.execute("""
            const cover = document.createElement('div');
            cover.id = 'e2e-cover';
            cover.style.cssText = 'position:fixed;inset:0;z-index:5000;background:#fff';
            document.body.append(cover);
            return true;""")
        time.sleep(0.5)  # a frame due before the cover came may still be drawn
        self.assertLessEqual(self.places_seen(), 1, "the drop stands still while the picture is covered")
        self.app.execute("document.getElementById('e2e-cover').remove(); return true;")
        time.sleep(1.2)  # the covered picture is looked at again once a second
        self.assertGreater(self.places_seen(), 3, "the drop moves again once the picture is uncovered")
        self.app.screenshot("welcome_picture")


if __name__ == "__main__":
    unittest.main()
