// The task mutation queue (`task-mutations.json`, key `mutations`) and the wrapper every task
// change goes through on its way to the hosted backend.
//
// A change is written to the queue before anything is sent, and leaves it only once the backend
// has accepted it, so a page closed while a request hangs loses nothing: the next flush sends it.
// Changes the backend refuses for good (see `isPermanentFailure`), and entries this page cannot
// send at all (an unknown type written by another version, a hand-edited entry of the wrong
// shape), move to the kept list of failed changes (key `failed`) instead of blocking everything
// queued after them. A refused change is still a local change: while the failed list holds it,
// the account's list never replaces that task here (see `refusedTasks`).
//
// Upserts queued next to each other are sent in one request, which keeps a long queue (a day of
// offline work) from taking one round trip per change.
//
// Queue file reads and writes run one at a time; a flush holds that turn only to read the queue and
// to take a sent entry out, never while a request is out, so an append made during a hanging
// request is written at once.

import type { TaskMutation } from '$lib/models/task';
import { ValueStore, type ReadableValue } from '$lib/stores/value-store.svelte';
import { handleError } from '../handle-error';
import { openStore as openPageStore, type StoreHandle } from '../store-adapter';
import { assertQueueReleased, loadQueueOwner, TASK_QUEUE_FILE } from './queue-owner';
import { backendConfig, isPermanentFailure, NO_SESSION } from './supabase-client';
import {
  clearRemoteTasks,
  deleteRemoteTask,
  replaceRemoteTasks,
  updateRemoteSortOrder,
  upsertRemoteTask,
  upsertRemoteTasks
} from './supabase-task-adapter';

export type QueuedTaskMutation = TaskMutation & { queuedAt: string };

/** A change the backend refused for good (or one no version of the backend could take), kept. */
export interface FailedTaskMutation {
  mutation: QueuedTaskMutation;
  error: string;
  failedAt: string;
  /** The user chose to keep it on this device: no longer shown as a refusal, still never replaced. */
  kept?: boolean;
}

/** The tasks whose local copy the account's list must not replace while refused changes wait. */
export interface RefusedTasks {
  /** A refused clear or replacement of the whole list: the local list stands as it is. */
  all: boolean;
  ids: Set<string>;
}

const LOG = '[taskSyncQueue]';
/** Queued upserts sent in one request at most. */
const UPSERT_BATCH = 200;

/** True while the page-wide switch turns every hosted step off (set by the demo scripts). */
export function isRemoteSyncSuppressed(): boolean {
  return Boolean((globalThis as { __QUORVEL_SUPPRESS_REMOTE_SYNC__?: unknown }).__QUORVEL_SUPPRESS_REMOTE_SYNC__);
}

/** The text of an error: its message, a text itself, else its JSON. */
export function errorText(error: unknown): string {
  if (error === null || error === undefined) return '';
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

/** An error that no retry can cure (a malformed id). */
export function isFatalSyncError(error: unknown): boolean {
  const text = errorText(error);
  return /invalid input syntax for type uuid/i.test(text) || /code\s+22P02/i.test(text);
}

function isSignedOut(error: unknown): boolean {
  return errorText(error).toLowerCase().includes(NO_SESSION.toLowerCase());
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

const idOf = (entry: TaskMutation): string | undefined =>
  !isObject(entry) ? undefined : entry.type === 'upsert' ? entry.task?.id : entry.type === 'delete' ? entry.id : undefined;

const isTaskLike = (value: unknown) => isObject(value) && typeof value.id === 'string';
const isTextList = (value: unknown) => Array.isArray(value) && value.every((item) => typeof item === 'string');

/**
 * Why a stored entry can never be sent by this page (an unknown type, or a known one of the wrong
 * shape), or null when it can.
 */
export function unsendableReason(entry: unknown): string | null {
  if (!isObject(entry)) return 'Malformed queued change';
  switch (entry.type) {
    case 'upsert':
      return isTaskLike(entry.task) ? null : 'Malformed queued change (upsert without a task)';
    case 'delete':
      return typeof entry.id === 'string' ? null : 'Malformed queued change (delete without an id)';
    case 'sort':
      return isTextList(entry.ids) ? null : 'Malformed queued change (sort without ids)';
    case 'clear':
      return null;
    case 'replaceAll':
      return Array.isArray(entry.tasks) && entry.tasks.every(isTaskLike) ? null : 'Malformed queued change (replaceAll without tasks)';
    default:
      return `Unsupported mutation type ${String(entry.type)}`;
  }
}

/** The tasks refused changes hold to their local copy (an entry of unknown shape holds none). */
export function refusedTasks(failed: readonly FailedTaskMutation[]): RefusedTasks {
  const refused: RefusedTasks = { all: false, ids: new Set() };
  for (const { mutation } of failed) {
    if (unsendableReason(mutation) !== null) continue;
    switch (mutation.type) {
      case 'upsert':
        refused.ids.add(mutation.task.id);
        break;
      case 'delete':
        refused.ids.add(mutation.id);
        break;
      case 'sort':
        for (const id of mutation.ids) refused.ids.add(id);
        break;
      case 'clear':
      case 'replaceAll':
        refused.all = true;
        break;
    }
  }
  return refused;
}

/** The queue after a new entry: the entries it makes pointless are removed, it is appended. */
export function coalesce(queue: QueuedTaskMutation[], entry: QueuedTaskMutation): QueuedTaskMutation[] {
  let kept: QueuedTaskMutation[];
  switch (entry.type) {
    case 'replaceAll':
      kept = [];
      break;
    case 'clear':
      kept = queue.filter((held) => isObject(held) && held.type === 'replaceAll');
      break;
    case 'delete':
    case 'upsert': {
      const id = idOf(entry);
      kept = queue.filter((held) => !(isObject(held) && (held.type === 'upsert' || held.type === 'delete') && idOf(held) === id));
      break;
    }
    case 'sort':
      kept = queue.filter((held) => !isObject(held) || held.type !== 'sort');
      break;
    default:
      kept = [...queue];
  }
  return [...kept, entry];
}

export interface RemoteTaskOperations {
  upsertRemoteTask(task: Extract<TaskMutation, { type: 'upsert' }>['task']): Promise<void>;
  upsertRemoteTasks(tasks: Extract<TaskMutation, { type: 'upsert' }>['task'][]): Promise<void>;
  deleteRemoteTask(id: string): Promise<void>;
  updateRemoteSortOrder(ids: string[]): Promise<void>;
  clearRemoteTasks(): Promise<void>;
  replaceRemoteTasks(tasks: Extract<TaskMutation, { type: 'replaceAll' }>['tasks']): Promise<void>;
}

export interface TaskSyncQueueDeps {
  openStore: (fileName: string) => Promise<StoreHandle>;
  remote: RemoteTaskOperations;
  now: () => Date;
  /** Whether the build names a backend at all; one that names none has nowhere to send to. */
  configured: () => boolean;
  /** Hears, after a flush, how many changes it moved to the failed list (none: not called). */
  refused?: (count: number) => void;
  /** Settles once the account queued changes belong to is known; waited for before queueing. */
  ownerKnown?: () => Promise<void>;
}

// A stored file may give an object's keys back in another order.
function canonical(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(canonical);
  if (value === null || typeof value !== 'object') return value;
  const record = value as Record<string, unknown>;
  return Object.fromEntries(Object.keys(record).sort().map((key) => [key, canonical(record[key])]));
}

const entryKey = (entry: QueuedTaskMutation) => JSON.stringify(canonical(entry));

export function createTaskSyncQueue(deps: TaskSyncQueueDeps) {
  let turn: Promise<unknown> = Promise.resolve();
  let flushing: Promise<void> | null = null;
  // Bumped whenever entries are written to or taken out of the queue.
  let activity = 0;
  /** Counts the writes of the failed list, so the sync status can follow it. */
  const failedListWrites = new ValueStore(0);

  /** Runs a read-modify-write of the queue file after every earlier one. */
  function exclusive<T>(work: (file: StoreHandle) => Promise<T>): Promise<T> {
    const run = turn.then(async () => work(await deps.openStore(TASK_QUEUE_FILE)));
    turn = run.catch(() => undefined);
    return run;
  }

  async function read(file: StoreHandle): Promise<QueuedTaskMutation[]> {
    const stored = await file.get<unknown>('mutations');
    return Array.isArray(stored) ? (stored as QueuedTaskMutation[]) : [];
  }

  async function readFailed(file: StoreHandle): Promise<FailedTaskMutation[]> {
    const stored = await file.get<unknown>('failed');
    return Array.isArray(stored) ? (stored as FailedTaskMutation[]) : [];
  }

  async function write(file: StoreHandle, key: 'mutations' | 'failed', value: unknown[]): Promise<void> {
    if (key === 'mutations') activity += 1;
    await file.set(key, value);
    await file.save();
    if (key === 'failed') failedListWrites.set(failedListWrites.current + 1);
  }

  async function enqueueTaskMutation(mutation: TaskMutation): Promise<void> {
    await deps.ownerKnown?.();
    return exclusive(async (file) => {
      const entry = { ...mutation, queuedAt: deps.now().toISOString() } as QueuedTaskMutation;
      await write(file, 'mutations', coalesce(await read(file), entry));
    });
  }

  function replay(entry: QueuedTaskMutation): Promise<void> {
    switch (entry.type) {
      case 'upsert':
        return deps.remote.upsertRemoteTask(entry.task);
      case 'delete':
        return deps.remote.deleteRemoteTask(entry.id);
      case 'sort':
        return deps.remote.updateRemoteSortOrder(entry.ids);
      case 'clear':
        return deps.remote.clearRemoteTasks();
      case 'replaceAll':
        return deps.remote.replaceRemoteTasks(entry.tasks);
      default:
        return Promise.reject(new Error(`Unsupported mutation type ${(entry as { type?: unknown }).type}`));
    }
  }

  // Takes sent or refused entries out of the queue (an append may have removed some already). An
  // accepted change of a task also ends the refusals of that task: the account now has it.
  function settle(entries: QueuedTaskMutation[], failure?: { error: string }): Promise<void> {
    return exclusive(async (file) => {
      const settled = new Set(entries.map(entryKey));
      const queue = await read(file);
      const kept = queue.filter((held) => !settled.has(entryKey(held)));
      if (kept.length !== queue.length) await write(file, 'mutations', kept);
      const failed = await readFailed(file);
      if (failure !== undefined) {
        for (const entry of entries) failed.push({ mutation: entry, error: failure.error, failedAt: deps.now().toISOString() });
        await write(file, 'failed', failed);
        return;
      }
      const accepted = new Set(entries.map(idOf).filter((id): id is string => id !== undefined));
      if (accepted.size === 0 || failed.length === 0) return;
      const left = failed.filter((held) => {
        const id = idOf(held.mutation);
        return id === undefined || !accepted.has(id);
      });
      if (left.length !== failed.length) await write(file, 'failed', left);
    });
  }

  const refusedForGood = (error: unknown) => isFatalSyncError(error) || isPermanentFailure(error);

  // Sends one entry; a refusal for good moves it to the failed list (and gives true), anything
  // else fails the flush.
  async function sendOne(entry: QueuedTaskMutation): Promise<boolean> {
    const unsendable = unsendableReason(entry);
    if (unsendable !== null) {
      console.error(`${LOG} Moving a queued change this page cannot send to the failed list:`, unsendable, entry);
      await settle([entry], { error: unsendable });
      return true;
    }
    try {
      await replay(entry);
    } catch (error) {
      if (!refusedForGood(error)) throw error;
      console.error(`${LOG} Dropping mutation after fatal Supabase error:`, error);
      await settle([entry], { error: errorText(error) });
      return true;
    }
    await settle([entry]);
    return false;
  }

  async function runFlush(): Promise<void> {
    assertQueueReleased();
    let refused = 0;
    try {
      for (;;) {
        const queue = await exclusive(read);
        if (queue.length === 0) return;
        // Upserts next to each other go out together; a refused batch is sent again one by one, so
        // only a refused entry moves to the failed list and the entries before it are not held back.
        let run = 0;
        while (run < queue.length && run < UPSERT_BATCH && queue[run]?.type === 'upsert' && unsendableReason(queue[run]) === null) run += 1;
        if (run < 2) {
          if (await sendOne(queue[0])) refused += 1;
          continue;
        }
        const batch = queue.slice(0, run) as Extract<QueuedTaskMutation, { type: 'upsert' }>[];
        try {
          await deps.remote.upsertRemoteTasks(batch.map((entry) => entry.task));
        } catch {
          // One by one, the entries before the failing one still go, and the flush stops there.
          for (const entry of batch) if (await sendOne(entry)) refused += 1;
          continue;
        }
        await settle(batch);
      }
    } finally {
      if (refused > 0) deps.refused?.(refused);
    }
  }

  /** Sends the queue in order; one flush at a time (a call during one gives that one). */
  function flushTaskQueue(): Promise<void> {
    flushing ??= runFlush().finally(() => {
      flushing = null;
    });
    return flushing;
  }

  /**
   * Queues a task change and starts sending the queue. The change is written before anything is
   * sent and stays until the backend takes it, so a failure only delays it, and the caller does
   * not wait for the backend (a hanging request never holds up the page). A build without a
   * backend queues nothing: the queue could only grow. Fails only when the change could not be
   * queued.
   */
  async function syncOrQueue(mutation: TaskMutation): Promise<void> {
    if (isRemoteSyncSuppressed() || !deps.configured()) return;
    await enqueueTaskMutation(mutation);
    flushTaskQueue().catch((error) => {
      if (!isSignedOut(error)) console.warn('Supabase sync failed; queuing mutation for later retry:', error);
    });
  }

  /**
   * Drops the entries `unusable` names, reading and writing the queue in one turn, so an entry
   * appended meanwhile is never lost; gives the entries kept.
   */
  function dropTaskMutations(unusable: (entry: QueuedTaskMutation) => boolean): Promise<QueuedTaskMutation[]> {
    return exclusive(async (file) => {
      const queue = await read(file);
      const kept = queue.filter((entry) => !unusable(entry));
      if (kept.length !== queue.length) await write(file, 'mutations', kept);
      return kept;
    });
  }

  /** Marks every refused change as kept on this device (still never replaced by the account's list). */
  function keepFailedTaskMutations(): Promise<void> {
    return exclusive(async (file) => {
      const failed = await readFailed(file);
      if (failed.some((held) => !held.kept)) await write(file, 'failed', failed.map((held) => ({ ...held, kept: true })));
    });
  }

  /**
   * Puts the refused changes back in the queue, before what was queued since (a newer change of
   * the same task still wins), and sends the queue. What is refused again returns to the list.
   */
  async function retryFailedTaskMutations(): Promise<void> {
    await exclusive(async (file) => {
      const failed = await readFailed(file);
      // An entry this page cannot send at all would only come back.
      const again = failed.filter((held) => unsendableReason(held.mutation) === null);
      if (again.length === 0) return;
      const queue = [...again.map((held) => held.mutation), ...(await read(file))].reduce<QueuedTaskMutation[]>(
        (held, entry) => (unsendableReason(entry) === null ? coalesce(held, entry) : [...held, entry]),
        []
      );
      await write(file, 'mutations', queue);
      await write(file, 'failed', failed.filter((held) => !again.includes(held)));
    });
    await flushTaskQueue();
  }

  return {
    syncOrQueue,
    dropTaskMutations,
    keepFailedTaskMutations,
    retryFailedTaskMutations,
    /** A count that changes whenever the queue does: a read that saw it unchanged saw no queue change. */
    taskQueueActivity: () => activity,
    failedListWrites: failedListWrites as ReadableValue<number>,
    enqueueTaskMutation,
    flushTaskQueue,
    listTaskMutations: () => exclusive(read),
    clearTaskQueue: () => exclusive((file) => write(file, 'mutations', [])),
    replaceTaskQueue: (mutations: QueuedTaskMutation[]) => exclusive((file) => write(file, 'mutations', mutations)),
    listFailedTaskMutations: () => exclusive(readFailed),
    clearFailedTaskMutations: () => exclusive((file) => write(file, 'failed', []))
  };
}

export type TaskSyncQueue = ReturnType<typeof createTaskSyncQueue>;

const queue = createTaskSyncQueue({
  openStore: openPageStore,
  remote: { upsertRemoteTask, upsertRemoteTasks, deleteRemoteTask, updateRemoteSortOrder, clearRemoteTasks, replaceRemoteTasks },
  now: () => new Date(),
  configured: () => backendConfig() !== null,
  ownerKnown: loadQueueOwner,
  refused: (count) =>
    handleError(new Error(`${count} task changes refused`), {
      toast:
        count === 1
          ? 'The sync service refused a task change. It is kept on this device: see Account & Sync in Settings.'
          : `The sync service refused ${count} task changes. They are kept on this device: see Account & Sync in Settings.`
    })
});

export const {
  syncOrQueue,
  dropTaskMutations,
  keepFailedTaskMutations,
  retryFailedTaskMutations,
  taskQueueActivity,
  failedListWrites,
  enqueueTaskMutation,
  flushTaskQueue,
  listTaskMutations,
  clearTaskQueue,
  replaceTaskQueue,
  listFailedTaskMutations,
  clearFailedTaskMutations
} = queue;
