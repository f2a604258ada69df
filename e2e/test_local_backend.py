"""The local test backend's runner as the end-to-end tests drive it: plain HTTP against the
address it prints, its commands, a crash and restart, and its clean-up when its input closes."""

import json
import unittest
import urllib.error
import urllib.request
import uuid
from pathlib import Path

from local_backend import BackendError, LocalBackend


def call(backend: LocalBackend, method: str, path: str, body=None, token: str | None = None, timeout: float = 10):
    request = urllib.request.Request(
        backend.url + path,
        method=method,
        data=None if body is None else json.dumps(body).encode(),
        headers={
            "apikey": backend.anon_key,
            "Authorization": f"Bearer {token or backend.anon_key}",
            "Content-Type": "application/json",
        },
    )
    try:
        with urllib.request.urlopen(request, timeout=timeout) as reply:
            text = reply.read().decode()
            return reply.status, json.loads(text) if text else None
    except urllib.error.HTTPError as error:
        return error.code, json.loads(error.read().decode() or "null")


class LocalBackendRunnerTest(unittest.TestCase):
    def test_serves_commands_survives_a_crash_and_cleans_up(self):
        backend = LocalBackend()
        try:
            status, session = call(backend, "POST", "/auth/v1/signup", {"email": f"{uuid.uuid4()}@example.com", "password": "secret-1"})
            self.assertEqual(status, 200)
            token, user_id = session["access_token"], session["user"]["id"]
            other = f"{uuid.uuid4()}@example.com"
            other_id = backend.create_user(other, "secret-2")
            status, other_session = call(backend, "POST", "/auth/v1/token?grant_type=password", {"email": other, "password": "secret-2"})
            self.assertEqual((status, other_session["user"]["id"]), (200, other_id))
            task = {"id": str(uuid.uuid4()), "user_id": user_id, "title": "from the runner"}
            self.assertEqual(call(backend, "POST", "/rest/v1/tasks", task, token)[0], 201)

            backend.set_fault("rest:tasks:GET", {"kind": "sqlstate", "code": "53300", "message": "too many connections"})
            self.assertEqual(call(backend, "GET", "/rest/v1/tasks?select=title", token=token), (503, {"code": "53300", "details": None, "hint": None, "message": "too many connections"}))
            backend.set_fault("rest:tasks:GET", None)

            backend.kill(database=True)
            with self.assertRaises(OSError):
                call(backend, "GET", "/rest/v1/tasks?select=title", token=token, timeout=3)
            backend.restart()
            self.assertEqual(call(backend, "GET", "/rest/v1/tasks?select=title", token=token), (200, [{"title": "from the runner"}]))
            self.assertEqual(backend.sql("select count(*)::int as n from public.tasks where user_id = $1", user_id), [{"n": 1}])
            with self.assertRaises(BackendError):
                backend.set_fault("rest", {"kind": "no-such-fault"})
            cluster_folders = [Path(row["folder"]) for row in backend.sql("select setting as folder from pg_settings where name = 'data_directory'")]
        finally:
            backend.stop()
        self.assertFalse(cluster_folders[0].exists())


if __name__ == "__main__":
    unittest.main()
