// A throw-away PostgreSQL 15 cluster: created with initdb in a temporary folder, listening on a
// free loopback port (its unix socket stays in the same folder), started and stopped with pg_ctl
// and removed at the end. PostgreSQL refuses to run as root, so when this process is root the
// cluster belongs to the unprivileged `postgres` account that Debian's package creates.
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const BIN_DIRS = ['/usr/lib/postgresql/15/bin'];

export function pgBinary(name) {
  for (const dir of [process.env.QUORVEL_PG_BIN, ...BIN_DIRS].filter(Boolean)) {
    const candidate = path.join(dir, name);
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error(`PostgreSQL 15 program ${name} not found (install Debian's postgresql-15)`);
}

/** The account the cluster runs under: ourselves, or `postgres` when we are root. */
function clusterAccount() {
  if (typeof process.getuid !== 'function' || process.getuid() !== 0) return null;
  const read = (flag) => Number(execFileSync('id', [flag, 'postgres'], { encoding: 'utf8' }).trim());
  try {
    return { uid: read('-u'), gid: read('-g') };
  } catch {
    throw new Error('running as root needs the unprivileged `postgres` account (Debian postgresql-15 creates it)');
  }
}

/** A loopback TCP port that is free right now. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function run(file, args, account, { allowFailure = false } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(file, args, {
      stdio: ['ignore', 'pipe', 'pipe'],
      // The cluster's account may not be allowed into the caller's folder.
      cwd: os.tmpdir(),
      ...(account ? { uid: account.uid, gid: account.gid } : {}),
      // PostgreSQL's programs read HOME and the locale; keep the environment small and defined.
      env: { PATH: process.env.PATH ?? '/usr/bin:/bin', LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', HOME: os.tmpdir() }
    });
    let output = '';
    child.stdout.on('data', (chunk) => (output += chunk));
    child.stderr.on('data', (chunk) => (output += chunk));
    child.on('error', reject);
    child.on('close', (code) => {
      if (code === 0 || allowFailure) resolve({ code, output });
      else reject(new Error(`${path.basename(file)} ${args.join(' ')} failed (${code}):\n${output}`));
    });
  });
}

export class PostgresCluster {
  /** @param {{ port?: number }} [options] */
  static async create(options = {}) {
    const account = clusterAccount();
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-pg-'));
    const cluster = new PostgresCluster(root, account);
    try {
      if (account) fs.chownSync(root, account.uid, account.gid);
      fs.chmodSync(root, 0o700);
      cluster.port = options.port ?? (await freePort());
      const pwfile = path.join(root, 'superuser-password');
      fs.writeFileSync(pwfile, cluster.superuserPassword + '\n', { mode: 0o600 });
      if (account) fs.chownSync(pwfile, account.uid, account.gid);
      await run(
        pgBinary('initdb'),
        [
          '-D', cluster.dataDir, '-U', 'postgres', `--pwfile=${pwfile}`, '-E', 'UTF8',
          '--locale=C.UTF-8', '--auth-local=trust', '--auth-host=scram-sha-256', '--no-sync'
        ],
        account
      );
      fs.rmSync(pwfile);
      await cluster.start();
      return cluster;
    } catch (error) {
      await cluster.destroy();
      throw error;
    }
  }

  constructor(root, account) {
    this.root = root;
    this.account = account;
    this.dataDir = path.join(root, 'data');
    this.logFile = path.join(root, 'postgres.log');
    this.port = 0;
    this.superuserPassword = randomBytes(18).toString('base64url');
    this.running = false;
  }

  /** Connection settings of the superuser (for pg's Client/Pool). */
  get superuser() {
    return { host: '127.0.0.1', port: this.port, user: 'postgres', password: this.superuserPassword, database: 'postgres' };
  }

  async start() {
    // Durability against a crash of the machine is of no use to a throw-away cluster (fsync off),
    // but a killed server must keep every commit it acknowledged: the commit still writes its WAL
    // to the operating system before it answers (synchronous_commit stays on). The whole cluster
    // sits in memory, where reading along an index costs about what a sequential read does.
    const settings = [
      `-p ${this.port}`, `-k ${this.root}`, "-c listen_addresses=127.0.0.1",
      '-c fsync=off', '-c full_page_writes=off',
      '-c max_connections=60', '-c shared_buffers=64MB', '-c random_page_cost=1.1'
    ].join(' ');
    await run(pgBinary('pg_ctl'), ['start', '-w', '-t', '30', '-D', this.dataDir, '-l', this.logFile, '-o', settings], this.account);
    this.running = true;
  }

  /** Stops the server; `immediate` is a crash as far as clients can tell. */
  async stop(mode = 'fast') {
    if (!this.running) return;
    this.running = false;
    await run(pgBinary('pg_ctl'), ['stop', '-w', '-t', '30', '-D', this.dataDir, '-m', mode], this.account, { allowFailure: true });
  }

  log() {
    try {
      return fs.readFileSync(this.logFile, 'utf8');
    } catch {
      return '';
    }
  }

  /** Stops the server at once and removes the folder, without waiting (for process exit). */
  destroyNow() {
    try {
      execFileSync(pgBinary('pg_ctl'), ['stop', '-D', this.dataDir, '-m', 'immediate'], {
        stdio: 'ignore',
        cwd: os.tmpdir(),
        ...(this.account ? { uid: this.account.uid, gid: this.account.gid } : {})
      });
    } catch {
      // already down
    }
    fs.rmSync(this.root, { recursive: true, force: true });
  }

  async destroy() {
    if (fs.existsSync(path.join(this.dataDir, 'postmaster.pid'))) {
      this.running = true;
      await this.stop('immediate');
    }
    fs.rmSync(this.root, { recursive: true, force: true });
  }
}
