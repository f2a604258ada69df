// Starts the local test double of the hosted service: a throw-away PostgreSQL 15 cluster with the
// page's tables, and in front of it the server of server.mjs on a free loopback port. See README.md.
import { fork } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import { fileURLToPath } from 'node:url';
import { SignJWT } from 'jose';
import pg from 'pg';
import { hashPassword } from './auth.mjs';
import { checkFault } from './faults.mjs';
import { PostgresCluster, freePort, pgBinary } from './postgres.mjs';

const here = (name) => fileURLToPath(new URL(name, import.meta.url));
const READY_TIMEOUT_MS = 20_000;

// API keys never expire in practice; their dates are fixed so that a given secret always gives
// the same keys (a page can be built with them before the backend starts).
const KEY_ISSUED_AT = 1_700_000_000;
const KEY_EXPIRES_AT = 4_102_444_800;

async function apiKey(secret, role) {
  return new SignJWT({ role })
    .setProtectedHeader({ alg: 'HS256', typ: 'JWT' })
    .setIssuer('quorvel-test-backend')
    .setIssuedAt(KEY_ISSUED_AT)
    .setExpirationTime(KEY_EXPIRES_AT)
    .sign(new TextEncoder().encode(secret));
}

/** The anonymous key a backend started with `jwtSecret` will have. */
export function anonKeyFor(jwtSecret) {
  return apiKey(jwtSecret, 'anon');
}

/** The commands of the control channels (the CLI's standard input, the control endpoint). */
export function runCommand(backend, command) {
  switch (command.cmd) {
    case 'setFault':
      return backend.setFault(command.route, command.fault ?? null);
    case 'clearFaults':
      return backend.clearFaults();
    case 'sql':
      return backend.sql(command.text, command.params ?? []);
    case 'kill':
      return backend.kill({ database: Boolean(command.database) });
    case 'restart':
      return backend.restart();
    case 'setAuthConfig':
      return backend.setAuthConfig(command.config ?? {});
    case 'emails':
      return backend.emails(command.email);
    case 'createUser':
      return backend.createUser(command.email, command.password, { confirmed: command.confirmed ?? true });
    case 'logs':
      return backend.logs();
    default:
      throw new Error(`unknown command ${command.cmd}`);
  }
}

/**
 * Serves the backend's controls over HTTP on a free loopback port, for test processes other than
 * the one that started it: POST {cmd, …} as JSON with `Authorization: Bearer <token>`; the answer
 * is {ok, result} or {ok: false, error}.
 */
async function serveControl(backend) {
  const token = randomBytes(24).toString('base64url');
  const server = http.createServer(async (req, res) => {
    const answer = (status, body) => {
      res.writeHead(status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(body));
    };
    if (req.method !== 'POST' || req.headers.authorization !== `Bearer ${token}`) return answer(403, { ok: false, error: 'forbidden' });
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    try {
      const result = await runCommand(backend, JSON.parse(Buffer.concat(chunks).toString('utf8')));
      answer(200, { ok: true, result: result ?? null });
    } catch (error) {
      answer(200, { ok: false, error: String(error?.message ?? error) });
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}`, token };
}

/**
 * The same controls as startBackend gives, for a backend that another process started with
 * `control: true` (its `info` carries url, anonKey, serviceKey, controlUrl and controlToken).
 * stop() only lets go; the process that started the backend stops it.
 */
export function attachBackend(info) {
  const call = async (command) => {
    const reply = await fetch(info.controlUrl, {
      method: 'POST',
      headers: { Authorization: `Bearer ${info.controlToken}`, 'Content-Type': 'application/json' },
      body: JSON.stringify(command)
    });
    const answer = await reply.json();
    if (!answer.ok) throw new Error(answer.error);
    return answer.result;
  };
  return {
    ...info,
    sql: (text, params = []) => call({ cmd: 'sql', text, params }),
    setFault: (route, fault) => call({ cmd: 'setFault', route, fault }),
    clearFaults: () => call({ cmd: 'clearFaults' }),
    setAuthConfig: (config) => call({ cmd: 'setAuthConfig', config }),
    emails: (email) => call({ cmd: 'emails', email }),
    createUser: (email, password, options = {}) => call({ cmd: 'createUser', email, password, confirmed: options.confirmed ?? true }),
    kill: (options = {}) => call({ cmd: 'kill', database: Boolean(options.database) }),
    restart: () => call({ cmd: 'restart' }),
    logs: () => call({ cmd: 'logs' }),
    stop: async () => {}
  };
}

// Whatever is still running when the process ends is stopped here, also when a test failed.
const live = new Set();
process.once('exit', () => {
  for (const backend of live) backend.stopNow();
});

class ServerProcess {
  constructor(config) {
    this.config = config;
    this.child = null;
    this.output = '';
    this.nextId = 1;
    this.pending = new Map();
  }

  start() {
    return new Promise((resolve, reject) => {
      // QUORVEL_BACKEND_PROFILE_DIR=folder: the server writes a CPU profile there when it stops.
      const profileDir = process.env.QUORVEL_BACKEND_PROFILE_DIR;
      const child = fork(here('server.mjs'), [], {
        env: { ...process.env, QUORVEL_BACKEND_CONFIG: JSON.stringify(this.config) },
        execArgv: profileDir ? [...process.execArgv, '--cpu-prof', `--cpu-prof-dir=${profileDir}`] : process.execArgv,
        stdio: ['ignore', 'pipe', 'pipe', 'ipc'],
        serialization: 'json'
      });
      this.child = child;
      const keep = (chunk) => {
        this.output = (this.output + chunk).slice(-20_000);
      };
      child.stdout.on('data', keep);
      child.stderr.on('data', keep);
      const timer = setTimeout(() => {
        child.kill('SIGKILL');
        reject(new Error(`test backend did not start:\n${this.output}`));
      }, READY_TIMEOUT_MS);
      child.on('message', (message) => {
        if (message?.type === 'ready') {
          clearTimeout(timer);
          resolve();
        } else if (message?.type === 'ack') {
          this.pending.get(message.id)?.();
          this.pending.delete(message.id);
        }
      });
      child.once('exit', (code, signal) => {
        clearTimeout(timer);
        for (const done of this.pending.values()) done();
        this.pending.clear();
        if (this.child === child) this.child = null;
        reject(new Error(`test backend exited (${code ?? signal}) while starting:\n${this.output}`));
      });
    });
  }

  /** Sends a control message and waits until the server has applied it. */
  control(message) {
    const child = this.child;
    if (!child?.connected) return Promise.resolve();
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.pending.set(id, resolve);
      child.send({ ...message, id });
    });
  }

  async kill() {
    const child = this.child;
    if (!child) return;
    const exited = new Promise((resolve) => child.once('exit', resolve));
    // A profiled server is let go (it exits by itself, writing its profile) before it is killed.
    if (process.env.QUORVEL_BACKEND_PROFILE_DIR && child.connected) {
      child.disconnect();
      await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 5000))]);
    }
    child.kill('SIGKILL');
    await exited;
  }
}

/**
 * @param {{ port?: number, jwtSecret?: string, autoConfirm?: boolean, accessTokenSeconds?: number, control?: boolean }} [options]
 */
export async function startBackend(options = {}) {
  const cluster = await PostgresCluster.create();
  let superuser = null;
  let server = null;
  const backend = {};
  try {
    superuser = new pg.Pool({ ...cluster.superuser, max: 4 });
    superuser.on('error', () => {});
    const authenticatorPassword = randomBytes(18).toString('base64url');
    const schemaClient = await superuser.connect();
    try {
      await schemaClient.query(fs.readFileSync(here('schema.sql'), 'utf8'));
      await schemaClient.query(`ALTER ROLE authenticator PASSWORD ${pg.escapeLiteral(authenticatorPassword)}`);
    } finally {
      schemaClient.release();
    }

    const jwtSecret = options.jwtSecret ?? randomBytes(32).toString('base64url');
    const port = options.port ?? (await freePort());
    const url = `http://127.0.0.1:${port}`;
    const anonKey = await apiKey(jwtSecret, 'anon');
    const serviceKey = await apiKey(jwtSecret, 'service_role');
    server = new ServerProcess({
      port,
      publicUrl: url,
      jwtSecret,
      anonKey,
      serviceKey,
      autoConfirm: options.autoConfirm ?? true,
      accessTokenSeconds: options.accessTokenSeconds ?? 3600,
      database: { ...cluster.superuser, user: 'authenticator', password: authenticatorPassword },
      orphanCleanup: { pgCtl: pgBinary('pg_ctl'), dataDir: cluster.dataDir, root: cluster.root, account: cluster.account }
    });
    await server.start();

    const faults = new Map();
    let authConfig = {};
    let stopped = false;

    Object.assign(backend, {
      url,
      anonKey,
      serviceKey,
      jwtSecret,
      clusterRoot: cluster.root,
      databaseUrl: `postgresql://postgres:${encodeURIComponent(cluster.superuserPassword)}@127.0.0.1:${cluster.port}/postgres`,

      /** Runs SQL as the superuser (row-level security does not apply). Gives the rows. */
      async sql(text, params = []) {
        const result = await superuser.query(text, params);
        if (/^\s*(alter|create|drop|comment)\b/i.test(text)) {
          await superuser.query("NOTIFY pgrst, 'reload schema'");
          await server.control({ type: 'reloadSchema' });
        }
        return Array.isArray(result) ? result.map((r) => r.rows) : result.rows;
      },

      /** Sets (or with null clears) the fault of a route; see faults.mjs for routes and kinds. */
      async setFault(route, fault) {
        const checked = checkFault(fault);
        if (checked === null) faults.delete(route);
        else faults.set(route, checked);
        await server.control({ type: 'setFault', route, fault: checked });
      },

      async clearFaults() {
        faults.clear();
        await server.control({ type: 'clearFaults' });
      },

      /** Changes auth settings at run time: { autoConfirm, accessTokenSeconds }. */
      async setAuthConfig(config) {
        authConfig = { ...authConfig, ...config };
        await server.control({ type: 'setAuthConfig', config });
      },

      /**
       * Makes an account directly (confirmed unless told otherwise), as if it had signed up on
       * another device; gives its id.
       */
      async createUser(email, password, { confirmed = true } = {}) {
        const [row] = await backend.sql(
          `INSERT INTO auth.users (email, encrypted_password, email_confirmed_at)
           VALUES (lower($1), $2, CASE WHEN $3 THEN now() END) RETURNING id`,
          [email, await hashPassword(password), confirmed]
        );
        return row.id;
      },

      /**
       * The e-mails a real service would have sent to this address, oldest first: each with the
       * link to open (`verifyUrl`) and the token hash a callback link would carry.
       */
      async emails(email) {
        const rows = await backend.sql(
          `SELECT t.token_type, t.token, t.token_hash, t.redirect_to, t.used, t.created_at
           FROM auth.one_time_tokens t JOIN auth.users u ON u.id = t.user_id WHERE u.email = lower($1) ORDER BY t.id`,
          [email]
        );
        return rows.map((row) => {
          const link = new URL(`${url}/auth/v1/verify`);
          link.searchParams.set('token', row.token);
          link.searchParams.set('type', row.token_type);
          if (row.redirect_to) link.searchParams.set('redirect_to', row.redirect_to);
          return {
            type: row.token_type,
            verifyUrl: link.href,
            tokenHash: row.token_hash,
            redirectTo: row.redirect_to,
            used: row.used,
            createdAt: row.created_at.toISOString()
          };
        });
      },

      /** Kills the server process at once (as a crash); with `database`, PostgreSQL too. */
      async kill({ database = false } = {}) {
        await server.kill();
        if (database) await cluster.stop('immediate');
      },

      /** Starts what kill() stopped, on the same port, with the same keys, data and faults. */
      async restart() {
        await server.kill();
        if (!cluster.running) await cluster.start();
        await server.start();
        for (const [route, fault] of faults) await server.control({ type: 'setFault', route, fault });
        if (Object.keys(authConfig).length) await server.control({ type: 'setAuthConfig', config: authConfig });
      },

      /** Stops everything and removes the cluster's folder. */
      async stop() {
        if (stopped) return;
        stopped = true;
        live.delete(backend);
        await server.kill();
        await superuser.end().catch(() => {});
        await cluster.destroy();
      },

      /** Synchronous last-resort stop for process exit. */
      stopNow() {
        if (stopped) return;
        stopped = true;
        server.child?.kill('SIGKILL');
        cluster.destroyNow();
      },

      /** The server's and PostgreSQL's recent output, for a failing test's message. */
      logs() {
        return `--- server ---\n${server.output}\n--- postgres ---\n${cluster.log().slice(-20_000)}`;
      }
    });
    if (options.control) {
      const control = await serveControl(backend);
      const stopServer = backend.stop;
      Object.assign(backend, {
        controlUrl: control.url,
        controlToken: control.token,
        async stop() {
          control.server.closeAllConnections();
          control.server.close();
          await stopServer();
        }
      });
    }
    live.add(backend);
    return backend;
  } catch (error) {
    await server?.kill();
    await superuser?.end().catch(() => {});
    await cluster.destroy();
    throw error;
  }
}
