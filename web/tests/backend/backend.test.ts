// The local test backend, driven by the same client library the page uses: accounts and their
// flows, row-level security, realtime delivery, each kind of injected fault, and a crash and
// restart of the server.
import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import fs from 'node:fs';
import net from 'node:net';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import { anonKeyFor, attachBackend, startBackend, type TestBackend } from './index.mjs';

let backend: TestBackend;
const clients: SupabaseClient[] = [];

beforeAll(async () => {
  backend = await startBackend();
});

afterEach(async () => {
  await backend.clearFaults();
  await backend.setAuthConfig({ autoConfirm: true, accessTokenSeconds: 3600 });
  await Promise.all(clients.splice(0).map((c) => c.removeAllChannels()));
});

afterAll(async () => {
  await backend?.stop();
});

function memoryStorage() {
  const items = new Map<string, string>();
  return {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key)
  };
}

function client(): SupabaseClient {
  const c = createClient(backend.url, backend.anonKey, {
    auth: { storage: memoryStorage(), persistSession: true, autoRefreshToken: false, detectSessionInUrl: false, flowType: 'pkce' },
    realtime: { transport: WebSocket as never, timeout: 5_000 }
  });
  clients.push(c);
  return c;
}

let serial = 0;
const newEmail = () => `user${Date.now()}-${serial++}@example.com`;

async function signedUp(): Promise<{ c: SupabaseClient; id: string; email: string }> {
  const c = client();
  const email = newEmail();
  const { data, error } = await c.auth.signUp({ email, password: 'secret-1' });
  expect(error).toBeNull();
  return { c, id: data.user!.id, email };
}

/** A second client signed in to the same account (a second device or page). */
async function secondDevice(email: string): Promise<SupabaseClient> {
  const c = client();
  const { error } = await c.auth.signInWithPassword({ email, password: 'secret-1' });
  expect(error).toBeNull();
  return c;
}

const taskRow = (userId: string, title: string, extra: Record<string, unknown> = {}) => ({
  id: crypto.randomUUID(),
  title,
  user_id: userId,
  due_date: null,
  is_completed: false,
  completed_at: null,
  created_at: new Date().toISOString(),
  sort_order: 0,
  recurrence: 'none',
  ink: null,
  ...extra
});

const until = async (check: () => boolean, ms = 5_000) => {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out waiting');
    await new Promise((r) => setTimeout(r, 25));
  }
};

async function joined(channel: ReturnType<SupabaseClient['channel']>) {
  await new Promise<void>((resolve, reject) => {
    channel.subscribe((status, error) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(error ?? new Error(status));
    });
  });
  return channel;
}

describe('accounts', () => {
  it('signs up with a session, signs in, reads the user, refreshes and signs out', async () => {
    const { c, id, email } = await signedUp();
    const session = (await c.auth.getSession()).data.session!;
    expect(session.user.id).toBe(id);

    const device = await secondDevice(email);
    expect((await device.auth.getUser()).data.user?.email).toBe(email);

    const before = (await device.auth.getSession()).data.session!;
    const refreshed = await device.auth.refreshSession();
    expect(refreshed.error).toBeNull();
    expect(refreshed.data.session!.refresh_token).not.toBe(before.refresh_token);

    await device.auth.signOut();
    const stale = await device.auth.getUser(before.access_token);
    expect(stale.error?.message).toMatch(/session/i);
    // The first device's session ended with the global sign-out too.
    expect((await c.auth.getUser(session.access_token)).error).not.toBeNull();
  });

  it.each([
    ['a wrong password', 'known', 'wrong-password', 'Invalid login credentials'],
    ['an unknown address', 'unknown', 'secret-1', 'Invalid login credentials']
  ])('refuses sign-in with %s', async (_name, who, password, message) => {
    const { email } = await signedUp();
    const c = client();
    const { error, data } = await c.auth.signInWithPassword({ email: who === 'known' ? email : newEmail(), password });
    expect(error?.message).toBe(message);
    expect(data.session).toBeNull();
  });

  it.each([
    ['a short password', 'abc', 'Password should be at least 6 characters.'],
    ['an address already registered', 'secret-1', 'User already registered']
  ])('refuses sign-up with %s', async (_name, password, message) => {
    const { email } = await signedUp();
    const { error } = await client().auth.signUp({ email: password === 'abc' ? newEmail() : email, password });
    expect(error?.message).toBe(message);
  });

  it.each([
    ['a confirmed account', true, null],
    ['an account waiting for confirmation', false, 'Email not confirmed']
  ])('signs in to %s made directly by the test', async (_name, confirmed, message) => {
    const email = newEmail();
    const id = await backend.createUser(email, 'made-elsewhere', { confirmed });
    const { data, error } = await client().auth.signInWithPassword({ email, password: 'made-elsewhere' });
    expect(error?.message ?? null).toBe(message);
    expect(data.user?.id ?? null).toBe(confirmed ? id : null);
  });

  it('rotates refresh tokens and ends the session when an old one comes back after the grace time', async () => {
    const { c } = await signedUp();
    const first = (await c.auth.getSession()).data.session!.refresh_token;
    await c.auth.refreshSession();
    await backend.sql("UPDATE auth.refresh_tokens SET updated_at = now() - interval '1 minute' WHERE token = $1", [first]);
    const replay = await client().auth.refreshSession({ refresh_token: first });
    expect(replay.error?.message).toBe('Invalid Refresh Token: Already Used');
    const current = (await c.auth.getSession()).data.session!.refresh_token;
    expect((await client().auth.refreshSession({ refresh_token: current })).error?.message).toMatch(/Not Found/);
  });

  it('refuses an expired access token on every service until the session is refreshed', async () => {
    await backend.setAuthConfig({ accessTokenSeconds: 1 });
    const { c } = await signedUp();
    const stale = (await c.auth.getSession()).data.session!;
    await backend.setAuthConfig({ accessTokenSeconds: 3600 });
    await new Promise((r) => setTimeout(r, 2_100));

    const rest = await fetch(`${backend.url}/rest/v1/tasks?select=id`, {
      headers: { apikey: backend.anonKey, Authorization: `Bearer ${stale.access_token}` }
    });
    expect(rest.status).toBe(401);
    expect(await rest.json()).toMatchObject({ code: 'PGRST303', message: 'JWT expired' });
    expect((await client().auth.getUser(stale.access_token)).error?.status).toBe(403);
    const channel = client().channel('expired');
    channel.socket.setAuth(stale.access_token);
    await expect(joined(channel)).rejects.toThrow(/exp/);

    const refreshed = await c.auth.refreshSession();
    expect(refreshed.error).toBeNull();
    expect((await c.from('tasks').select('id')).error).toBeNull();
  });

  it('confirms a sign-up through the e-mailed link with a PKCE code, once', async () => {
    await backend.setAuthConfig({ autoConfirm: false });
    const c = client();
    const email = newEmail();
    const signUp = await c.auth.signUp({ email, password: 'secret-1', options: { emailRedirectTo: 'quorvel://auth/callback' } });
    expect(signUp.error).toBeNull();
    expect(signUp.data.session).toBeNull();
    expect((await c.auth.signInWithPassword({ email, password: 'secret-1' })).error?.message).toBe('Email not confirmed');

    const [mail] = await backend.emails(email);
    expect(mail.redirectTo).toBe('quorvel://auth/callback');
    const opened = await fetch(mail.verifyUrl, { redirect: 'manual' });
    expect(opened.status).toBe(303);
    const callback = new URL(opened.headers.get('location')!);
    expect(callback.protocol).toBe('quorvel:');
    const code = callback.searchParams.get('code')!;

    // Another device lacks the code verifier this one kept.
    expect((await client().auth.exchangeCodeForSession(code)).error).not.toBeNull();
    const exchanged = await c.auth.exchangeCodeForSession(code);
    expect(exchanged.error).toBeNull();
    expect(exchanged.data.session?.user.email).toBe(email);

    const again = await fetch(mail.verifyUrl, { redirect: 'manual' });
    expect(new URL(again.headers.get('location')!).hash).toContain('error_code=otp_expired');
  });

  it('confirms a sign-up by its token hash, once', async () => {
    await backend.setAuthConfig({ autoConfirm: false });
    const c = client();
    const email = newEmail();
    await c.auth.signUp({ email, password: 'secret-1' });
    const [mail] = await backend.emails(email);
    const verified = await c.auth.verifyOtp({ token_hash: mail.tokenHash, type: 'signup' });
    expect(verified.error).toBeNull();
    expect(verified.data.session?.user.email).toBe(email);
    const replay = await client().auth.verifyOtp({ token_hash: mail.tokenHash, type: 'signup' });
    expect(replay.error?.message).toBe('Email link is invalid or has expired');
  });

  it('deletes the account and its rows through the edge function', async () => {
    const { c, id, email } = await signedUp();
    expect((await c.from('tasks').insert(taskRow(id, 'gone soon'))).error).toBeNull();
    await c.from('scribbles').upsert({ user_id: id, content: '# Inbox', updated_at: new Date().toISOString() }, { onConflict: 'user_id' });
    const token = (await c.auth.getSession()).data.session!.access_token;

    const anonymous = await client().functions.invoke('delete-account');
    expect(anonymous.error).not.toBeNull();

    const { data, error } = await c.functions.invoke('delete-account', { headers: { Authorization: `Bearer ${token}` } });
    expect(error).toBeNull();
    expect(data).toEqual({ success: true });
    const left = await backend.sql(
      'SELECT (SELECT count(*) FROM public.tasks WHERE user_id = $1)::int + (SELECT count(*) FROM public.scribbles WHERE user_id = $1)::int AS n',
      [id]
    );
    expect(left[0].n).toBe(0);
    expect((await client().auth.signInWithPassword({ email, password: 'secret-1' })).error?.message).toBe('Invalid login credentials');
  });
});

describe('tables and row-level security', () => {
  it("keeps each user's rows to that user", async () => {
    const a = await signedUp();
    const b = await signedUp();
    const row = taskRow(a.id, 'only for A');
    expect((await a.c.from('tasks').upsert(row, { onConflict: 'id' })).error).toBeNull();

    expect((await a.c.from('tasks').select('id,title')).data).toEqual([{ id: row.id, title: 'only for A' }]);
    expect((await b.c.from('tasks').select('id')).data).toEqual([]);
    expect((await client().from('tasks').select('id')).data).toEqual([]);

    // B's delete by id touches nothing; B's upsert of A's id is refused by the row policy.
    await b.c.from('tasks').delete().eq('id', row.id);
    const hijack = await b.c.from('tasks').upsert({ ...row, user_id: b.id, title: 'stolen' }, { onConflict: 'id' });
    expect(hijack.error?.code).toBe('42501');
    expect(await backend.sql('SELECT title FROM public.tasks WHERE id = $1', [row.id])).toEqual([{ title: 'only for A' }]);
  });

  it.each([
    ['a row for another user', (id: string) => taskRow(crypto.randomUUID(), 'x', { user_id: crypto.randomUUID() }), '42501', 403],
    ['an id that is not a UUID', (id: string) => taskRow(id, 'x', { id: 'task-1' }), '22P02', 400],
    ['a partial row of a new task', (id: string) => ({ id: crypto.randomUUID(), user_id: id, sort_order: 2 }), '23502', 400],
    ['a column the table lacks', (id: string) => taskRow(id, 'x', { colour: 'red' }), '42703', 400]
  ])('answers %s with PostgreSQL’s SQLSTATE', async (_name, row, code, status) => {
    const a = await signedUp();
    const result = await a.c.from('tasks').upsert(row(a.id), { onConflict: 'id' });
    expect(result.error?.code).toBe(code);
    expect(result.status).toBe(status);
    expect(result.error?.message).toBeTruthy();
  });

  it.each([
    ['an unknown filter operator', '/rest/v1/tasks?id=near.1', {}, undefined, 400, { code: 'PGRST100' }],
    ['a body that is not JSON', '/rest/v1/tasks', { method: 'POST' }, '{oops', 400, { code: 'PGRST102' }],
    ['a table that does not exist', '/rest/v1/user_setting?select=payload', {}, undefined, 404, { code: '42P01' }],
    ['no API key', '/rest/v1/tasks', { apikey: null }, undefined, 401, { message: 'No API key found in request' }],
    ['a token not signed by the service', '/rest/v1/tasks', { token: 'e30.e30.c2ln' }, undefined, 401, { code: 'PGRST301' }]
  ] as const)('answers a request with %s as the hosted service does', async (_name, path, how, body, status, expected) => {
    const headers: Record<string, string> = { 'Content-Type': 'application/json' };
    if (!('apikey' in how)) headers.apikey = backend.anonKey;
    if ('token' in how) headers.Authorization = `Bearer ${how.token}`;
    const reply = await fetch(`${backend.url}${path}`, { method: 'method' in how ? how.method : 'GET', headers, body });
    expect(reply.status).toBe(status);
    expect(await reply.json()).toMatchObject(expected);
  });

  it('keeps hostile text as data in bodies, filters and lists', async () => {
    const a = await signedUp();
    const titles = ["x'); DROP TABLE public.tasks; --", 'a,b', 'c"d', "e'f", '</script><b>', 'tab\tnew\nline ✓', "x' OR '1'='1"];
    const rows = titles.map((title, i) => taskRow(a.id, title, { sort_order: i }));
    expect((await a.c.from('tasks').upsert(rows, { onConflict: 'id' })).error).toBeNull();
    expect((await a.c.from('tasks').select('title').order('sort_order')).data!.map((r) => r.title)).toEqual(titles);
    const listed = await a.c.from('tasks').select('title').in('title', ['a,b', 'c"d', "e'f"]).order('sort_order');
    expect(listed.data!.map((r) => r.title)).toEqual(['a,b', 'c"d', "e'f"]);
    expect((await a.c.from('tasks').select('title').eq('title', "x' OR '1'='1")).data).toEqual([{ title: "x' OR '1'='1" }]);
    expect((await a.c.from('tasks').select('title').eq('title', "nothing' OR '1'='1")).data).toEqual([]);

    const injected = await fetch(`${backend.url}/rest/v1/tasks?select=${encodeURIComponent('id);DROP TABLE public.tasks;--')}`, {
      headers: { apikey: backend.anonKey }
    });
    expect(injected.status).toBe(400);
    expect(await backend.sql('SELECT count(*)::int AS n FROM public.tasks WHERE user_id = $1', [a.id])).toEqual([{ n: titles.length }]);
  });

  it('upserts, updates, filters, orders and deletes as the page asks', async () => {
    const a = await signedUp();
    const rows = [
      taskRow(a.id, 'b', { sort_order: 2 }),
      taskRow(a.id, 'a', { sort_order: 1 }),
      taskRow(a.id, 'done', { is_completed: true, sort_order: 0 })
    ];
    expect((await a.c.from('tasks').upsert(rows, { onConflict: 'id' })).status).toBe(201);
    const ordered = await a.c.from('tasks').select('title').order('is_completed').order('sort_order').order('created_at');
    expect(ordered.data!.map((r) => r.title)).toEqual(['a', 'b', 'done']);

    await a.c.from('tasks').update({ sort_order: 5 }).in('id', [rows[1].id]);
    const updated = await a.c.from('tasks').upsert({ ...rows[0], title: 'b2' }, { onConflict: 'id' }).select('title,sort_order');
    expect(updated.data).toEqual([{ title: 'b2', sort_order: 2 }]);
    expect((await a.c.from('tasks').select('title').order('sort_order', { ascending: false }).limit(1)).data).toEqual([{ title: 'a' }]);

    await a.c.from('tasks').delete().eq('user_id', a.id).eq('is_completed', true);
    expect((await a.c.from('tasks').select('id', { count: 'exact' })).count).toBe(2);
    const counted = await a.c.from('tasks').select('id', { count: 'exact', head: true }).eq('user_id', a.id);
    expect([counted.error, counted.count, counted.data]).toEqual([null, 2, null]);

    const settings = { theme: 'dark' };
    await a.c.from('user_settings').upsert({ user_id: a.id, payload: settings }, { onConflict: 'user_id' });
    await a.c.from('user_settings').upsert({ user_id: a.id, payload: { theme: 'light' } }, { onConflict: 'user_id' });
    expect((await a.c.from('user_settings').select('payload').eq('user_id', a.id).maybeSingle()).data).toEqual({ payload: { theme: 'light' } });
  });

  // A read can name its rows in a Range header (items, inclusive) instead of limit and offset.
  it.each([
    ['0-1', 200, ['t0', 't1']],
    ['2-3', 200, ['t2', 't3']],
    ['3-', 200, ['t3', 't4']],
    ['4-9', 200, ['t4']],
    ['7-8', 200, []],
    ['bytes=0-1', 200, ['t0', 't1', 't2', 't3', 't4']],
    ['3-2', 416, null]
  ])('reads the rows a Range header of %s names', async (range, status, titles) => {
    const a = await signedUp();
    await a.c.from('tasks').upsert(
      Array.from({ length: 5 }, (_, i) => taskRow(a.id, `t${i}`, { sort_order: i })),
      { onConflict: 'id' }
    );
    const reply = await a.c.from('tasks').select('title').eq('user_id', a.id).order('sort_order').setHeader('Range', range);
    expect(reply.status).toBe(status);
    expect(reply.data?.map((row) => row.title) ?? null).toEqual(titles);
  });
});

describe('realtime', () => {
  it("delivers a user's row changes to that user's other clients only", async () => {
    const a = await signedUp();
    const a2 = await secondDevice(a.email);
    const b = await signedUp();
    const seenByA2: Array<{ eventType: string; title?: string }> = [];
    const seenByB: Array<{ eventType: string; title?: string }> = [];
    const listen = (c: SupabaseClient, name: string, into: typeof seenByA2) =>
      joined(
        c
          .channel(name)
          .on('postgres_changes', { event: '*', schema: 'public', table: 'tasks' }, (p) =>
            into.push({ eventType: p.eventType, title: (p.new as { title?: string }).title ?? (p.old as { title?: string }).title })
          )
      );
    await listen(a2, 'tasks-a2', seenByA2);
    await listen(b.c, 'tasks-b', seenByB);

    const row = taskRow(a.id, 'from A');
    await a.c.from('tasks').insert(row);
    await a.c.from('tasks').update({ title: 'from A, renamed' }).eq('id', row.id);
    await a.c.from('tasks').delete().eq('id', row.id);
    await until(() => seenByA2.length === 3);
    expect(seenByA2).toEqual([
      { eventType: 'INSERT', title: 'from A' },
      { eventType: 'UPDATE', title: 'from A, renamed' },
      { eventType: 'DELETE', title: 'from A, renamed' }
    ]);

    // B's subscription works (it sees B's own row) but never saw A's.
    await b.c.from('tasks').insert(taskRow(b.id, 'from B'));
    await until(() => seenByB.some((e) => e.title === 'from B'));
    expect(seenByB).toEqual([{ eventType: 'INSERT', title: 'from B' }]);
  });

  it('applies the row filter of a subscription', async () => {
    const a = await signedUp();
    const a2 = await secondDevice(a.email);
    const seen: unknown[] = [];
    await joined(
      a2
        .channel(`scribbles:${a.id}`)
        .on('postgres_changes', { event: '*', schema: 'public', table: 'scribbles', filter: `user_id=eq.${a.id}` }, (p) => seen.push(p.new))
    );
    await a.c.from('scribbles').upsert({ user_id: a.id, content: 'hello', updated_at: '2026-01-02T03:04:05.000Z' }, { onConflict: 'user_id' });
    await until(() => seen.length === 1);
    expect(seen[0]).toMatchObject({ user_id: a.id, content: 'hello' });
  });

  it('relays broadcasts to the other members of a topic, not back to the sender', async () => {
    const a = await signedUp();
    const a2 = await secondDevice(a.email);
    const topic = `tasks:${a.id}`;
    const got: unknown[] = [];
    const echoed: unknown[] = [];
    await joined(a2.channel(topic).on('broadcast', { event: 'task-refresh' }, (m) => got.push(m.payload)));
    const sender = await joined(
      a.c.channel(topic, { config: { broadcast: { self: false } } }).on('broadcast', { event: 'task-refresh' }, (m) => echoed.push(m.payload))
    );
    const payload = { change: { type: 'REFRESH', reason: 'reset' }, source: 'page-1', ts: new Date().toISOString() };
    expect(await sender.send({ type: 'broadcast', event: 'task-refresh', payload })).toBe('ok');
    await until(() => got.length === 1);
    expect(got).toEqual([payload]);
    expect(echoed).toEqual([]);
  });
});

describe('faults', () => {
  const insert = (c: SupabaseClient, row: object, ms = 1_500) =>
    c.from('tasks').insert(row).abortSignal(AbortSignal.timeout(ms));
  const count = async (id: string) => (await backend.sql('SELECT count(*)::int AS n FROM public.tasks WHERE id = $1', [id]))[0].n;

  it.each([
    ['hang before', { kind: 'hang' }, 0, /AbortError|aborted/i],
    ['hang after the commit', { kind: 'hang', when: 'after' }, 1, /AbortError|aborted/i],
    ['drop before', { kind: 'drop' }, 0, /fetch failed|socket|terminated/i],
    ['drop after the commit', { kind: 'drop', when: 'after' }, 1, /fetch failed|socket|terminated/i],
    ['a 503', { kind: 'status', status: 503 }, 0, /Service Unavailable/],
    ['a 500 after the commit', { kind: 'status', status: 500, when: 'after' }, 1, /Internal Server Error/]
  ] as const)('%s on the route', async (_name, fault, rowsAfter, message) => {
    const a = await signedUp();
    await backend.setFault('rest:tasks:POST', fault);
    const row = taskRow(a.id, 'faulty');
    const result = await insert(a.c, row);
    expect(result.error?.message ?? '').toMatch(message);
    expect(await count(row.id)).toBe(rowsAfter);
    // Other routes and methods are untouched.
    expect((await a.c.from('tasks').select('id')).error).toBeNull();
  });

  it('raises a chosen SQLSTATE from PostgreSQL inside the request', async () => {
    const a = await signedUp();
    await backend.setFault('rest:tasks', { kind: 'sqlstate', code: '40001', message: 'could not serialize access' });
    const row = taskRow(a.id, 'retry me');
    const result = await a.c.from('tasks').insert(row);
    expect(result.error).toMatchObject({ code: '40001', message: 'could not serialize access' });
    expect(result.status).toBe(500);
    expect(await count(row.id)).toBe(0);
  });

  it('clears a fault limited to a number of requests by itself', async () => {
    const a = await signedUp();
    await backend.setFault('rest', { kind: 'status', status: 502, times: 1 });
    expect((await a.c.from('tasks').select('id')).status).toBe(502);
    expect((await a.c.from('tasks').select('id')).status).toBe(200);
  });

  it('faults the auth and function routes', async () => {
    const { email } = await signedUp();
    await backend.setFault('auth:token:password', { kind: 'status', status: 503 });
    const refused = await client().auth.signInWithPassword({ email, password: 'secret-1' });
    expect(refused.error?.status).toBe(503);
    await backend.setFault('auth:token:password', null);
    const c = await secondDevice(email);
    await backend.setFault('functions:delete-account', { kind: 'drop' });
    const token = (await c.auth.getSession()).data.session!.access_token;
    const deletion = await c.functions.invoke('delete-account', { headers: { Authorization: `Bearer ${token}` } });
    expect(deletion.error?.name).toBe('FunctionsFetchError');
  });

  it('cuts open realtime connections and refuses new ones while the socket route drops', async () => {
    const a = await signedUp();
    const statuses: string[] = [];
    const channel = a.c.channel('watch');
    await new Promise<void>((resolve) =>
      channel.subscribe((status) => {
        statuses.push(status);
        if (status === 'SUBSCRIBED') resolve();
      })
    );
    await backend.setFault('realtime:websocket', { kind: 'drop' });
    await until(() => !a.c.realtime.isConnected());
    await backend.setFault('realtime:websocket', null);
    await until(() => a.c.realtime.isConnected() && statuses.filter((s) => s === 'SUBSCRIBED').length >= 2, 15_000);
  });
});

describe('a crash of the server', () => {
  it('keeps the data and the port across kill and restart, the database included', async () => {
    const a = await signedUp();
    const row = taskRow(a.id, 'survivor');
    await a.c.from('tasks').insert(row);

    await backend.kill();
    const down = await a.c.from('tasks').select('id').abortSignal(AbortSignal.timeout(2_000));
    expect(down.error).not.toBeNull();
    await backend.restart();
    expect((await a.c.from('tasks').select('title')).data).toEqual([{ title: 'survivor' }]);

    // A commit acknowledged just before PostgreSQL itself crashes is kept too.
    await a.c.from('tasks').insert(taskRow(a.id, 'last word', { sort_order: 1 }));
    await backend.kill({ database: true });
    await backend.restart();
    expect((await a.c.from('tasks').select('title').order('sort_order')).data).toEqual([{ title: 'survivor' }, { title: 'last word' }]);
    // The session made before both crashes is still good.
    expect((await a.c.auth.getUser()).data.user?.id).toBe(a.id);
  });
});

describe('realtime across a crash', () => {
  it('resubscribes a client after the server comes back and delivers what follows', async () => {
    const a = await signedUp();
    const a2 = await secondDevice(a.email);
    const seen: string[] = [];
    let subscribed = 0;
    a2.channel('tasks-after-crash')
      .on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'tasks' }, (p) => seen.push((p.new as { title: string }).title))
      .subscribe((status) => {
        if (status === 'SUBSCRIBED') subscribed += 1;
      });
    await until(() => subscribed === 1);
    await backend.kill();
    await backend.restart();
    await until(() => subscribed === 2, 20_000);
    await a.c.from('tasks').insert(taskRow(a.id, 'after the crash'));
    await until(() => seen.length === 1);
    expect(seen).toEqual(['after the crash']);
  });
});

describe('start and stop', () => {
  it('removes its folder and frees its port when stopped', async () => {
    const other = await startBackend();
    const { port } = new URL(other.url);
    const root = other.clusterRoot;
    expect(fs.existsSync(root)).toBe(true);
    await other.stop();
    expect(fs.existsSync(root)).toBe(false);
    const refused = await new Promise<boolean>((resolve) => {
      const socket = net.connect(Number(port), '127.0.0.1');
      socket.once('connect', () => (socket.destroy(), resolve(false)));
      socket.once('error', () => resolve(true));
    });
    expect(refused).toBe(true);
  });

  it('gives fixed keys for a fixed secret and lends its controls to other processes', async () => {
    const jwtSecret = 'a-fixed-secret-for-a-page-built-in-advance';
    const owner = await startBackend({ jwtSecret, control: true });
    try {
      expect(owner.anonKey).toBe(await anonKeyFor(jwtSecret));
      const attached = attachBackend({
        url: owner.url,
        anonKey: owner.anonKey,
        serviceKey: owner.serviceKey,
        controlUrl: owner.controlUrl!,
        controlToken: owner.controlToken!
      });
      expect(await attached.sql('SELECT 1 + 1 AS two')).toEqual([{ two: 2 }]);
      await attached.setFault('auth', { kind: 'status', status: 502 });
      const refused = await fetch(`${owner.url}/auth/v1/health`, { headers: { apikey: owner.anonKey } });
      expect(refused.status).toBe(502);
      await expect(attached.setFault('auth', { kind: 'nonsense' } as never)).rejects.toThrow(/unknown fault/);
      const stranger = await fetch(owner.controlUrl!, { method: 'POST', body: JSON.stringify({ cmd: 'sql', text: 'SELECT 1' }) });
      expect(stranger.status).toBe(403);
    } finally {
      await owner.stop();
    }
  });
});
