#!/usr/bin/env node
// Runs the local test backend for programs that are not JavaScript (the end-to-end tests):
//   node web/tests/backend/cli.mjs [--port N] [--jwt-secret S] [--no-auto-confirm] [--access-token-seconds N]
// prints one JSON line {url, anonKey, serviceKey, databaseUrl, pid} on stdout once it is ready and
// runs until SIGTERM/SIGINT or until its standard input closes; then it removes everything.
// Each further line on standard input is a command, answered by one JSON line on stdout:
//   {"id": 1, "cmd": "setFault", "route": "rest:tasks:POST", "fault": {"kind": "hang"}}
//   {"id": 2, "cmd": "setFault", "route": "rest:tasks:POST", "fault": null}
//   {"id": 3, "cmd": "clearFaults"}
//   {"id": 4, "cmd": "sql", "text": "select count(*) from public.tasks", "params": []}
//   {"id": 5, "cmd": "kill", "database": false}
//   {"id": 6, "cmd": "restart"}
//   {"id": 7, "cmd": "setAuthConfig", "config": {"autoConfirm": false}}
//   {"id": 8, "cmd": "emails", "email": "someone@example.com"}
//   {"id": 9, "cmd": "createUser", "email": "someone@example.com", "password": "secret-1", "confirmed": true}
// Answers: {"id": 1, "ok": true, "result": …} or {"id": 1, "ok": false, "error": "…"}.
import readline from 'node:readline';
import { parseArgs } from 'node:util';
import { runCommand, startBackend } from './index.mjs';

const { values } = parseArgs({
  options: {
    port: { type: 'string' },
    'jwt-secret': { type: 'string' },
    'no-auto-confirm': { type: 'boolean', default: false },
    'access-token-seconds': { type: 'string' }
  }
});

const backend = await startBackend({
  port: values.port ? Number(values.port) : undefined,
  jwtSecret: values['jwt-secret'],
  autoConfirm: !values['no-auto-confirm'],
  accessTokenSeconds: values['access-token-seconds'] ? Number(values['access-token-seconds']) : undefined
});

let stopping = null;
function stop() {
  stopping ??= backend.stop().finally(() => process.exit(0));
  return stopping;
}
process.on('SIGTERM', stop);
process.on('SIGINT', stop);

process.stdout.write(
  `${JSON.stringify({ url: backend.url, anonKey: backend.anonKey, serviceKey: backend.serviceKey, databaseUrl: backend.databaseUrl, pid: process.pid })}\n`
);

const lines = readline.createInterface({ input: process.stdin });
let queue = Promise.resolve();
lines.on('line', (line) => {
  if (!line.trim()) return;
  queue = queue.then(async () => {
    let command;
    try {
      command = JSON.parse(line);
      const result = await runCommand(backend, command);
      process.stdout.write(`${JSON.stringify({ id: command.id ?? null, ok: true, result: result ?? null })}\n`);
    } catch (error) {
      process.stdout.write(`${JSON.stringify({ id: command?.id ?? null, ok: false, error: String(error?.message ?? error) })}\n`);
    }
  });
});
lines.on('close', () => queue.then(stop));
