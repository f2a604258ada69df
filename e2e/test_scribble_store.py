"""End-to-end test of the notes workspace in the real app: text written through the scribble store
lands in scribble.json in the data directory after the editor's save pause and is loaded again after
a restart; a scribble.json that is not a JSON object is kept aside, never written over.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_scribble_store.py' -v"""

import json
import time
import unittest

from harness import AppSession, ModuleDisplay, SandboxTestCase, wait_until

SAVE_PAUSE_S = 0.35  # the editor sends its text at most once per pause of this length
TEXT = 'Call Sam tomorrow #ember\n**Ünïcode** "quotes" </script>\n\n| a | b |\n|---|---|'

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close


class ScribbleStoreTest(SandboxTestCase, display=display):
    def start(self, name: str) -> AppSession:
        app = self.launch_app(name=name)
        app.wait_for_scribble_store()
        return app

    def stored(self) -> dict | None:
        path = self.sandbox.data_dir / "scribble.json"
        try:
            return json.loads(path.read_text())
        except (FileNotFoundError, json.JSONDecodeError):
            return None

    def inbox_text(self, workspace: dict) -> str:
        inbox = next(page for page in workspace["pages"] if page["id"] == "inbox")
        return "\n".join(line["text"] for line in inbox["document"]["lines"])

    def test_text_written_through_the_store_is_saved_and_loaded_after_a_restart(self):
        app = self.start("scribble_first")
        app.execute("window.__QUORVEL_TEST_HOOKS__.scribble.setPageText('inbox', arguments[0]); return true;", TEXT)
        time.sleep(SAVE_PAUSE_S)

        def saved_text():
            stored = self.stored()
            return stored and self.inbox_text(json.loads(stored["content"])) == TEXT

        wait_until(saved_text, 10, "the text in scribble.json")
        stored = self.stored()
        workspace = json.loads(stored["content"])
        self.assertEqual(workspace["version"], 1)
        self.assertEqual(workspace["activePageId"], "inbox")
        inbox = workspace["pages"][0]
        # The write's time, taken just after the change it carries.
        self.assertRegex(stored["updated_at"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
        self.assertGreaterEqual(stored["updated_at"], inbox["updatedAt"])
        app.close()

        again = self.start("scribble_restarted")
        workspace = again.execute("return window.__QUORVEL_TEST_HOOKS__.scribble.getWorkspace();")
        self.assertEqual(self.inbox_text(workspace), TEXT)
        self.assertEqual([line["id"] for line in workspace["pages"][0]["document"]["lines"]],
                         [line["id"] for line in inbox["document"]["lines"]])
        self.assertEqual(self.stored(), stored, "loading a current workspace writes nothing")

    def test_a_damaged_scribble_json_is_kept_aside(self):
        self.sandbox.data_dir.mkdir(parents=True)
        damaged = '{"content": "{\\"version\\":1,\\"pages\\":[{\\"id\\":\\"inbox\\",\\"title\\":\\"In'
        (self.sandbox.data_dir / "scribble.json").write_text(damaged)

        app = self.start("scribble_damaged")
        kept = sorted(path.name for path in self.sandbox.data_dir.glob("scribble.json.damaged-*"))
        self.assertEqual(len(kept), 1, sorted(p.name for p in self.sandbox.data_dir.iterdir()))
        self.assertEqual((self.sandbox.data_dir / kept[0]).read_text(), damaged)
        self.assertIn(f"[store] failed to load store scribble.json: the file is not valid JSON; kept it as {kept[0]}",
                      app.stderr())

        # The page starts from the default workspace and writes it where the damaged file was.
        wait_until(lambda: self.stored() is not None, 10, "a new scribble.json")
        self.assertEqual(self.inbox_text(json.loads(self.stored()["content"])), "")


if __name__ == "__main__":
    unittest.main()
