"""The local test backend (web/tests/backend, a test double of the hosted service on PostgreSQL)
for the end-to-end tests: started through its command-line runner, driven by JSON-line commands.

    with LocalBackend() as backend:
        backend.url, backend.anon_key            # what the page's build or the app is given
        backend.sql("select count(*) from public.tasks")
        backend.set_fault("rest:tasks:POST", {"kind": "hang"})
        backend.kill(); backend.restart()
"""

import itertools
import json
import subprocess
from pathlib import Path

from harness import terminate

RUNNER = Path(__file__).resolve().parent.parent / "web" / "tests" / "backend" / "cli.mjs"
START_TIMEOUT_S = 60


class BackendError(RuntimeError):
    pass


class LocalBackend:
    def __init__(self, port: int | None = None, jwt_secret: str | None = None, auto_confirm: bool = True):
        args = ["node", str(RUNNER)]
        if port is not None:
            args += ["--port", str(port)]
        if jwt_secret is not None:
            args += ["--jwt-secret", jwt_secret]
        if not auto_confirm:
            args.append("--no-auto-confirm")
        self._ids = itertools.count(1)
        self._process = subprocess.Popen(
            args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, bufsize=1
        )
        first = self._process.stdout.readline()
        if not first:
            stderr = self._process.stderr.read()
            self._process.wait(timeout=START_TIMEOUT_S)
            raise BackendError(f"the local backend did not start:\n{stderr}")
        info = json.loads(first)
        self.url: str = info["url"]
        self.anon_key: str = info["anonKey"]
        self.service_key: str = info["serviceKey"]
        self.database_url: str = info["databaseUrl"]

    def command(self, cmd: str, **fields):
        """Sends one command and gives its result, or raises BackendError with its message."""
        request_id = next(self._ids)
        self._process.stdin.write(json.dumps({"id": request_id, "cmd": cmd, **fields}) + "\n")
        self._process.stdin.flush()
        line = self._process.stdout.readline()
        if not line:
            raise BackendError(f"the local backend ended:\n{self._process.stderr.read()}")
        reply = json.loads(line)
        if reply.get("id") != request_id:
            raise BackendError(f"reply out of order: {reply}")
        if not reply["ok"]:
            raise BackendError(reply["error"])
        return reply["result"]

    def sql(self, text: str, *params):
        return self.command("sql", text=text, params=list(params))

    def set_fault(self, route: str, fault: dict | None) -> None:
        self.command("setFault", route=route, fault=fault)

    def clear_faults(self) -> None:
        self.command("clearFaults")

    def set_auth_config(self, **config) -> None:
        self.command("setAuthConfig", config=config)

    def emails(self, address: str) -> list[dict]:
        return self.command("emails", email=address)

    def create_user(self, email: str, password: str, confirmed: bool = True) -> str:
        return self.command("createUser", email=email, password=password, confirmed=confirmed)

    def kill(self, database: bool = False) -> None:
        self.command("kill", database=database)

    def restart(self) -> None:
        self.command("restart")

    def stop(self) -> None:
        """Closes the runner's input, which stops everything and removes the cluster."""
        if self._process.poll() is None:
            try:
                self._process.stdin.close()
                self._process.wait(timeout=30)
            except (OSError, subprocess.TimeoutExpired):
                terminate(self._process)
        for stream in (self._process.stdout, self._process.stderr):
            stream.close()

    def __enter__(self) -> "LocalBackend":
        return self

    def __exit__(self, *_exc) -> None:
        self.stop()
