// Starts the local test double of the hosted service: a throw-away PostgreSQL 15 cluster with the
// page's tables, and in front of it the server of server.mjs on a free loopback port. See README.md.
import { fork } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';
import { SignJWT } from 'jose';
import pg from 'pg';
import { checkFault } from './faults.mjs';
import { PostgresCluster, freePort, pgBinary } from './postgres.mjs';

const here = (name) => fileURLToPath(new URL(name, import.meta.url));
const READY_TIMEOUT_MS = 20_000;
const TEN_YEARS = 10 * 365 * 24 * 3600;

async function apiKey(secret, role) {
  const now = Math.floor(Date.now() / 1000);
  return new SignJWT({ role })
    .setProtectedHeader({ alg: 'HS256', typ: 'JWT' })
    .setIssuer('quorvel-test-backend')
    .setIssuedAt(now)
    .setExpirationTime(now + TEN_YEARS)
    .sign(new TextEncoder().encode(secret));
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
      const child = fork(here('server.mjs'), [], {
        env: { ...process.env, QUORVEL_BACKEND_CONFIG: JSON.stringify(this.config) },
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
    child.kill('SIGKILL');
    await exited;
  }
}

/**
 * @param {{ port?: number, autoConfirm?: boolean, accessTokenSeconds?: number }} [options]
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

    const jwtSecret = randomBytes(32).toString('base64url');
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
    live.add(backend);
    return backend;
  } catch (error) {
    await server?.kill();
    await superuser?.end().catch(() => {});
    await cluster.destroy();
    throw error;
  }
}
