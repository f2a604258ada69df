"""The updater in the real app: a local https feed (the native tests' feed server, with a test
certificate authority) offers a signed newer build of this very executable; the page checks,
downloads and installs it, the app restarts into it, and the new build reports its version."""

import base64
import json
import os
import signal
import stat
import subprocess
import sys
import unittest
from pathlib import Path

from harness import AppSession, ModuleDisplay, SandboxTestCase, executable, restart_through_the_page

FEED_SERVER = Path(__file__).resolve().parent.parent / "tests" / "shell_updater" / "feed_server.py"
OLD_VERSION = b"0.6.15"
NEW_VERSION = b"0.6.16"

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close


def platform_key() -> str:
    return "linux-" + os.uname().machine


class UpdaterTest(SandboxTestCase, display=display):
    def setUp(self):
        super().setUp()
        self.serve_release_feed()

    def serve_release_feed(self) -> None:
        """Copies the build to `installed`, makes a signed newer `release` and serves it from a
        local https feed that the sandbox's app is pointed at."""
        root = self.sandbox.root
        # The app under test is a copy, so the install replaces the copy, not the build's output.
        self.installed = self.sandbox.bin / "quorvel"
        self.installed.write_bytes(executable().read_bytes())
        self.installed.chmod(0o750)
        # The newer release: this build with its version text changed (same length, so nothing
        # else in the file moves).
        old = self.installed.read_bytes()
        self.assertIn(OLD_VERSION, old)
        self.release = old.replace(OLD_VERSION, NEW_VERSION)

        self.feed = root / "feed-folder"
        (self.feed / "feed").mkdir(parents=True)
        self.server = subprocess.Popen([sys.executable, str(FEED_SERVER), str(self.feed)],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(self.server.stdout.close)
        self.addCleanup(self.server.wait)
        self.addCleanup(self.server.terminate)
        _, port, _ = self.server.stdout.readline().split()

        subprocess.run(["minisign", "-G", "-W", "-p", str(root / "k.pub"), "-s", str(root / "k.key")],
                       check=True, capture_output=True)
        release_file = self.feed / "feed" / "quorvel-0.6.16"
        release_file.write_bytes(self.release)
        subprocess.run(["minisign", "-S", "-s", str(root / "k.key"), "-m", str(release_file),
                        "-t", "version:0.6.16"], check=True, capture_output=True)
        signature = Path(str(release_file) + ".minisig").read_bytes()
        manifest = {"version": "0.6.16", "notes": "Faster lists.", "pub_date": "2026-12-01T10:00:00Z",
                    "platforms": {platform_key(): {"url": f"https://127.0.0.1:{port}/quorvel-0.6.16",
                                                   "signature": base64.b64encode(signature).decode()}}}
        (self.feed / "feed" / "latest.json").write_text(json.dumps(manifest))

        self.sandbox.env.update({
            "QUORVEL_TEST_UPDATER_ENDPOINT": f"https://127.0.0.1:{port}/latest.json",
            "QUORVEL_TEST_UPDATER_PUBKEY": base64.b64encode((root / "k.pub").read_bytes()).decode(),
            "QUORVEL_TEST_UPDATER_CA_FILE": str(self.feed / "ca.pem"),
        })

    def start_app(self, name: str) -> AppSession:
        app = self.launch_app(exe=self.installed, name=name)
        app.wait_for("return document.readyState === 'complete' && !!document.querySelector('[data-route]');")
        return app

    def test_a_signed_newer_release_installs_and_the_restarted_app_reports_it(self):
        app = self.start_app("updater_installs")
        self.assertEqual(app.invoke("plugin:app|version"), {"ok": "0.6.15"})
        found = app.invoke("plugin:updater|check")
        self.assertEqual(found, {"ok": {"rid": found["ok"]["rid"], "version": "0.6.16", "currentVersion": "0.6.15",
                                        "date": "2026-12-01T10:00:00Z", "body": "Faster lists."}}, found)

        events = app.execute_json("""
            const events = [];
            const unlisten = await window.__QUORVEL_SHELL__.listen('updater://download', (e) => events.push(e.payload));
            let reply;
            try { reply = { ok: await window.__QUORVEL_SHELL__.invoke('plugin:updater|download_and_install', { rid: arguments[0] }) }; }
            catch (error) { reply = { error: String(error) }; }
            await new Promise((resolve) => setTimeout(resolve, 300));
            unlisten();
            const closed = await window.__QUORVEL_SHELL__.invoke('plugin:resources|close', { rid: arguments[0] });
            return { reply, closed, events };
        """, found["ok"]["rid"])
        self.assertEqual(events["reply"], {"ok": None}, app.stderr())
        self.assertIsNone(events["closed"])
        kinds = [event["event"] for event in events["events"]]
        self.assertEqual(kinds[0], "Started")
        self.assertEqual(kinds[-1], "Finished")
        self.assertEqual(set(kinds[1:-1]), {"Progress"})
        self.assertEqual(events["events"][0]["data"], {"contentLength": len(self.release)})
        self.assertEqual(sum(event["data"]["chunkLength"] for event in events["events"][1:-1]), len(self.release))

        self.assertEqual(self.installed.read_bytes(), self.release)
        self.assertEqual(stat.S_IMODE(self.installed.stat().st_mode), 0o750)

        old_pid, new_pid = restart_through_the_page(app)
        self.assertNotIn(new_pid, (None, old_pid))
        # The relaunched process runs the installed file: the new build.
        self.assertEqual(Path(f"/proc/{new_pid}/exe").read_bytes(), self.release)
        os.kill(new_pid, signal.SIGTERM)
        app.close()

        # Driven again, the executable at the same path reports the new version.
        again = self.start_app("updater_new_version")
        self.assertEqual(again.invoke("plugin:app|version"), {"ok": "0.6.16"})

    def test_the_switch_leaves_the_updater_out_and_a_bad_key_prints_the_failure_line(self):
        self.sandbox.env["QUORVEL_DISABLE_UPDATER"] = "TRUE"
        app = self.start_app("updater_switched_off")
        self.assertEqual(app.invoke("plugin:updater|check"), {"error": "plugin:updater|check not found"})
        self.assertNotIn("[updater]", app.stderr())
        app.close()

        self.sandbox.env["QUORVEL_DISABLE_UPDATER"] = "true "  # blanks around it: not a switch
        self.sandbox.env["QUORVEL_TEST_UPDATER_PUBKEY"] = "not-a-key"
        app = self.start_app("updater_bad_key")
        self.assertEqual(app.invoke("plugin:updater|check"), {"error": "plugin:updater|check not found"})
        self.assertIn("[updater] failed to initialise updater plugin: invalid updater public key (pubkey): not base64\n",
                      app.stderr())
        self.assertEqual(app.invoke("get_tasks"), {"ok": []})  # start-up went on without it


if __name__ == "__main__":
    unittest.main()
