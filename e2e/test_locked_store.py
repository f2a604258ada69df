"""End-to-end tests of the task commands while another program holds tasks.sqlite3 locked: the
window keeps taking keys, running the page's script and painting while the calls wait for the
lock, and once it is released the calls answer in the order the page made them, each seeing the
changes of the calls before it; a write still waiting when the app is told to stop is made before
the app exits.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_locked_store.py' -v"""

import os
import signal
import sqlite3
import unittest

from harness import ModuleDisplay, SandboxTestCase, bus_name_owner_pid, wait_until

FIELD = 'input[aria-label="Add a new task"]'

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close

# Started one after the other without waiting; each reply is recorded when it arrives.
CALLS_WHILE_LOCKED = """
    const seeded = arguments[0];
    const calls = [
      ['create_task_command', { title: 'made while locked' }],
      ['update_task_title_command', { id: seeded, title: 'renamed while locked' }],
      ['get_tasks', {}],
      ['delete_task_command', { id: seeded }],
    ];
    window.__e2eReplies = [];
    for (const [command, args] of calls) {
      window.__QUORVEL_SHELL__.invoke(command, args).then(
        (value) => window.__e2eReplies.push({ command, value }),
        (error) => window.__e2eReplies.push({ command, error: String(error) }));
    }
    return true;"""

# Two animation frames of the page and one native command of the window, all while the store's
# calls wait; answers how many of those had replied by then.
ANSWERS_WHILE_LOCKED = """
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const pinned = await window.__QUORVEL_SHELL__.invoke('get_always_on_top_state', {});
    return { replied: window.__e2eReplies.length, pinned: typeof pinned };"""


class LockedStoreTest(SandboxTestCase, display=display):
    def hold_database(self) -> sqlite3.Connection:
        """Another program takes the database: no connection may read or write it meanwhile."""
        holder = sqlite3.connect(self.sandbox.data_dir / "tasks.sqlite3", timeout=10, isolation_level=None)
        self.addCleanup(holder.close)
        holder.execute("BEGIN EXCLUSIVE")
        return holder

    def test_the_window_answers_while_the_database_is_locked_and_replies_keep_call_order(self):
        app = self.launch_app()
        app.open_board_without_notice(FIELD)
        seeded = app.invoke("create_task_command", {"title": "seeded"})["ok"]["id"]

        holder = self.hold_database()
        try:
            app.execute(CALLS_WHILE_LOCKED, seeded)
            meanwhile = app.execute_json(ANSWERS_WHILE_LOCKED)
            app._session("POST", f"/element/{app.find_element(FIELD)}/value", {"text": "typed while locked"})
            typed = app.execute("return document.querySelector(arguments[0]).value;", FIELD)
            still_waiting = app.execute("return window.__e2eReplies.length;")
        finally:
            holder.execute("ROLLBACK")
        self.assertEqual(meanwhile, {"replied": 0, "pinned": "boolean"})
        self.assertEqual(typed, "typed while locked")
        self.assertEqual(still_waiting, 0)

        replies = app.wait_for("return window.__e2eReplies.length === 4 && window.__e2eReplies;", 15)
        self.assertEqual([reply["command"] for reply in replies],
                         ["create_task_command", "update_task_title_command", "get_tasks", "delete_task_command"],
                         replies)
        self.assertEqual([reply.get("error") for reply in replies], [None] * 4)
        created, renamed, listed, deleted = (reply["value"] for reply in replies)
        self.assertEqual(created["title"], "made while locked")
        self.assertEqual((renamed["id"], renamed["title"]), (seeded, "renamed while locked"))
        self.assertEqual(sorted(task["title"] for task in listed), ["made while locked", "renamed while locked"])
        self.assertIsNone(deleted)
        after = app.invoke("get_tasks")["ok"]
        self.assertEqual([task["title"] for task in after], ["made while locked"])

    def test_a_write_waiting_for_the_lock_when_the_app_stops_is_made_before_it_exits(self):
        launcher, exit_code = self.sandbox.exit_recording_launcher()
        app = self.launch_app(exe=launcher)
        app.open_board_without_notice(FIELD)
        holder = self.hold_database()
        # The window's own command answers after the create has reached the core, which then
        # waits for the lock.
        app.execute_json("window.__QUORVEL_SHELL__.invoke('create_task_command', { title: 'made at exit' });"
                         " return await window.__QUORVEL_SHELL__.invoke('get_always_on_top_state', {});")
        os.kill(bus_name_owner_pid(app.env), signal.SIGTERM)
        # The lock goes only once the app is stopping, so the write is still waiting then.
        wait_until(lambda: "SIGTERM received" in app.stderr(), 10, "the app to begin stopping")
        holder.execute("ROLLBACK")

        code = wait_until(lambda: exit_code.exists() and exit_code.read_text().strip(), 20, "the app to exit")
        self.assertEqual(int(code), 0, app.stderr())
        with sqlite3.connect(self.sandbox.data_dir / "tasks.sqlite3") as db:
            titles = [title for (title,) in db.execute("SELECT title FROM tasks")]
        self.assertEqual(titles, ["made at exit"])


if __name__ == "__main__":
    unittest.main()
