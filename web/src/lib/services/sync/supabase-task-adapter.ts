// The hosted `tasks` table and the user's task broadcast channel, as the task service and the task
// store call them. The adapter only translates and reports; queueing and applying belong to its
// callers.
//
// Every request names the signed-in user's id besides relying on the backend's row access rules.
// A broadcast is only a hint that the user's rows changed: the receiving page reads them again
// through those rules instead of trusting a change carried in a message anyone could send.

import type { RealtimeChannel } from '@supabase/supabase-js';
import { normalizeTask, toTaskRow, toUiTask, type TaskChange, type UiTask } from '$lib/models/task';
import { sortTasks } from '$lib/models/task-order';
import {
  debugRealtime,
  dropUserChannel,
  formatSupabaseError,
  freshChannel,
  isRealtimeDebugEnabled,
  joinChannel,
  leaveChannel,
  makePageSourceId,
  remoteError,
  requireSession,
  type BackendErrorFields
} from './supabase-client';

export { BACKEND_NOT_CONFIGURED, debugRealtime, isRealtimeDebugEnabled } from './supabase-client';

const LOG = '[supabaseTaskAdapter]';
const MODULE = 'supabaseTaskAdapter';
const BASIC_COLUMNS = 'id,title,due_date,is_completed,completed_at,created_at,sort_order';
const FULL_COLUMNS = `${BASIC_COLUMNS},recurrence,ink`;
/** Rows per request when reading or writing many: the backend caps a reply's rows. */
const PAGE_ROWS = 1000;
/** Pages of a long read asked for at once, after the first one. */
const READ_PARALLEL = 10;
/** Sort-order updates sent at once. */
const SORT_PARALLEL = 8;

export const pageSourceId = makePageSourceId();
const debugAtLoad = isRealtimeDebugEnabled();

let remoteExtrasSupported: boolean | undefined;
const channels = new Map<string, RealtimeChannel>();

interface RemoteTaskRow {
  id: string;
  title: string;
  due_date: string | null;
  is_completed: boolean;
  completed_at: string | null;
  created_at: string;
  sort_order: number;
  user_id?: string;
  recurrence?: string | null;
  ink?: string | null;
}

/** Resets what the adapter learnt about the table (tests; a page learns it once). */
export function resetTaskAdapterState(): void {
  remoteExtrasSupported = undefined;
  channels.clear();
}

export function toRemoteSortOrder(value: unknown): number {
  if (typeof value !== 'number' || Number.isNaN(value)) return 0;
  const whole = Math.min(2147483647, Math.max(-2147483648, Math.round(value)));
  return whole < 0 ? 0 : whole;
}

export function toRemoteRow(task: UiTask, userId: string, extras: boolean): RemoteTaskRow {
  const { recurrence, ink, ...basic } = toTaskRow(task);
  const row: RemoteTaskRow = { ...basic, sort_order: toRemoteSortOrder(task.sortOrder), user_id: userId };
  return extras ? { ...row, recurrence, ink } : row;
}

/** A page task from a hosted row, normalised as the local copy keeps it. */
export function fromRemoteRow(row: RemoteTaskRow): UiTask {
  return normalizeTask(toUiTask(row));
}

/** True when a table error says the extra columns are missing. */
export function isMissingColumnsError(error: BackendErrorFields): boolean {
  if (error.code === '42703' || error.code === 'PGRST204') return true;
  const text = [error.message, error.details, error.hint].filter(Boolean).join(' ').toLowerCase();
  return /column.*does not exist/.test(text) || text.includes('schema cache');
}

interface Reply<T> {
  data: T | null;
  error: BackendErrorFields | null;
  status: number;
}

function fail(prefix: string, reply: Reply<unknown>): never {
  throw remoteError(`${prefix}${formatSupabaseError(reply.error ?? {})}`, reply.error ?? {}, reply.status);
}

/**
 * Reads every row a page at a time through `readPage(from, to)` (rows `from`…`to`). The rows are
 * counted (`countRows`, null when the backend cannot tell) while the first page is read, and the
 * other pages are read `parallel` at a time as soon as the count is known, rather than one after
 * another; a last page that comes back full means rows were added meanwhile, and reading goes on
 * until a page is short (or brings nothing new). A row seen twice (the list moved between two
 * pages) is kept once. The first refused page is given back as the answer.
 */
export async function readAllPages<T extends { id: string }>(
  readPage: (from: number, to: number) => Promise<Reply<T[]>>,
  countRows: () => Promise<number | null>,
  pageRows: number,
  parallel: number
): Promise<Reply<T[]>> {
  const counted = countRows().catch(() => null);
  const firstPage = readPage(0, pageRows - 1);
  const total = await counted;
  const pages: T[][] = [];
  let refused: Reply<T[]> | null = null;
  // One page past the count, read with the others: a full last page needs no extra round trip.
  const count = total === null || total < pageRows ? 1 : Math.floor(total / pageRows) + 1;
  let next = 1;
  const worker = async () => {
    while (refused === null && next < count) {
      const index = next++;
      const page = await readPage(index * pageRows, (index + 1) * pageRows - 1);
      if (page.error) refused ??= page;
      else pages[index] = page.data ?? [];
    }
  };
  const [first] = await Promise.all([firstPage, ...Array.from({ length: Math.min(parallel, count - 1) }, worker)]);
  if (first.error) return first;
  if (refused) return refused;
  pages[0] = first.data ?? [];
  let last = count - 1;
  let known: Set<string> | null = null;
  while (pages[last].length >= pageRows) {
    last += 1;
    const page = await readPage(last * pageRows, (last + 1) * pageRows - 1);
    if (page.error) return page;
    pages[last] = page.data ?? [];
    // A full page of rows already read means the backend did not take the asked rows: reading
    // on would never end.
    known ??= new Set(pages.slice(0, last).flatMap((rows) => rows.map((row) => row.id)));
    if (pages[last].every((row) => known!.has(row.id))) break;
    for (const row of pages[last]) known.add(row.id);
  }
  const seen = new Set<string>();
  const rows: T[] = [];
  for (const page of pages) {
    for (const row of page) {
      if (seen.has(row.id)) continue;
      seen.add(row.id);
      rows.push(row);
    }
  }
  return { data: rows, error: null, status: first.status };
}

// Every row of the user's, each made a page task as its page arrives; in the table's order page by
// page, and in the page's task order within a page.
async function selectAll(columns: string): Promise<Reply<UiTask[]>> {
  const { client, userId } = await requireSession();
  return readAllPages<UiTask>(
    async (from, to) => {
      const reply = (await client
        .from('tasks')
        .select(columns)
        .eq('user_id', userId)
        .order('is_completed', { ascending: true })
        .order('sort_order', { ascending: true })
        .order('created_at', { ascending: true })
        .order('id', { ascending: true })
        // Rows asked for in a header rather than the address: every page has the same address,
        // so the browser's permission check of the first one (a round trip) serves all the others.
        .setHeader('Range', `${from}-${to}`)) as unknown as Reply<RemoteTaskRow[]>;
      if (reply.error) return { data: null, error: reply.error, status: reply.status };
      // Each page in the page's task order as it arrives, while the others are still on their
      // way: the sort of the whole list then only merges ordered runs, which it does far faster.
      return { data: sortTasks((reply.data ?? []).map(fromRemoteRow)), error: null, status: reply.status };
    },
    async () => {
      const reply = await client.from('tasks').select('id', { count: 'exact', head: true }).eq('user_id', userId);
      return reply.error ? null : reply.count;
    },
    PAGE_ROWS,
    READ_PARALLEL
  );
}

/** The user's tasks, normalised as the local copy keeps them. */
export async function fetchRemoteTasks(): Promise<UiTask[]> {
  const prefix = 'Failed to fetch remote tasks: ';
  if (remoteExtrasSupported !== false) {
    const full = await selectAll(FULL_COLUMNS);
    if (!full.error) {
      remoteExtrasSupported = true;
      return full.data ?? [];
    }
    if (!isMissingColumnsError(full.error)) fail(prefix, full);
    console.warn(`${LOG} Remote schema missing recurrence/ink columns; falling back to base fields.`);
    remoteExtrasSupported = false;
  }
  const basic = await selectAll(BASIC_COLUMNS);
  if (basic.error) fail(prefix, basic);
  return basic.data ?? [];
}

async function upsertRows(rows: RemoteTaskRow[]): Promise<Reply<unknown>> {
  const { client } = await requireSession();
  for (let from = 0; from < rows.length; from += PAGE_ROWS) {
    const reply = (await client.from('tasks').upsert(rows.slice(from, from + PAGE_ROWS), { onConflict: 'id' })) as Reply<unknown>;
    if (reply.error) return reply;
  }
  return { data: null, error: null, status: 200 };
}

export async function upsertRemoteTask(task: UiTask): Promise<void> {
  const { userId } = await requireSession();
  const full = await upsertRows([toRemoteRow(task, userId, true)]);
  if (!full.error) {
    remoteExtrasSupported = true;
    return;
  }
  const text = formatSupabaseError(full.error);
  if (!/42703|schema cache|column/i.test(text)) fail(`Failed to sync task "${task.id}": `, full);
  remoteExtrasSupported = false;
  console.warn(`${LOG} Upsert failed due to missing columns; retrying without recurrence/ink.`);
  const basic = await upsertRows([toRemoteRow(task, userId, false)]);
  if (basic.error) fail(`Failed to sync task "${task.id}" (basic): `, basic);
}

/** Upserts several full rows in as few requests as the backend takes; one failure fails all. */
export async function upsertRemoteTasks(tasks: UiTask[]): Promise<void> {
  if (tasks.length === 0) return;
  const { userId } = await requireSession();
  const prefix = 'Failed to sync tasks: ';
  const full = await upsertRows(tasks.map((task) => toRemoteRow(task, userId, true)));
  if (!full.error) {
    remoteExtrasSupported = true;
    return;
  }
  if (!isMissingColumnsError(full.error)) fail(prefix, full);
  remoteExtrasSupported = false;
  console.warn(`${LOG} Upsert failed due to missing columns; retrying without recurrence/ink.`);
  const basic = await upsertRows(tasks.map((task) => toRemoteRow(task, userId, false)));
  if (basic.error) fail(prefix, basic);
}

export async function deleteRemoteTask(id: string): Promise<void> {
  const { client, userId } = await requireSession();
  const reply = (await client.from('tasks').delete().eq('id', id).eq('user_id', userId)) as Reply<unknown>;
  if (reply.error) fail(`Failed to delete remote task "${id}": `, reply);
}

/**
 * Gives each listed task its position as sort order. Only rows the table already holds are
 * changed: a task it does not hold yet gets its order with its own full row, so a reorder can
 * never leave a partial row behind.
 */
export async function updateRemoteSortOrder(ids: string[]): Promise<void> {
  if (ids.length === 0) return;
  const { client, userId } = await requireSession();
  let next = 0;
  let failure: Reply<unknown> | null = null;
  const worker = async () => {
    while (failure === null && next < ids.length) {
      const position = next++;
      const reply = (await client
        .from('tasks')
        .update({ sort_order: position })
        .eq('id', ids[position])
        .eq('user_id', userId)) as Reply<unknown>;
      if (reply.error) failure ??= reply;
    }
  };
  await Promise.all(Array.from({ length: Math.min(SORT_PARALLEL, ids.length) }, worker));
  if (failure) fail('Failed to update remote sort order: ', failure);
}

export async function clearRemoteTasks(): Promise<void> {
  const { client, userId } = await requireSession();
  const reply = (await client.from('tasks').delete().eq('user_id', userId)) as Reply<unknown>;
  if (reply.error) fail('Failed to clear remote tasks: ', reply);
}

export async function replaceRemoteTasks(tasks: UiTask[]): Promise<void> {
  const { userId } = await requireSession();
  await clearRemoteTasks();
  if (tasks.length === 0) return;
  const prefix = 'Failed to replace remote task snapshot: ';
  const extras = remoteExtrasSupported !== false;
  const first = await upsertRows(tasks.map((task) => toRemoteRow(task, userId, extras)));
  if (!first.error) return;
  if (!extras || !isMissingColumnsError(first.error)) fail(prefix, first);
  remoteExtrasSupported = false;
  console.warn(`${LOG} Replace-all failed due to missing columns; retrying without recurrence/ink.`);
  const basic = await upsertRows(tasks.map((task) => toRemoteRow(task, userId, false)));
  if (basic.error) fail(prefix, basic);
}

interface BroadcastPayload {
  change?: unknown;
  source?: unknown;
  ts?: unknown;
}

/**
 * What a received broadcast means for this page: nothing for its own echo, else a reason to read
 * the rows again. A change carried in the message is never applied.
 */
export function broadcastToChange(payload: BroadcastPayload | null | undefined): TaskChange | null {
  if (payload?.source === pageSourceId) return null;
  return { type: 'REFRESH', reason: 'broadcast' };
}

function newChannel(client: Awaited<ReturnType<typeof requireSession>>['client'], userId: string): Promise<RealtimeChannel> {
  return freshChannel(client, `tasks:${userId}`, { config: { broadcast: { self: false } } });
}

/** Joins the user's task channel; gives the operation that leaves it. */
export async function subscribeToTaskChanges(handler: (change: TaskChange) => void): Promise<() => void> {
  const { client, userId } = await requireSession();
  const trace = (...details: unknown[]) => debugRealtime(MODULE, ...details);
  if (dropUserChannel(channels, client, userId)) trace('detaching existing channel');
  const channel = await newChannel(client, userId);
  trace('subscribing to channel', channel.topic);
  channel.on('broadcast', { event: 'task-refresh' }, ({ payload }) => {
    const change = broadcastToChange(payload as BroadcastPayload);
    if (!change) return;
    trace('broadcast received');
    handler(change);
  });
  await joinChannel(channel, trace);
  trace('channel joined');
  channels.set(userId, channel);
  return () => {
    if (channels.get(userId) === channel) channels.delete(userId);
    void leaveChannel(client, channel);
  };
}

/** Tells the user's other pages that the rows changed. Callers do not wait for it. */
export async function broadcastTaskChange(change: TaskChange): Promise<void> {
  let session: Awaited<ReturnType<typeof requireSession>>;
  try {
    session = await requireSession();
  } catch {
    if (debugAtLoad) console.debug(`${LOG} skipping task broadcast (no session)`);
    return;
  }
  const { client, userId } = session;
  let channel = channels.get(userId);
  if (!channel) {
    channel = await newChannel(client, userId);
    await joinChannel(channel, (...details) => debugRealtime(MODULE, ...details));
    channels.set(userId, channel);
  }
  if (debugAtLoad) console.debug(`${LOG} sending task broadcast`, change.type);
  const result = await channel.send({
    type: 'broadcast',
    event: 'task-refresh',
    payload: { change, source: pageSourceId, ts: new Date().toISOString() }
  });
  if (result !== 'ok') console.warn(`${LOG} task broadcast failed`, result);
}
