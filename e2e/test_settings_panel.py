"""End-to-end tests of the settings panel in the real app: the theme chosen there is drawn on the
root element, saved in settings.json and drawn again by the next launch; "Export Tasks" writes
tasks.json in the data directory, and "Export all data" says which file it wrote; a settings file
that cannot be read is kept aside rather than overwritten; the updates button checks and installs
a signed release from a local feed (the updater tests' feed), and refuses a tampered one with the
panel's text, leaving the executable as it was. A screenshot of the open panel goes to the
artefacts folder.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_settings_panel.py' -v"""

import json
import unittest

import test_updater
from harness import AppSession, SandboxTestCase, wait_until

FIELD = 'input[aria-label="Add a new task"]'

# The updater tests' module display: their set-up, borrowed below, makes the feed on it.
display = test_updater.display
setUpModule = display.open
tearDownModule = display.close


def click(app: AppSession, xpath: str) -> None:
    element = app.find_element(xpath, "xpath")
    app._session("POST", f"/element/{element}/click", {})


def open_panel(app: AppSession) -> None:
    click(app, "//button[@aria-label='Open settings']")
    app.wait_for("return !!document.querySelector('[role=\"dialog\"][aria-label=\"Settings\"]');", 10)


class SettingsPanelTest(SandboxTestCase, display=display):
    def launch(self, name: str) -> AppSession:
        app = self.launch_app(name=name)
        app.open_board_without_notice(FIELD)
        return app

    def click(self, app: AppSession, xpath: str) -> None:
        click(app, xpath)

    def open_panel(self, app: AppSession) -> None:
        open_panel(app)

    def toasts(self, app: AppSession) -> list[str]:
        return app.execute("return [...document.querySelectorAll('.toast__message')].map((node) => node.textContent);")

    def settings_file(self) -> dict:
        path = self.sandbox.data_dir / "settings.json"
        return json.loads(path.read_text()) if path.exists() else {}

    def test_theme_chosen_in_the_panel_is_drawn_and_survives_a_restart(self):
        app = self.launch("settings_first_run")
        self.assertEqual(app.execute("return document.documentElement.dataset.theme;"), "dark")
        self.open_panel(app)
        self.click(app, "//*[@data-onboarding='settings-theme']//button[normalize-space()='Paper']")
        app.wait_for("return document.documentElement.dataset.theme === 'paper';", 10)
        self.assertEqual(app.execute("return document.documentElement.dataset.accentResolved;"), "ink")
        wait_until(lambda: self.settings_file().get("settings", {}).get("theme") == "paper",
                   message="settings.json to hold the paper theme")
        self.assertEqual(self.settings_file()["settings"]["schemaVersion"], 5)
        app.screenshot("settings-panel-paper")
        app.close()

        again = self.launch("settings_second_run")
        again.wait_for("return document.documentElement.dataset.theme === 'paper';", 15)
        self.assertEqual(again.execute("return document.documentElement.style.getPropertyValue('--accent-color');"),
                         "#0D6EFD")

    def test_export_tasks_from_the_panel_writes_tasks_json_in_the_data_dir(self):
        app = self.launch("settings_export")
        app.execute("return window.__QUORVEL_TEST_HOOKS__.addTask('Export me </script> \u00e9').then(() => true);")
        self.open_panel(app)
        app.screenshot("settings-panel")
        self.click(app, "//button[normalize-space()='Export Tasks']")
        path = self.sandbox.data_dir / "tasks.json"
        wait_until(path.exists, message="tasks.json in the data directory")
        exported = json.loads(path.read_text())
        self.assertEqual([task["title"] for task in exported], ["Export me </script> \u00e9"])
        app.wait_for("return [...document.querySelectorAll('.toast__message')]"
                     ".some((node) => node.textContent === 'Tasks exported to ' + arguments[0]);", 10, str(path))

    def test_export_all_data_from_the_panel_says_which_file_it_wrote(self):
        app = self.launch("settings_export_all")
        app.execute("return window.__QUORVEL_TEST_HOOKS__.addTask('Keep me').then(() => true);")
        self.open_panel(app)
        self.click(app, "//button[normalize-space()='Export all data (JSON)']")
        wait_until(lambda: list(self.sandbox.data_dir.glob("quorvel-export-*.json")),
                   message="the user-data export in the data directory")
        [path] = self.sandbox.data_dir.glob("quorvel-export-*.json")
        self.assertEqual([task["title"] for task in json.loads(path.read_text())["tasks"]], ["Keep me"])
        app.wait_for("return [...document.querySelectorAll('.toast__message')]"
                     ".some((node) => node.textContent === 'Export saved to ' + arguments[0]);", 10, str(path))

    def test_an_unreadable_settings_file_is_kept_aside_and_the_defaults_apply(self):
        self.sandbox.data_dir.mkdir(parents=True, exist_ok=True)
        broken = '{"settings": {"theme": "paper", '
        (self.sandbox.data_dir / "settings.json").write_text(broken)
        app = self.launch("settings_unreadable")
        self.assertEqual(app.execute("return document.documentElement.dataset.theme;"), "dark")
        kept = sorted(self.sandbox.data_dir.glob("settings.json.damaged-*"))
        self.assertEqual([path.read_text() for path in kept], [broken])
        self.assertIn("[store] ", app.stderr())
        self.open_panel(app)
        self.click(app, "//*[@data-onboarding='settings-theme']//button[normalize-space()='Fog']")
        wait_until(lambda: self.settings_file().get("settings", {}).get("theme") == "fog",
                   message="the new settings.json")
        self.assertEqual(kept[0].read_text(), broken)


class PanelUpdatesTest(SandboxTestCase, display=display):
    """The updates button against the updater tests' local https feed offering 0.6.16."""

    def setUp(self):
        super().setUp()
        test_updater.UpdaterTest.serve_release_feed(self)

    def start_panel(self, name: str) -> AppSession:
        app = self.launch_app(exe=self.installed, name=name)
        app.open_board_without_notice(FIELD)
        open_panel(app)
        return app

    @staticmethod
    def wait_for_status(app: AppSession, text: str) -> None:
        app.wait_for("return document.querySelector('[data-testid=\"update-status\"]')?.textContent === arguments[0];",
                     30, text)

    def test_the_panel_checks_installs_and_offers_the_restart(self):
        app = self.start_panel("panel_update_installs")
        click(app, "//button[normalize-space()='Check for updates']")
        self.wait_for_status(app, "Update 0.6.16 available.")
        click(app, "//button[normalize-space()='Install update']")
        self.wait_for_status(app, "Update installed. Restart Quorvel to finish.")
        self.assertEqual(self.installed.read_bytes(), self.release)
        self.assertTrue(app.execute("return [...document.querySelectorAll('button')]"
                                    ".some((b) => b.textContent.trim() === 'Update ready' && b.disabled);"))
        self.assertTrue(app.execute("return [...document.querySelectorAll('button')]"
                                    ".some((b) => b.textContent.trim() === 'Restart now');"))
        app.screenshot("settings-panel-update-installed")

    def test_a_tampered_release_is_refused_with_the_panel_text_and_the_executable_is_unchanged(self):
        before = self.installed.read_bytes()
        release_file = self.feed / "feed" / "quorvel-0.6.16"
        tampered = bytearray(release_file.read_bytes())
        tampered[len(tampered) // 2] ^= 0xFF
        release_file.write_bytes(bytes(tampered))
        app = self.start_panel("panel_update_tampered")
        click(app, "//button[normalize-space()='Check for updates']")
        self.wait_for_status(app, "Update 0.6.16 available.")
        click(app, "//button[normalize-space()='Install update']")
        self.wait_for_status(app, "Unable to check for updates right now.")
        self.assertEqual(self.installed.read_bytes(), before)


if __name__ == "__main__":
    unittest.main()
