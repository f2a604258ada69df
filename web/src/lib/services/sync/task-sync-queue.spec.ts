import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TaskMutation, UiTask } from '$lib/models/task';
import { MemoryStore, type StoreHandle } from '../store-adapter';
import { accountSignedIn, resetQueueOwner } from './queue-owner';
import { RemoteError } from './supabase-client';
import {
  coalesce,
  createTaskSyncQueue,
  isFatalSyncError,
  refusedTasks,
  type QueuedTaskMutation,
  type RemoteTaskOperations
} from './task-sync-queue';

const task = (id: string, title = id): UiTask => ({
  id,
  title,
  dueDate: null,
  isCompleted: false,
  completedAt: null,
  createdAt: '2026-01-01T00:00:00.000Z',
  sortOrder: 0,
  recurrence: 'none',
  ink: null
});

const stamp = (entry: TaskMutation): QueuedTaskMutation => ({ ...entry, queuedAt: '2026-01-01T00:00:00.000Z' }) as QueuedTaskMutation;
const up = (id: string) => stamp({ type: 'upsert', task: task(id) });
const del = (id: string) => stamp({ type: 'delete', id });
const sort = (...ids: string[]) => stamp({ type: 'sort', ids });
const clear = () => stamp({ type: 'clear' });
const replaceAll = (...ids: string[]) => stamp({ type: 'replaceAll', tasks: ids.map((id) => task(id)) });

function describeEntry(entry: QueuedTaskMutation): string {
  switch (entry.type) {
    case 'upsert':
      return `upsert ${entry.task.id}`;
    case 'delete':
      return `delete ${entry.id}`;
    case 'sort':
      return `sort ${entry.ids.join('')}`;
    case 'replaceAll':
      return `replaceAll ${entry.tasks.map((held) => held.id).join('')}`;
    default:
      return entry.type;
  }
}

describe('coalescing a new entry into the queue', () => {
  it.each([
    ['a delete drops the upserts of its task', [up('A'), del('B'), sort('AB')], del('A'), ['delete B', 'sort AB', 'delete A']],
    ['a clear keeps only replaceAll entries', [replaceAll('X'), up('A')], clear(), ['replaceAll X', 'clear']],
    ['a replaceAll is alone', [replaceAll('X'), clear()], replaceAll('Y'), ['replaceAll Y']],
    ['an upsert drops the delete and upsert of its task', [del('A'), up('B'), up('A')], up('A'), ['upsert B', 'upsert A']],
    ['a sort drops earlier sorts only', [sort('AB'), up('C'), sort('BA')], sort('CBA'), ['upsert C', 'sort CBA']],
    ['other tasks are untouched', [up('B')], del('A'), ['upsert B', 'delete A']]
  ])('%s', (_name, queue, entry, expected) => {
    expect(coalesce(queue, entry).map(describeEntry)).toEqual(expected);
  });
});

describe('which errors can never succeed', () => {
  it.each([
    ['invalid input syntax for type uuid: "x"', true],
    ['Failed to sync task "x": code 22P02 — bad', true],
    ['CODE   22p02', true],
    ['code 23505', false],
    ['No active Supabase session', false]
  ])('%s', (text, fatal) => {
    expect(isFatalSyncError(new Error(text))).toBe(fatal);
  });
});

interface Fixture {
  file: MemoryStore;
  sent: string[];
  /** Sizes of the batched upsert requests. */
  batches: number[];
  remote: RemoteTaskOperations;
  queue: ReturnType<typeof createTaskSyncQueue>;
  /** Failure (or a promise to wait on) per entry description, used once. */
  answers: Map<string, unknown>;
}

function fixture(file = new MemoryStore(), configured = true): Fixture {
  const sent: string[] = [];
  const batches: number[] = [];
  const answers = new Map<string, unknown>();
  const answer = async (name: string) => {
    const planned = answers.get(name);
    answers.delete(name);
    if (planned instanceof Promise) await planned;
    else if (planned !== undefined) throw planned;
    sent.push(name);
  };
  const remote: RemoteTaskOperations = {
    upsertRemoteTask: (held) => answer(`upsert ${held.id}`),
    // One request: a planned answer of any of its tasks answers it all.
    upsertRemoteTasks: async (tasks) => {
      const names = tasks.map((held) => `upsert ${held.id}`);
      const planned = names.find((name) => answers.has(name));
      if (planned) {
        const answerOf = answers.get(planned);
        if (answerOf instanceof Promise) {
          answers.delete(planned);
          await answerOf;
        } else throw answerOf;
      }
      sent.push(...names);
      batches.push(names.length);
    },
    deleteRemoteTask: (id) => answer(`delete ${id}`),
    updateRemoteSortOrder: (ids) => answer(`sort ${ids.join('')}`),
    clearRemoteTasks: () => answer('clear'),
    replaceRemoteTasks: (tasks) => answer(`replaceAll ${tasks.map((held) => held.id).join('')}`)
  };
  let tick = 0;
  const queue = createTaskSyncQueue({
    openStore: async () => file as StoreHandle,
    remote,
    now: () => new Date(Date.UTC(2026, 0, 1, 0, 0, 0, tick++)),
    configured: () => configured
  });
  return { file, sent, batches, remote, queue, answers };
}

// Queues an upsert of A and starts a flush whose request for it hangs until `release` is called.
async function flushWhileAHangs(f: Fixture): Promise<{ flushing: Promise<void>; release: () => void }> {
  let release!: () => void;
  f.answers.set('upsert A', new Promise<void>((resolve) => (release = resolve)));
  await f.queue.enqueueTaskMutation(up('A'));
  const flushing = f.queue.flushTaskQueue();
  await vi.waitFor(() => expect(f.answers.has('upsert A')).toBe(false));
  return { flushing, release };
}

const pending = async (f: Fixture) => (await f.queue.listTaskMutations()).map(describeEntry);

beforeEach(() => {
  resetQueueOwner();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => vi.restoreAllMocks());

describe('flushing the task queue', () => {
  it('sends the entries in order and empties the queue', async () => {
    const f = fixture();
    for (const entry of [up('A'), del('B'), sort('AC')]) await f.queue.enqueueTaskMutation(entry);
    await f.queue.flushTaskQueue();
    expect(f.sent).toEqual(['upsert A', 'delete B', 'sort AC']);
    expect(await pending(f)).toEqual([]);
  });

  it('stops at a retryable failure, keeping the failing entry and those after it', async () => {
    const f = fixture();
    for (const id of ['A', 'B', 'C']) await f.queue.enqueueTaskMutation(up(id));
    f.answers.set('upsert B', new RemoteError('Failed to sync task "B": upstream down', null, 503));
    await expect(f.queue.flushTaskQueue()).rejects.toThrow('upstream down');
    expect(f.sent).toEqual(['upsert A']);
    expect(await pending(f)).toEqual(['upsert B', 'upsert C']);
  });

  it.each([
    ['a malformed id (22P02)', new RemoteError('code 22P02 — invalid input syntax for type uuid', '22P02', 400)],
    ['a constraint refusal (23514)', new RemoteError('code 23514 — check violation', '23514', 400)],
    ['a row-access refusal (42501)', new RemoteError('code 42501 — row-level security', '42501', 403)],
    ['a plain 4xx', new RemoteError('payload too large', null, 413)]
  ])('moves %s to the failed list and goes on with the next entry', async (_name, refusal) => {
    const f = fixture();
    for (const id of ['A', 'B', 'C']) await f.queue.enqueueTaskMutation(up(id));
    f.answers.set('upsert A', refusal);
    await f.queue.flushTaskQueue();
    expect(f.sent).toEqual(['upsert B', 'upsert C']);
    expect(await pending(f)).toEqual([]);
    const failed = await f.queue.listFailedTaskMutations();
    expect(failed.map((entry) => describeEntry(entry.mutation))).toEqual(['upsert A']);
    expect(failed[0].error).toBe(refusal.message);
  });

  it.each([
    ['an expired session (401)', new RemoteError('JWT expired', '42501', 401)],
    ['a timeout (408)', new RemoteError('timeout', null, 408)],
    ['too many requests (429)', new RemoteError('slow down', null, 429)],
    ['a server error (500)', new RemoteError('boom', 'XX000', 500)],
    ['a network failure', new RemoteError('TypeError: Failed to fetch', null, null)],
    ['no session', new Error('No active Supabase session')],
    ['a missing column (42703)', new RemoteError('column ink does not exist', '42703', 400)]
  ])('keeps the entry queued after %s', async (_name, failure) => {
    const f = fixture();
    await f.queue.enqueueTaskMutation(up('A'));
    f.answers.set('upsert A', failure);
    await expect(f.queue.flushTaskQueue()).rejects.toBe(failure);
    expect(await pending(f)).toEqual(['upsert A']);
    expect(await f.queue.listFailedTaskMutations()).toEqual([]);
  });

  it('writes a change made while a request hangs at once, and sends it after the hanging one', async () => {
    const f = fixture();
    const { flushing, release } = await flushWhileAHangs(f);
    // The page could close here: both changes are in the file.
    await f.queue.enqueueTaskMutation(up('B'));
    expect(await pending(f)).toEqual(['upsert A', 'upsert B']);
    release();
    await flushing;
    expect(f.sent).toEqual(['upsert A', 'upsert B']);
    expect(await pending(f)).toEqual([]);
  });

  it('leaves an entry in the file until the backend took it, so a new page sends it', async () => {
    const file = new MemoryStore();
    const first = fixture(file);
    first.answers.set('upsert A', new Promise<void>(() => {})); // never answers: the page is closed
    await first.queue.enqueueTaskMutation(up('A'));
    void first.queue.flushTaskQueue();
    await vi.waitFor(() => expect(first.answers.has('upsert A')).toBe(false));
    const next = fixture(file);
    await next.queue.flushTaskQueue();
    expect(next.sent).toEqual(['upsert A']);
    expect(await pending(next)).toEqual([]);
  });

  it('gives a newer change of the same task the last word when it arrives during the send', async () => {
    const f = fixture();
    const { flushing, release } = await flushWhileAHangs(f);
    await f.queue.enqueueTaskMutation(del('A'));
    release();
    await flushing;
    expect(f.sent).toEqual(['upsert A', 'delete A']);
  });

  it('sends neighbouring upserts in one request and the rest one by one, in order', async () => {
    const f = fixture();
    for (const entry of [up('A'), up('B'), up('C'), del('D'), up('E'), sort('AE')]) await f.queue.enqueueTaskMutation(entry);
    await f.queue.flushTaskQueue();
    expect(f.sent).toEqual(['upsert A', 'upsert B', 'upsert C', 'delete D', 'upsert E', 'sort AE']);
    expect(f.batches).toEqual([3]);
  });

  it('runs one flush at a time', async () => {
    const f = fixture();
    await f.queue.enqueueTaskMutation(up('A'));
    await Promise.all([f.queue.flushTaskQueue(), f.queue.flushTaskQueue()]);
    expect(f.sent).toEqual(['upsert A']);
  });

  it('reads a missing or mistyped key as the empty queue', async () => {
    const f = fixture();
    await f.file.set('mutations', { not: 'a list' });
    expect(await f.queue.listTaskMutations()).toEqual([]);
    await f.queue.flushTaskQueue();
    expect(f.sent).toEqual([]);
  });

  it('sends nothing while the queue waits for a decision about another account', async () => {
    const f = fixture();
    accountSignedIn('user-a');
    accountSignedIn('user-b');
    await f.queue.enqueueTaskMutation(up('A'));
    await expect(f.queue.flushTaskQueue()).rejects.toThrow('another account');
    expect(f.sent).toEqual([]);
    expect(await pending(f)).toEqual(['upsert A']);
  });
});

describe('entries this page cannot send', () => {
  it.each<[string, unknown, string]>([
    ['an unknown type', { type: 'archive', id: 'A', queuedAt: 'x' }, 'Unsupported mutation type archive'],
    ['an upsert without a task', { type: 'upsert', queuedAt: 'x' }, 'Malformed queued change (upsert without a task)'],
    ['a sort whose ids are no list', { type: 'sort', ids: 'AB', queuedAt: 'x' }, 'Malformed queued change (sort without ids)'],
    ['no object at all', null, 'Malformed queued change']
  ])('move to the failed list when %s is queued, and the rest still goes', async (_name, entry, error) => {
    const f = fixture();
    await f.queue.replaceTaskQueue([up('A'), entry as QueuedTaskMutation, up('B')]);
    await f.queue.enqueueTaskMutation(del('C'));
    await f.queue.flushTaskQueue();
    expect(f.sent).toEqual(['upsert A', 'upsert B', 'delete C']);
    expect(await pending(f)).toEqual([]);
    expect(await f.queue.listFailedTaskMutations()).toEqual([expect.objectContaining({ mutation: entry, error })]);
  });
});

describe('refused changes', () => {
  const refusal = () => new RemoteError('code 23514 — check violation', '23514', 400);

  it('are sent again before what was queued since, a newer change of the same task winning', async () => {
    const f = fixture();
    f.answers.set('upsert A', refusal());
    f.answers.set('delete B', refusal());
    for (const entry of [up('A'), del('B')]) await f.queue.enqueueTaskMutation(entry);
    await f.queue.flushTaskQueue();
    expect(f.sent).toEqual([]);
    f.answers.set('upsert C', new RemoteError('boom', null, 503));
    await f.queue.enqueueTaskMutation(up('C'));
    await f.queue.enqueueTaskMutation(up('B'));
    await expect(f.queue.flushTaskQueue()).rejects.toThrow('boom');
    await f.queue.retryFailedTaskMutations();
    expect(f.sent).toEqual(['upsert A', 'upsert C', 'upsert B']);
    expect(await f.queue.listFailedTaskMutations()).toEqual([]);
  });

  it('end when a later change of their task is accepted, and are kept on the device when asked', async () => {
    const f = fixture();
    f.answers.set('upsert A', refusal());
    f.answers.set('upsert B', refusal());
    for (const entry of [up('A'), up('B')]) await f.queue.enqueueTaskMutation(entry);
    await f.queue.flushTaskQueue();
    await f.queue.keepFailedTaskMutations();
    await f.queue.enqueueTaskMutation(del('A'));
    await f.queue.flushTaskQueue();
    const failed = await f.queue.listFailedTaskMutations();
    expect(failed.map((held) => [describeEntry(held.mutation), held.kept])).toEqual([['upsert B', true]]);
  });

  it.each<[string, QueuedTaskMutation[], boolean, string[]]>([
    ['upserts and deletes hold their task', [up('A'), del('B')], false, ['A', 'B']],
    ['a sort holds every task it orders', [sort('C', 'D')], false, ['C', 'D']],
    ['a clear holds the whole list', [clear(), up('A')], true, ['A']],
    ['a replacement holds the whole list', [replaceAll('E')], true, []],
    ['an entry of unknown shape holds nothing', [{ type: 'archive', id: 'A' } as never], false, []]
  ])('hold the local copy of their tasks: %s', (_name, entries, all, ids) => {
    const held = refusedTasks(entries.map((mutation) => ({ mutation, error: 'x', failedAt: 'x' })));
    expect(held.all).toBe(all);
    expect([...held.ids].sort()).toEqual(ids);
  });
});

describe('syncOrQueue', () => {
  afterEach(() => {
    delete (globalThis as { __QUORVEL_SUPPRESS_REMOTE_SYNC__?: unknown }).__QUORVEL_SUPPRESS_REMOTE_SYNC__;
  });

  it('queues the change before sending it and keeps it when sending fails', async () => {
    const f = fixture();
    f.answers.set('upsert A', new Error('No active Supabase session'));
    await f.queue.syncOrQueue({ type: 'upsert', task: task('A') });
    await f.queue.flushTaskQueue().catch(() => undefined);
    expect(await pending(f)).toEqual(['upsert A']);
    expect(console.warn).not.toHaveBeenCalled();
    f.answers.set('upsert B', new RemoteError('boom', null, 502));
    await f.queue.syncOrQueue({ type: 'upsert', task: task('B') });
    await vi.waitFor(() => expect(console.warn).toHaveBeenCalled());
    expect(console.warn).toHaveBeenCalledWith('Supabase sync failed; queuing mutation for later retry:', expect.any(Error));
    expect(f.sent).toEqual(['upsert A']);
    expect(await pending(f)).toEqual(['upsert B']);
  });

  it('sends older queued changes first', async () => {
    const f = fixture();
    await f.queue.enqueueTaskMutation(up('A'));
    await f.queue.syncOrQueue({ type: 'delete', id: 'B' });
    await f.queue.flushTaskQueue();
    expect(f.sent).toEqual(['upsert A', 'delete B']);
  });

  it('gives the caller back at once while the request hangs', async () => {
    const f = fixture();
    f.answers.set('upsert A', new Promise<void>(() => {}));
    await f.queue.syncOrQueue({ type: 'upsert', task: task('A') });
    expect(await pending(f)).toEqual(['upsert A']);
  });

  it('does nothing at all while the page-wide switch is on', async () => {
    const f = fixture();
    (globalThis as { __QUORVEL_SUPPRESS_REMOTE_SYNC__?: unknown }).__QUORVEL_SUPPRESS_REMOTE_SYNC__ = true;
    await f.queue.syncOrQueue({ type: 'upsert', task: task('A') });
    expect(await pending(f)).toEqual([]);
    expect(f.sent).toEqual([]);
  });

  it('queues nothing in a build without a backend', async () => {
    const f = fixture(new MemoryStore(), false);
    await f.queue.syncOrQueue({ type: 'upsert', task: task('A') });
    expect(await pending(f)).toEqual([]);
  });

  it('fails when the change cannot be queued', async () => {
    const f = fixture();
    vi.spyOn(f.file, 'save').mockRejectedValue(new Error('disk full'));
    await expect(f.queue.syncOrQueue({ type: 'upsert', task: task('A') })).rejects.toThrow('disk full');
  });
});

describe('the account queued changes belong to', () => {
  it.each([
    ['the first account on a device takes what was queued', [], 'a', false],
    ['the same account again', ['a'], 'a', false],
    ['another account than the last', ['a'], 'b', true],
    ['back to the last account after another was held', ['a', 'b'], 'a', false]
  ])('%s', (_name, before, next, held) => {
    for (const id of before) accountSignedIn(id);
    expect(accountSignedIn(next)).toBe(held);
  });
});
