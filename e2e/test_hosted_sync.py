"""End-to-end test of hosted sync in the real app (its test build, pointed at the local test
backend on PostgreSQL): a task made before signing in reaches the account after signing in through
the panel; a task whose request hangs when the app is closed is kept in task-mutations.json in the
data directory and reaches the account exactly once after the next start.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_hosted_sync.py' -v"""

import json
import unittest
import urllib.request
import uuid

from harness import AppSession, ModuleDisplay, Sandbox, wait_until
from local_backend import LocalBackend

PASSWORD = "secret-pass-1"
BOARD = "[aria-label='Add a new task']"

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close


class HostedSyncTest(unittest.TestCase):
    def setUp(self):
        self.backend = LocalBackend()
        self.addCleanup(self.backend.stop)
        self.sandbox = Sandbox(display, self._testMethodName)
        self.addCleanup(self.sandbox.close)
        self.email = f"e2e-{uuid.uuid4()}@example.com"
        request = urllib.request.Request(
            f"{self.backend.url}/auth/v1/signup",
            data=json.dumps({"email": self.email, "password": PASSWORD}).encode(),
            headers={"apikey": self.backend.anon_key, "Content-Type": "application/json"},
            method="POST",
        )
        with urllib.request.urlopen(request, timeout=10) as reply:
            self.user_id = json.loads(reply.read())["user"]["id"]

    def start(self, name: str) -> AppSession:
        """The app with its page pointed at the local backend (a test build reads this at start)."""
        app = AppSession(self.sandbox, name=name)
        self.addCleanup(app.close)
        app.wait_for("return !!document.querySelector(arguments[0]) && !!window.__QUORVEL_TEST_HOOKS__;", 30, BOARD)
        app.execute(
            "localStorage.setItem('quorvel:test-backend', arguments[0]);"
            " localStorage.setItem('quorvel.offline_notice_snooze_until', String(Date.now() + 86400000));"
            " window.__e2eOldPage = true; location.reload(); return true;",
            # A test build's policy admits the local backend under the name localhost only.
            json.dumps({"url": self.backend.url.replace("//127.0.0.1:", "//localhost:"), "anonKey": self.backend.anon_key}),
        )
        app.wait_for("return !window.__e2eOldPage && document.readyState === 'complete'"
                     " && !!document.querySelector(arguments[0]) && !!window.__QUORVEL_TEST_HOOKS__;", 30, BOARD)
        return app

    def account_label(self, app: AppSession) -> str:
        return app.execute("return document.querySelector('.titlebar__account').getAttribute('aria-label');")

    def sign_in(self, app: AppSession) -> None:
        app.wait_for("return document.querySelector('.titlebar__account').getAttribute('aria-label')"
                     " === 'Sign in to enable sync';", 20)
        app.execute("document.querySelector('.titlebar__account').click(); return true;")
        app.wait_for("return !!document.querySelector('#auth-email');", 10)
        app.execute(
            """
            const fill = (id, value) => {
              const field = document.getElementById(id);
              field.value = value;
              field.dispatchEvent(new Event('input', { bubbles: true }));
            };
            fill('auth-email', arguments[0]);
            fill('auth-password', arguments[1]);
            return true;
            """,
            self.email, PASSWORD)
        app.wait_for("return !document.querySelector('.auth-submit').disabled;", 5)
        app.execute("document.querySelector('.auth-submit').click(); return true;")
        app.wait_for("return document.querySelector('.titlebar__account').getAttribute('aria-label')"
                     " === 'Manage sync account';", 20)

    def rows(self) -> list[str]:
        return [row["title"] for row in
                self.backend.sql("select title from tasks where user_id = $1 order by title", self.user_id)]

    def queued(self) -> list:
        path = self.sandbox.data_dir / "task-mutations.json"
        try:
            return json.loads(path.read_text()).get("mutations", [])
        except (FileNotFoundError, json.JSONDecodeError):
            return []

    def add_task(self, app: AppSession, title: str) -> None:
        app.execute("return window.__QUORVEL_TEST_HOOKS__.addTask(arguments[0]).then(() => true);", title)

    def test_a_task_made_before_signing_in_reaches_the_account(self):
        app = self.start("sync_offline_first")
        self.add_task(app, "made before signing in")
        wait_until(lambda: len(self.queued()) == 1, 10, "the change in task-mutations.json")
        self.assertEqual(self.rows(), [])
        self.sign_in(app)
        wait_until(lambda: self.rows() == ["made before signing in"], 20, "the row in the account")
        wait_until(lambda: self.queued() == [], 10, "an empty queue file")
        app.screenshot("hosted_sync_signed_in")

    def test_a_change_whose_request_hangs_when_the_app_closes_arrives_once_after_the_next_start(self):
        app = self.start("sync_hanging_first")
        self.sign_in(app)
        self.backend.set_fault("rest:tasks:POST", {"kind": "hang"})
        self.add_task(app, "sent while hanging")
        wait_until(lambda: [entry["task"]["title"] for entry in self.queued()] == ["sent while hanging"], 10,
                   "the change in task-mutations.json")
        app.close()
        self.backend.clear_faults()
        self.assertEqual(self.rows(), [])

        again = self.start("sync_hanging_again")
        wait_until(lambda: self.account_label(again) == "Manage sync account", 20, "the session kept in auth.json")
        wait_until(lambda: self.rows() == ["sent while hanging"], 20, "the row in the account")
        wait_until(lambda: self.queued() == [], 10, "an empty queue file")
        count = self.backend.sql("select count(*)::int as n from tasks where user_id = $1", self.user_id)[0]["n"]
        self.assertEqual(count, 1)


if __name__ == "__main__":
    unittest.main()
