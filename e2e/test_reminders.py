"""End-to-end tests of reminders in the real app: a task due in a few minutes fires once through the
due check, with a notification seen by a notification server on the app's own session bus, the
`reminder-triggered` event in the page, its events.log lines and the chime, which plays into a
PulseAudio null sink that the test starts (or, with no sound server at all, fails in the log while
the reminder still fires). The bookkeeping survives a restart.
Run: QUORVEL_EXE=<build>/quorvel python3 -m unittest discover -s e2e -p 'test_reminders.py' -v"""

import array
import json
import re
import subprocess
import sys
import tempfile
import unittest
from datetime import datetime, timedelta, timezone
from pathlib import Path
from zoneinfo import ZoneInfo

from harness import AppSession, HERE, ModuleDisplay, SandboxTestCase, terminate, wait_until

display = ModuleDisplay()
setUpModule = display.open
tearDownModule = display.close

# The app runs in a zone with a half-hour offset and with French dates, so the body must be the
# local time in English whatever the process locale says.
TIME_ZONE = "Asia/Kolkata"
FOREIGN_TIME_LOCALE = "fr_FR.UTF-8"
TITLE = 'Call "Ana" – café </script>'


def python_with_gi() -> str:
    """An interpreter that has GLib's introspection bindings, for the notification server."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        probe = subprocess.run([candidate, "-c", "import gi; gi.require_version('Gio', '2.0')"], capture_output=True)
        if probe.returncode == 0:
            return candidate
    raise RuntimeError("no python3 with the gi module (python3-gi; scripts/install-deps.sh installs it)")


class NotificationServer:
    """org.freedesktop.Notifications on one bus, recording every Notify call (and, when `silent`,
    never answering one)."""

    def __init__(self, bus_address: str, folder: Path, silent: bool = False):
        self.record = folder / "notifications.jsonl"
        self.process = subprocess.Popen([python_with_gi(), str(HERE / "fake_notification_server.py"), bus_address,
                                         str(self.record), *(["--silent"] if silent else [])],
                                        stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            terminate(self.process)
            raise RuntimeError("the notification server did not take its name")

    def calls(self) -> list[dict]:
        if not self.record.exists():
            return []
        return [json.loads(line) for line in self.record.read_text().splitlines()]

    def close(self) -> None:
        terminate(self.process)
        self.process.stdout.close()


class NullSinkSoundServer:
    """A PulseAudio server of the test's own with one null sink, on a socket in a temporary folder,
    and a recording of what reaches the sink."""

    SINK = "quorvel_e2e"

    def __init__(self):
        self.folder = Path(tempfile.mkdtemp(prefix="quorvel-e2e-pulse-"))
        self.socket = self.folder / "native"
        folder = str(self.folder)
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=no",
             "-F", "/dev/null", "--log-target=stderr", "--log-level=error",
             f"--load=module-null-sink sink_name={self.SINK}",
             f"--load=module-native-protocol-unix auth-anonymous=1 socket={self.socket}"],
            env={"HOME": folder, "XDG_RUNTIME_DIR": folder, "XDG_CONFIG_HOME": folder, "PATH": "/usr/bin:/bin"},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.recorder = None
        try:
            wait_until(self.socket.exists, 10, "the sound server's socket")
        except AssertionError:
            self.close()
            raise

    @property
    def address(self) -> str:
        return f"unix:{self.socket}"

    def start_recording(self) -> None:
        self.capture = self.folder / "monitor.raw"
        with open(self.capture, "wb") as capture:
            self.recorder = subprocess.Popen(
                ["parec", f"--server={self.address}", f"--device={self.SINK}.monitor", "--raw", "--format=s16le",
                 "--channels=2", "--rate=44100"], stdout=capture, stderr=subprocess.DEVNULL)

    def recorded_peak(self) -> int:
        """Stops the recording and answers the largest sample magnitude it holds."""
        terminate(self.recorder)
        samples = array.array("h")
        data = self.capture.read_bytes()
        samples.frombytes(data[:len(data) - len(data) % 2])
        return max((abs(sample) for sample in samples), default=0)

    def close(self) -> None:
        if self.recorder is not None:
            terminate(self.recorder)
        terminate(self.process)
        subprocess.run(["rm", "-rf", str(self.folder)])


def log_messages(data_dir: Path) -> list[str]:
    """The messages of events.log, without their time stamps."""
    path = data_dir / "events.log"
    if not path.exists():
        return []
    return [line.split(" | ", 1)[1] for line in path.read_text().splitlines()]


class ReminderTest(SandboxTestCase, display=display):
    def setUp(self):
        super().setUp()
        locales = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
        self.assertIn(FOREIGN_TIME_LOCALE.replace("UTF-8", "utf8"), locales,
                      "locales-all is needed (scripts/install-deps.sh installs it)")
        self.sandbox.env.update({"TZ": TIME_ZONE, "LC_TIME": FOREIGN_TIME_LOCALE})

    def start_app(self, name: str) -> AppSession:
        app = self.launch_app(name=f"{self._testMethodName}-{name}")
        app.wait_for("return !!document.querySelector('.board [data-section], .board .empty-state');", 30)
        return app

    def state_file(self) -> Path:
        return self.sandbox.data_dir / "reminder_state.json"

    def listen_for_reminders(self, app: AppSession) -> None:
        app.record_payloads("reminder-triggered")

    def page_reminders(self, app: AppSession) -> list[list]:
        # Read as pairs, so the payload's key order shows.
        return [json.loads(text, object_pairs_hook=list) for text in app.recorded_payloads("reminder-triggered")]

    def fire_a_task_due_in_seven_minutes(self, sound_server: str) -> list[str]:
        """The whole scenario under the schedule "focused" (10, 5 and 0 minutes before): the task
        fires lead 10 once, a second check and the check of a restarted app fire nothing. Returns
        the events.log messages once the chime has finished or failed."""
        self.sandbox.env["PULSE_SERVER"] = sound_server
        # The page tells the core its stored schedule once its settings have loaded, which under load
        # can come after the command below: store the same schedule, so that send cannot undo it.
        self.sandbox.data_dir.mkdir(parents=True, exist_ok=True)
        (self.sandbox.data_dir / "settings.json").write_text(
            json.dumps({"settings": {"schemaVersion": 5, "reminderSchedule": "focused"}}))
        app = self.start_app("first")
        # The page's own check at mount writes the state file; after it, the page's next check is a
        # minute away, so the checks below are the only ones.
        wait_until(self.state_file().exists, 15, "the page's first due check")
        notifications = NotificationServer(app.bus.address, self.sandbox.root)
        self.addCleanup(notifications.close)
        self.listen_for_reminders(app)

        self.assertEqual(app.invoke("set_reminder_schedule_command", {"schedule": "focused"}), {"ok": None})
        due = (datetime.now(timezone.utc) + timedelta(minutes=7)).replace(microsecond=0)
        due_text = due.strftime("%Y-%m-%dT%H:%M:%S.000Z")
        task = app.invoke("create_task_command", {"title": TITLE, "dueDate": due_text})["ok"]

        fired = app.invoke("check_due_tasks_command", {"keepOverdueReminders": True})
        self.assertEqual([(t["id"], t["title"], t["due_date"]) for t in fired["ok"]], [(task["id"], TITLE, due_text)])
        body = "Due " + due.astimezone(ZoneInfo(TIME_ZONE)).strftime("%b %d, %Y %H:%M")
        app.wait_for_payloads("reminder-triggered", 1)
        self.assertEqual(self.page_reminders(app), [[("body", body), ("taskId", task["id"]), ("title", TITLE)]])
        # The check does not wait for the notification server, so the call may land just after.
        wait_until(notifications.calls, 10, "the notification")
        self.assertEqual(notifications.calls(), [{"app_name": "Quorvel", "summary": TITLE, "body": body}])

        self.assertEqual(app.invoke("check_due_tasks_command", {"keepOverdueReminders": True}), {"ok": []})
        wait_until(lambda: any(m.startswith(("native reminder sound completed", "native reminder sound failed"))
                               for m in log_messages(self.sandbox.data_dir)), 15, "the chime to end")
        self.assertEqual(len(notifications.calls()), 1)
        self.assertEqual(len(self.page_reminders(app)), 1)
        state = json.loads(self.state_file().read_text())["notified"]
        self.assertEqual(list(state), [task["id"]])
        self.assertEqual((state[task["id"]]["due_iso"], state[task["id"]]["last_lead"]), (due_text, 10))

        # The restarted app's own check at mount finds the reminder already given.
        app.close()
        written = self.state_file().stat().st_mtime_ns
        app = self.start_app("restarted")
        wait_until(lambda: self.state_file().stat().st_mtime_ns != written, 15, "the restarted page's due check")
        self.assertEqual(app.invoke("check_due_tasks_command", {}), {"ok": []})

        messages = log_messages(self.sandbox.data_dir)
        triggered = [m for m in messages if m.startswith("reminder triggered")]
        self.assertEqual(len(triggered), 1, messages)
        match = re.fullmatch(rf"reminder triggered \| task_id={task['id']} \| lead=10 \| seconds_until_due=(\d+)",
                             triggered[0])
        self.assertIsNotNone(match, triggered[0])
        self.assertTrue(360 < int(match[1]) <= 420, triggered[0])
        self.assertEqual(messages.count("native reminder sound triggered"), 1, messages)
        return messages

    def test_due_task_fires_once_and_the_chime_plays_into_a_null_sink(self):
        sound = NullSinkSoundServer()
        self.addCleanup(sound.close)
        sound.start_recording()
        messages = self.fire_a_task_due_in_seven_minutes(sound.address)
        self.assertIn("native reminder sound completed", messages)
        self.assertFalse([m for m in messages if m.startswith("native reminder sound failed")], messages)
        self.assertGreater(sound.recorded_peak(), 1000, "nothing audible reached the null sink")

    def test_without_a_sound_server_the_reminder_still_fires_and_the_failure_is_logged(self):
        messages = self.fire_a_task_due_in_seven_minutes(f"unix:{self.sandbox.root / 'no-sound-server'}")
        failures = [m for m in messages if m.startswith("native reminder sound failed: ")]
        self.assertEqual(len(failures), 1, messages)
        self.assertTrue(failures[0].startswith("native reminder sound failed: failed to init audio output: "),
                        failures[0])
        self.assertNotIn("native reminder sound completed", messages)


if __name__ == "__main__":
    unittest.main()
