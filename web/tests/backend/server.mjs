// The local stand-in for the hosted service: one HTTP server on 127.0.0.1 that answers under
// /rest/v1, /auth/v1, /realtime/v1 and /functions/v1 in front of the throw-away PostgreSQL
// cluster. Started by index.mjs as a child process (so a test can kill it and start it again);
// its configuration arrives in the environment and its controls (faults, auth settings) over the
// IPC channel.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import pg from 'pg';
import { AuthError, AuthService } from './auth.mjs';
import { RestError, handleRest } from './rest.mjs';
import { RealtimeService } from './realtime.mjs';
import { FaultTable, routeOf } from './faults.mjs';

const config = JSON.parse(process.env.QUORVEL_BACKEND_CONFIG ?? '{}');
const apiKeys = new Set([config.anonKey, config.serviceKey]);
const faults = new FaultTable();
const MAX_BODY = 64 * 1024 * 1024;

// The auth service and the change feed work as `authenticator` itself; REST requests switch the
// role of their session, so they have connections of their own.
// A hosted service's REST layer keeps its database connections open between requests; so does
// this one (at least REST_WARM of them, opened at start), or the first requests after a quiet
// spell would each wait for a new connection and its first statements.
const REST_WARM = 6;
const pool = new pg.Pool({ ...config.database, max: 6, idleTimeoutMillis: 10_000 });
const restPool = new pg.Pool({ ...config.database, max: 12, min: REST_WARM, idleTimeoutMillis: 10_000 });
for (const p of [pool, restPool]) p.on('error', () => {}); // a broken idle connection is replaced on the next checkout

const auth = new AuthService(pool, {
  jwtSecret: config.jwtSecret,
  publicUrl: config.publicUrl,
  autoConfirm: config.autoConfirm ?? true,
  accessTokenSeconds: config.accessTokenSeconds ?? 3600
});

const columnCache = new Map();
async function columnsOf(schema, table) {
  const key = `${schema}.${table}`;
  if (!columnCache.has(key)) {
    const { rows } = await pool.query(
      `SELECT a.attname AS name, t.typname AS type FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid
       WHERE a.attrelid = (quote_ident($1) || '.' || quote_ident($2))::regclass AND a.attnum > 0 AND NOT a.attisdropped
       ORDER BY a.attnum`,
      [schema, table]
    );
    columnCache.set(key, rows);
  }
  return columnCache.get(key);
}

const realtime = new RealtimeService({
  verifyToken: (token) => auth.verifyToken(token),
  columnsOf,
  beforeSubscribing
});

// ---- the change feed -------------------------------------------------------------------------

let lastChangeId = 0;
let draining = null;
let drainAgain = false;

/**
 * Before a new subscription starts: what the existing subscribers are still owed is delivered
 * first, and with no subscriber at all the unread log is skipped, so the new one gets only the
 * changes committed after it joined.
 */
async function beforeSubscribing() {
  if (realtime.hasChangeSubscribers()) return drainChanges();
  const { rows } = await pool.query('SELECT coalesce(max(id), 0) AS id FROM realtime.changes');
  lastChangeId = Math.max(lastChangeId, Number(rows[0].id));
}

async function drainChanges() {
  if (draining) {
    drainAgain = true;
    return draining;
  }
  draining = (async () => {
    do {
      drainAgain = false;
      for (;;) {
        const { rows } = await pool.query(
          'SELECT id, table_schema, table_name, op, record, old_record, committed_at FROM realtime.changes WHERE id > $1 ORDER BY id LIMIT 2000',
          [lastChangeId]
        );
        if (rows.length === 0) break;
        lastChangeId = Number(rows[rows.length - 1].id);
        await realtime.deliver(rows);
      }
    } while (drainAgain);
  })().finally(() => {
    draining = null;
  });
  return draining;
}

let listener = null;
async function listen() {
  const client = new pg.Client(config.database);
  client.on('error', () => {});
  client.on('end', () => {
    if (listener === client) {
      listener = null;
      setTimeout(() => listen().catch(() => {}), 300);
    }
  });
  try {
    await client.connect();
    await client.query('LISTEN realtime_changes');
    await client.query('LISTEN pgrst');
  } catch {
    client.end().catch(() => {});
    setTimeout(() => listen().catch(() => {}), 300);
    return;
  }
  listener = client;
  client.on('notification', (note) => {
    if (note.channel === 'pgrst') columnCache.clear();
    // Each notice names the table that changed; the log is read only when someone listens to it.
    else if (realtime.wantsTable(note.payload)) drainChanges().catch(() => {});
  });
  // Notices sent while the listener was away are lost: catch up on what subscribers are owed.
  columnCache.clear();
  if (realtime.hasChangeSubscribers()) drainChanges().catch(() => {});
}

// ---- HTTP ----------------------------------------------------------------------------------

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Expose-Headers': 'Content-Range, Content-Location, Location, X-Supabase-Api-Version, X-Relay-Error'
};

function send(res, status, { headers = {}, body, rawBody } = {}) {
  if (res.destroyed || res.headersSent) return;
  const text = rawBody ?? (body === undefined ? '' : JSON.stringify(body));
  const head = { ...CORS, ...headers };
  if (text !== '' && !head['Content-Type']) head['Content-Type'] = 'application/json; charset=utf-8';
  res.writeHead(status, head);
  res.end(text);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY) {
        reject(new Error('body too large'));
        req.destroy();
      } else chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

function bearerOf(req) {
  const header = String(req.headers.authorization ?? '');
  return /^bearer\s+/i.test(header) ? header.replace(/^bearer\s+/i, '').trim() : null;
}

/** The API gateway's key check, which every route but the e-mailed verify link passes. */
function apiKeyProblem(req, url) {
  const key = req.headers.apikey ?? url.searchParams.get('apikey');
  if (!key) return { message: 'No API key found in request', hint: 'No `apikey` request header or url param was found.' };
  if (!apiKeys.has(String(key))) return { message: 'Invalid API key', hint: 'Double check your Supabase `anon` or `service_role` API key.' };
  return null;
}

async function claimsForRest(req) {
  const token = bearerOf(req) ?? req.headers.apikey;
  try {
    return await auth.verifyToken(String(token));
  } catch (error) {
    const expired = error?.code === 'ERR_JWT_EXPIRED';
    throw new RestError(401, {
      code: expired ? 'PGRST303' : 'PGRST301',
      message: expired ? 'JWT expired' : 'JWSError (CompactDecodeError Invalid number of parts: Expected 3 parts; got 1)'
    });
  }
}

async function route(req, res, url, bodyText, sqlFault) {
  const path = url.pathname;
  if (path.startsWith('/rest/v1/')) {
    const tableName = decodeURIComponent(path.slice('/rest/v1/'.length));
    try {
      const claims = await claimsForRest(req);
      return await handleRest(restPool, {
        method: req.method,
        tableName,
        searchParams: url.searchParams,
        headers: req.headers,
        bodyText,
        claims,
        sqlFault
      });
    } catch (error) {
      if (error instanceof RestError) return { status: error.status, body: error.body };
      throw error;
    }
  }
  if (path.startsWith('/auth/v1/')) {
    if (sqlFault) {
      return { status: 500, body: { code: 500, error_code: 'unexpected_failure', msg: `Database error: ${sqlFault.message ?? sqlFault.code}` } };
    }
    let body = {};
    if (bodyText) {
      try {
        body = JSON.parse(bodyText);
      } catch {
        return { status: 400, body: { code: 400, error_code: 'bad_json', msg: 'Could not parse request body as JSON' } };
      }
    }
    try {
      return await auth.handle({
        method: req.method,
        path: path.slice('/auth/v1'.length),
        searchParams: url.searchParams,
        body,
        bearer: bearerOf(req)
      });
    } catch (error) {
      if (error instanceof AuthError) return { status: error.status, body: error.body };
      throw error;
    }
  }
  if (path === '/functions/v1/delete-account' && req.method === 'POST') {
    if (!bearerOf(req)) return { status: 401, body: { code: 401, message: 'Missing authorization header' } };
    if (sqlFault) return { status: 500, body: { error: `Database error: ${sqlFault.message ?? sqlFault.code}` } };
    return auth.deleteAccount(bearerOf(req));
  }
  if (path.startsWith('/functions/v1/')) return { status: 404, body: { code: 'NOT_FOUND', message: 'Requested function was not found' } };
  if (path === '/realtime/v1/api/broadcast' && req.method === 'POST') {
    try {
      await auth.verifyToken(String(bearerOf(req) ?? req.headers.apikey));
    } catch {
      return { status: 401, body: { message: 'Invalid JWT' } };
    }
    let messages;
    try {
      messages = JSON.parse(bodyText).messages;
    } catch {
      messages = null;
    }
    if (!Array.isArray(messages)) return { status: 400, body: { message: 'messages is required' } };
    for (const message of messages) {
      realtime.broadcast(`realtime:${message.topic}`, { type: 'broadcast', event: message.event, payload: message.payload });
    }
    return { status: 202 };
  }
  return { status: 404, body: { message: 'no Route matched with those values' } };
}

/** Applies a fault that acts on the HTTP exchange itself; true when the request is finished. */
function applyTransportFault(fault, req, res) {
  if (fault.kind === 'hang') {
    hung.add(res);
    res.on('close', () => hung.delete(res));
    return true;
  }
  if (fault.kind === 'drop') {
    req.socket.destroy();
    return true;
  }
  if (fault.kind === 'status') {
    const status = fault.status ?? 503;
    send(res, status, { body: fault.body ?? { message: http.STATUS_CODES[status] ?? 'Service Unavailable' } });
    return true;
  }
  return false;
}

const hung = new Set();

async function onRequest(req, res) {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (req.method === 'OPTIONS') {
    send(res, 200, {
      headers: {
        'Access-Control-Allow-Methods': 'GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS',
        'Access-Control-Allow-Headers': req.headers['access-control-request-headers'] ?? '*',
        'Access-Control-Max-Age': '600'
      },
      rawBody: ''
    });
    return;
  }
  const routeName = routeOf(req.method, url);
  const fault = faults.take(routeName);
  const phase = fault?.when ?? 'before';
  if (fault && phase === 'before' && applyTransportFault(fault, req, res)) return;

  const bodyText = await readBody(req);
  const isVerifyLink = req.method === 'GET' && url.pathname === '/auth/v1/verify';
  if (!isVerifyLink) {
    const problem = apiKeyProblem(req, url);
    if (problem) return send(res, 401, { body: problem });
  }
  const sqlFault = fault?.kind === 'sqlstate' ? { code: fault.code, message: fault.message } : null;
  let result;
  try {
    result = await route(req, res, url, bodyText, sqlFault);
  } catch (error) {
    console.error(`${req.method} ${url.pathname}:`, error);
    // Lost database connections and the like: what a gateway in front of a failing service says.
    result = { status: 503, body: { message: `backend unavailable: ${error?.message ?? error}` } };
  }
  // Faults "after" the work: the request took effect, but its answer is lost or replaced.
  if (fault && phase === 'after' && applyTransportFault(fault, req, res)) return;
  send(res, result.status, result);
}

const server = http.createServer((req, res) => {
  onRequest(req, res).catch((error) => send(res, 500, { body: { message: String(error?.message ?? error) } }));
});
server.keepAliveTimeout = 5_000;

server.on('upgrade', (req, socket, head) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (url.pathname !== '/realtime/v1/websocket') return socket.destroy();
  const fault = faults.take('realtime:websocket');
  if (fault?.kind === 'hang') return; // never answered
  if (fault && fault.kind !== 'sqlstate') {
    if (fault.kind === 'status') socket.end(`HTTP/1.1 ${fault.status ?? 503} ${http.STATUS_CODES[fault.status ?? 503]}\r\n\r\n`);
    else socket.destroy();
    return;
  }
  const key = url.searchParams.get('apikey');
  if (!key || !apiKeys.has(key)) {
    socket.end('HTTP/1.1 401 Unauthorized\r\n\r\n');
    return;
  }
  realtime.upgrade(req, socket, head);
});

process.on('message', (message) => {
  if (message?.type === 'setFault') {
    faults.set(message.route, message.fault);
    // Dropping the realtime route also cuts the connections that are open now.
    if (message.fault?.kind === 'drop' && 'realtime:websocket'.startsWith(message.route)) realtime.dropAll();
  } else if (message?.type === 'clearFaults') faults.clear();
  else if (message?.type === 'setAuthConfig') Object.assign(auth.config, message.config);
  else if (message?.type === 'reloadSchema') columnCache.clear();
  process.send?.({ type: 'ack', id: message?.id });
});

// A parent that goes away (a test runner killed hard) takes the server and the cluster with it.
process.on('disconnect', () => {
  const orphan = config.orphanCleanup;
  if (orphan) {
    try {
      execFileSync(orphan.pgCtl, ['stop', '-D', orphan.dataDir, '-m', 'immediate'], {
        stdio: 'ignore',
        cwd: orphan.root,
        ...(orphan.account ? { uid: orphan.account.uid, gid: orphan.account.gid } : {})
      });
    } catch {
      // already down
    }
    fs.rmSync(orphan.root, { recursive: true, force: true });
  }
  process.exit(0);
});

async function main() {
  const { rows } = await pool.query('SELECT coalesce(max(id), 0) AS id FROM realtime.changes');
  lastChangeId = Number(rows[0].id);
  const warm = await Promise.all(Array.from({ length: REST_WARM }, () => restPool.connect()));
  for (const client of warm) client.release();
  await listen();
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(config.port, '127.0.0.1', resolve);
  });
  process.send?.({ type: 'ready', port: server.address().port });
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
