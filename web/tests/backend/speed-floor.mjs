// Speed floor of the hosted sync against the local test backend: an account with 10,000 tasks
// and a 5,000-line notes workspace, read the way a first sign-in reads it, and a flush of 1,000
// queued task mutations — each done directly with SQL against the same PostgreSQL (the floor),
// and through the backend's REST interface with the client library from Node (the backend's own
// cost, no page). Prints medians and percentiles.
//
//   node tests/backend/speed-floor.mjs [--runs N] [--only read|flush]
//   QUORVEL_BENCH_PAGE=path/to/module.mjs node tests/backend/speed-floor.mjs
//
// The hook: a module named by QUORVEL_BENCH_PAGE exports
//   measure({ backend, account, runs, only }) → Promise<Record<string, number[]>>
// (sample milliseconds by figure name, e.g. the page's time to a complete list, or to flush the
// queue); each is printed beside the floor. The functions below are exported for such modules.
import { randomUUID } from 'node:crypto';
import { parseArgs } from 'node:util';
import { pathToFileURL } from 'node:url';
import { createClient } from '@supabase/supabase-js';
import { startBackend } from './index.mjs';

const INKS = ['ember', 'lagoon', 'violet', 'forest', 'sunrise', 'midnight', 'coral', 'sky', 'orchid', 'sage', 'copper', 'shadow'];
const RECURRENCES = ['none', 'none', 'none', 'daily', 'weekly', 'monthly'];
export const TASK_COLUMNS = 'id,title,due_date,is_completed,completed_at,created_at,sort_order,recurrence,ink';

/** The stored text of a notes workspace of `lines` lines over a few pages. */
export function workspaceText(lines, now = new Date().toISOString()) {
  const pageCount = 10;
  const pages = [];
  for (let p = 0; p < pageCount; p += 1) {
    const count = Math.floor(lines / pageCount) + (p < lines % pageCount ? 1 : 0);
    const docLines = [];
    for (let i = 0; i < count; i += 1) {
      const n = p * 1000 + i;
      const text =
        i % 25 === 0 ? `## Section ${n}` : i % 7 === 0 ? `- [ ] follow up on item ${n} tomorrow #${INKS[n % 12]}` : `Line ${n} of the notes, with some ordinary words in it.`;
      docLines.push({ id: randomUUID(), text, ink: i % 11 === 0 ? INKS[n % 12] : null });
    }
    pages.push({
      id: p === 0 ? 'inbox' : randomUUID(),
      title: p === 0 ? 'Inbox' : `Page ${p}`,
      document: { version: 2, lines: docLines },
      createdAt: now,
      updatedAt: now
    });
  }
  return JSON.stringify({ version: 1, activePageId: 'inbox', pages });
}

/** One task row as the page writes it. */
export function taskRow(userId, index, base = Date.now()) {
  const completed = index % 5 === 0;
  return {
    id: randomUUID(),
    user_id: userId,
    title: `Task ${index}: call about the quarterly numbers`,
    due_date: index % 3 === 0 ? new Date(base + (index % 60) * 86_400_000).toISOString() : null,
    is_completed: completed,
    completed_at: completed ? new Date(base - index * 1000).toISOString() : null,
    created_at: new Date(base - index * 60_000).toISOString(),
    sort_order: index,
    recurrence: RECURRENCES[index % RECURRENCES.length],
    ink: index % 4 === 0 ? INKS[index % 12] : null
  };
}

/** Signs up an account and fills it with SQL; gives { email, password, userId }. */
export async function seedAccount(backend, { tasks = 10_000, lines = 5_000 } = {}) {
  const email = `bench-${randomUUID()}@example.com`;
  const password = 'bench-password';
  const reply = await fetch(`${backend.url}/auth/v1/signup`, {
    method: 'POST',
    headers: { apikey: backend.anonKey, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password })
  });
  if (!reply.ok) throw new Error(`sign-up failed: ${reply.status} ${await reply.text()}`);
  const userId = (await reply.json()).user.id;
  const rows = Array.from({ length: tasks }, (_, i) => taskRow(userId, i));
  await backend.sql(
    `INSERT INTO public.tasks SELECT * FROM json_populate_recordset(NULL::public.tasks, $1::json)`,
    [JSON.stringify(rows)]
  );
  await backend.sql('INSERT INTO public.scribbles (user_id, content, updated_at) VALUES ($1, $2, now())', [
    userId,
    workspaceText(lines)
  ]);
  await backend.sql('VACUUM ANALYZE public.tasks');
  return { email, password, userId };
}

/** Makes an open connection act as the signed-in user, row rules included, for its whole session. */
export async function actAsUser(pgClient, userId) {
  await pgClient.query("SELECT set_config('role', 'authenticated', false), set_config('request.jwt.claims', $1, false)", [
    JSON.stringify({ sub: userId, role: 'authenticated' })
  ]);
}

/**
 * The floor: the first sign-in's reads with SQL, on a connection acting as the user: the same rows
 * and columns in the same order as the page asks for them, and the notes workspace in the form a
 * client uses (its pages, not the stored text).
 */
export async function sqlRead(pgClient, userId) {
  const tasks = await pgClient.query(
    `SELECT ${TASK_COLUMNS} FROM public.tasks WHERE user_id = $1 ORDER BY is_completed, sort_order, created_at, id`,
    [userId]
  );
  const scribble = await pgClient.query('SELECT content, updated_at FROM public.scribbles WHERE user_id = $1', [userId]);
  const pages = JSON.parse(scribble.rows[0]?.content ?? '{"pages":[]}').pages;
  return { tasks: tasks.rows.length, pages: pages.length };
}

/**
 * The floor of a whole first sign-in: a new connection that signs in with its password (as the
 * page's sign-in does before its reads), acting as the user, then the reads. Gives the time.
 */
export async function sqlSignInAndRead(databaseUrl, userId) {
  const pg = (await import('pg')).default;
  const client = new pg.Client(databaseUrl);
  const start = performance.now();
  await client.connect();
  await actAsUser(client, userId);
  await sqlRead(client, userId);
  const ms = performance.now() - start;
  await client.end();
  return ms;
}

/** The floor: task upserts one statement (one transaction) each, on a connection acting as the user. */
export async function sqlFlush(pgClient, userId, count = 1_000) {
  for (let i = 0; i < count; i += 1) {
    const row = taskRow(userId, 100_000 + i);
    await pgClient.query(
      `INSERT INTO public.tasks (${TASK_COLUMNS},user_id) SELECT ${TASK_COLUMNS},user_id FROM json_populate_record(NULL::public.tasks, $1::json)
       ON CONFLICT (id) DO UPDATE SET title = EXCLUDED.title, due_date = EXCLUDED.due_date, is_completed = EXCLUDED.is_completed,
         completed_at = EXCLUDED.completed_at, created_at = EXCLUDED.created_at, sort_order = EXCLUDED.sort_order,
         recurrence = EXCLUDED.recurrence, ink = EXCLUDED.ink, user_id = EXCLUDED.user_id`,
      [JSON.stringify(row)]
    );
  }
}

export function summarize(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p10: at(0.1), p90: at(0.9), runs: sorted.length };
}

const format = (ms) => (ms >= 100 ? ms.toFixed(0) : ms.toFixed(1)).padStart(8);

/** Prints each figure's samples; a row given as [samples, floor] is also shown as a multiple of its floor. */
export function printFigures(title, figures, floor) {
  console.log(`\n${title}`);
  console.log(`${'figure'.padEnd(52)}${'median'.padStart(8)}${'p10'.padStart(8)}${'p90'.padStart(8)}  × floor`);
  for (const [name, row] of Object.entries(figures)) {
    const [samples, own] = Array.isArray(row[0]) ? row : [row, floor];
    const s = summarize(samples);
    const ratio = own ? (s.median / summarize(own).median).toFixed(2) : '';
    console.log(`${name.padEnd(52)}${format(s.median)}${format(s.p10)}${format(s.p90)}  ${ratio}`);
  }
}

async function time(work) {
  const start = performance.now();
  await work();
  return performance.now() - start;
}

async function main() {
  const { values } = parseArgs({ options: { runs: { type: 'string', default: '9' }, only: { type: 'string' } } });
  const runs = Number(values.runs);
  const only = values.only ?? null;
  if (only !== null && only !== 'read' && only !== 'flush') throw new Error('--only takes read or flush');
  const backend = await startBackend();
  try {
    const account = await seedAccount(backend);
    const pg = (await import('pg')).default;
    const direct = new pg.Client(backend.databaseUrl);
    await direct.connect();
    await actAsUser(direct, account.userId);

    const api = createClient(backend.url, backend.anonKey, { auth: { persistSession: false, autoRefreshToken: false } });
    const signIn = await api.auth.signInWithPassword({ email: account.email, password: account.password });
    if (signIn.error) throw signIn.error;
    const restRead = async () => {
      const [tasks, scribble] = await Promise.all([
        api.from('tasks').select(TASK_COLUMNS).order('is_completed').order('sort_order').order('created_at'),
        api.from('scribbles').select('content,updated_at').eq('user_id', account.userId).maybeSingle()
      ]);
      if (tasks.error || scribble.error || tasks.data.length !== 10_000) throw tasks.error ?? scribble.error ?? new Error('short read');
    };
    const restFlush = async () => {
      for (let i = 0; i < 1_000; i += 1) {
        const { error } = await api.from('tasks').upsert(taskRow(account.userId, 200_000 + i), { onConflict: 'id' });
        if (error) throw error;
      }
    };
    const cleanUp = () => backend.sql('DELETE FROM public.tasks WHERE user_id = $1 AND sort_order >= 100000', [account.userId]);

    await sqlRead(direct, account.userId); // warm the caches once
    const signInFloor = [];
    const readFloor = [];
    const readRest = [];
    const flushFloor = [];
    const flushRest = [];
    for (let i = 0; i < (only === 'flush' ? 0 : runs); i += 1) {
      signInFloor.push(await sqlSignInAndRead(backend.databaseUrl, account.userId));
      readFloor.push(await time(() => sqlRead(direct, account.userId)));
      readRest.push(await time(restRead));
    }
    const flushRuns = Math.max(3, Math.ceil(runs / 3));
    for (let i = 0; i < (only === 'read' ? 0 : flushRuns); i += 1) {
      flushFloor.push(await time(() => sqlFlush(direct, account.userId)));
      await cleanUp();
      flushRest.push(await time(restFlush));
      await cleanUp();
    }

    const page = process.env.QUORVEL_BENCH_PAGE
      ? await (await import(pathToFileURL(process.env.QUORVEL_BENCH_PAGE).href)).measure({ backend, account, runs, only })
      : {};
    const measured = Object.entries(page).filter(([, samples]) => samples.length > 0);
    const pageRead = Object.fromEntries(measured.filter(([name]) => !/flush/i.test(name)));
    const pageFlush = Object.fromEntries(measured.filter(([name]) => /flush/i.test(name)));

    const load = (await import('node:os')).loadavg().map((n) => n.toFixed(1)).join(' ');
    console.log(`local test backend speed floor (ms; load average ${load} on ${(await import('node:os')).cpus().length} cores)`);
    if (only !== 'flush') {
      // The page's whole figure starts at the click on "Sign in", so its floor signs in too; the
      // part after the sign-in's answer is set beside the reads alone.
      const { 'page: of it, signed in to complete list': afterSignIn, ...whole } = pageRead;
      printFigures('first sign-in read: 10,000 tasks + 5,000-line workspace', {
        'SQL floor: sign in (connect) and read': signInFloor,
        'SQL floor: read on an open connection': readFloor,
        'REST through supabase-js from Node (read)': [readRest, readFloor],
        ...whole,
        ...(afterSignIn ? { 'page: of it, signed in to complete list': [afterSignIn, readFloor] } : {})
      }, signInFloor);
    }
    if (only !== 'read') printFigures('flush of 1,000 queued task upserts, one request each', {
      'SQL floor (one statement each)': flushFloor,
      'REST through supabase-js from Node': flushRest,
      ...pageFlush
    }, flushFloor);
    await direct.end();
  } finally {
    await backend.stop();
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  main().catch((error) => {
    console.error(error);
    process.exit(1);
  });
}
