// The page's only road to task data. The tasks are kept by the page's task backend (the native
// task store in the desktop shell, the browser cache elsewhere); after every local change the
// hosted step runs through `syncOrQueue`, whose outcome never fails the operation: a change that
// failed locally is never queued, and one that succeeded locally is never undone.

import { isValidTaskId, normalizeTask, type TaskMutation, type UiTask } from '$lib/models/task';
import { afterNextPaint } from '$lib/utils/next-frame';
import { errorMessage } from './native-bridge';
import { clearScribbleMutations } from './sync/scribble-sync-queue';
import { backendConfig } from './sync/supabase-client';
import { clearRemoteTasks, fetchRemoteTasks } from './sync/supabase-task-adapter';
import {
  clearTaskQueue,
  dropTaskMutations,
  enqueueTaskMutation,
  flushTaskQueue,
  isRemoteSyncSuppressed,
  listFailedTaskMutations,
  listTaskMutations,
  refusedTasks,
  syncOrQueue,
  taskQueueActivity,
  type FailedTaskMutation,
  type QueuedTaskMutation,
  unsendableReason
} from './sync/task-sync-queue';
import { PartialTaskChangeError } from './partial-change';
import { taskBackend } from './task-backend';

const LOG = '[taskService]';

export interface ResetResult {
  remoteCleared: boolean;
}

async function hostedStep(mutation: TaskMutation): Promise<void> {
  try {
    await syncOrQueue(mutation);
  } catch (error) {
    console.warn(`${LOG} Could not queue task change:`, error);
  }
}

/** Syncs a task the backend has just stored and hands it back. */
async function synced(task: UiTask): Promise<UiTask> {
  await hostedStep({ type: 'upsert', task });
  return task;
}

/**
 * The tasks read for the list. `keep` says whether they may be shown and must be called in the same
 * step as showing them: the account's list is taken as the local copy only when nothing changed here
 * since it was read (it is then written to the local copy in the background, after the next frame);
 * the local copy may always be shown.
 */
export interface LoadedTasks {
  tasks: UiTask[];
  /** True when the tasks came from the account rather than the local copy. */
  hosted: boolean;
  keep(): boolean;
}

// Local changes started (each counted when it starts) and still running; with the queue's own
// count of entries added and sent they tell whether anything changed here since a read began.
let changesStarted = 0;
let changesRunning = 0;
// The background write of the account's list to the local copy, while one is pending; local work
// waits for it. Without one, a read goes out at once: the first load's read then leaves while the
// page is still mounting, and its reply is there for the first frame.
let localCopyWritten: Promise<void> | null = null;

const changeMark = () => `${changesStarted}/${taskQueueActivity()}`;

/** Runs a local change after any pending write of the local copy, counting it while it runs. */
function localChange<A extends unknown[], R>(change: (...args: A) => Promise<R>): (...args: A) => Promise<R> {
  return async (...args) => {
    changesStarted += 1;
    changesRunning += 1;
    try {
      if (localCopyWritten) await localCopyWritten;
      return await change(...args);
    } finally {
      changesRunning -= 1;
    }
  };
}

/** Runs a read of the local copy after any pending write of it. */
function afterLocalCopy<R>(read: () => Promise<R>): () => Promise<R> {
  return () => (localCopyWritten ? localCopyWritten.then(read) : read());
}

const localTasks = afterLocalCopy(() => taskBackend().list());

function hostedTasks(tasks: UiTask[], mark: string): LoadedTasks {
  return {
    tasks,
    hosted: true,
    keep() {
      // A change begun, queued or sent since the read began may be missing from what was read.
      if (changesRunning > 0 || changeMark() !== mark) return false;
      const written: Promise<void> = (localCopyWritten ?? Promise.resolve())
        .then(() => afterNextPaint())
        .then(() => taskBackend().replaceAll(tasks))
        .catch((error) => console.warn(`${LOG} Failed to update local task cache:`, error))
        .finally(() => {
          if (localCopyWritten === written) localCopyWritten = null;
        });
      localCopyWritten = written;
      return true;
    }
  };
}

/**
 * The account's list as this device may take it: the tasks that refused changes hold keep their
 * local copy (present or deleted), and a refused clear or replacement keeps the whole local list.
 */
function withRefusedKept(hosted: UiTask[], local: UiTask[], failed: readonly FailedTaskMutation[]): UiTask[] {
  const refused = refusedTasks(failed);
  if (refused.all) return local;
  return [...hosted.filter((task) => !refused.ids.has(task.id)), ...local.filter((task) => refused.ids.has(task.id))];
}

/**
 * The account's list, or null when there is none to take: a build without a backend, the page-wide
 * switch, no session, a backend that failed or did not answer, or changes still waiting to be sent
 * (the local copy is newer then).
 */
async function loadHostedTasks(): Promise<LoadedTasks | null> {
  if (isRemoteSyncSuppressed() || backendConfig() === null) return null;
  try {
    await flushTaskQueue();
    const mark = changeMark();
    const [remote, failed] = await Promise.all([fetchRemoteTasks(), listFailedTaskMutations()]);
    // A change queued meanwhile is newer than what was read: the local list keeps it.
    if ((await listTaskMutations()).length !== 0) return null;
    return hostedTasks(failed.length === 0 ? remote : withRefusedKept(remote, await localTasks(), failed), mark);
  } catch (error) {
    if (!/no active supabase session/i.test(errorMessage(error))) {
      console.warn(`${LOG} Remote task fetch failed, falling back to local cache:`, error);
    }
    return null;
  }
}

/** The account's list when it can be had, else the local copy. */
async function loadTasks(): Promise<LoadedTasks> {
  return (await loadHostedTasks()) ?? { tasks: await localTasks(), hosted: false, keep: () => true };
}

async function createTask(
  title: string,
  dueDate: string | null = null,
  recurrence = 'none',
  ink: string | null = null
): Promise<UiTask> {
  return synced(await taskBackend().create({ title, dueDate: dueDate ?? null, recurrence, ink }));
}

async function toggleTaskCompletion(id: string): Promise<UiTask> {
  try {
    return synced(await taskBackend().toggleCompletion(id));
  } catch (error) {
    // A completion stored without its next date is still a local change: sync what is stored.
    if (error instanceof PartialTaskChangeError) await synced(error.task);
    throw error;
  }
}

async function updateTaskTitle(id: string, title: string): Promise<UiTask> {
  return synced(await taskBackend().updateTitle(id, title));
}

async function updateTaskRecurrence(id: string, recurrence: string | null | undefined): Promise<UiTask> {
  return synced(await taskBackend().updateRecurrence(id, recurrence ?? 'none'));
}

async function updateTaskInk(id: string, ink: string | null | undefined): Promise<UiTask> {
  return synced(await taskBackend().updateInk(id, ink ?? null));
}

async function updateTaskDueDate(id: string, dueDate: string | null | undefined): Promise<UiTask> {
  return synced(await taskBackend().updateDueDate(id, dueDate ?? null));
}

async function duplicateTask(id: string): Promise<UiTask> {
  return synced(await taskBackend().duplicate(id));
}

async function deleteTask(id: string): Promise<void> {
  // A browser delete of an id that is not in the cache has nothing to sync.
  if (!(await taskBackend().delete(id))) return;
  await hostedStep({ type: 'delete', id });
}

async function updateTaskSortOrder(ids: string[]): Promise<void> {
  await taskBackend().updateSortOrder(ids);
  await hostedStep({ type: 'sort', ids });
}

async function importTasks(): Promise<UiTask[]> {
  const tasks = await taskBackend().importAll();
  await hostedStep({ type: 'replaceAll', tasks });
  return tasks;
}

function exportTasks(): Promise<string> {
  return taskBackend().exportAll();
}

async function resetTasksEverywhere(): Promise<ResetResult> {
  const backend = taskBackend();
  const native = backend.native;
  console.info(`${LOG} resetTasksEverywhere starting`, { native });
  let localError: unknown = null;
  let remoteCleared = true;
  let preserveQueues = false;

  try {
    await backend.clear();
    console.info(native ? `${LOG} local task cache cleared` : `${LOG} web task cache cleared`);
  } catch (error) {
    localError = error;
    console.error(native ? `${LOG} failed to clear local cache` : `${LOG} failed to clear web cache`, error);
  }

  try {
    await clearRemoteTasks();
    console.info(`${LOG} remote tasks cleared successfully`);
  } catch (error) {
    remoteCleared = false;
    preserveQueues = true;
    console.warn(`${LOG} failed to clear remote tasks`, error);
    console.info(`${LOG} queuing remote clear mutation for retry`);
    try {
      await enqueueTaskMutation({ type: 'clear' });
    } catch (queueError) {
      console.error(`${LOG} failed to queue remote clear mutation`, queueError);
    }
  }

  if (localError !== null) preserveQueues = true;
  console.info(`${LOG} clearing mutation queues via command`);
  if (!preserveQueues) {
    await backend.clearMutationQueues();
    const outcomes = await Promise.allSettled([clearTaskQueue(), clearScribbleMutations()]);
    for (const outcome of outcomes) {
      if (outcome.status === 'rejected') {
        console.warn(`${LOG} failed to reset sync queues after clearing tasks`, outcome.reason);
      }
    }
  } else if (native) {
    console.info(`${LOG} preserving task mutation queue to retry remote clear`);
  } else {
    console.info(`${LOG} preserving in-memory task queue to retry remote clear`);
  }

  if (localError !== null) throw localError instanceof Error ? localError : new Error(errorMessage(localError));
  return { remoteCleared };
}

async function replaceLocalTasks(tasks: UiTask[]): Promise<void> {
  await taskBackend().replaceAll(tasks.map((task) => normalizeTask(task)));
}

async function flushPendingMutations(): Promise<void> {
  try {
    await flushTaskQueue();
  } catch (error) {
    throw error instanceof Error ? error : new Error('Failed to flush pending mutations');
  }
}

/** The id that makes a queued entry unusable, or undefined when every id it carries is valid. */
function invalidQueuedId(entry: TaskMutation): { id: string; warning: string } | undefined {
  // An entry of no known shape is the flush's to set aside, not this check's.
  if (unsendableReason(entry) !== null) return undefined;
  switch (entry.type) {
    case 'upsert':
      return isValidTaskId(entry.task?.id) ? undefined : { id: String(entry.task?.id), warning: 'Dropping queued upsert for invalid id' };
    case 'delete':
      return isValidTaskId(entry.id) ? undefined : { id: String(entry.id), warning: 'Dropping queued delete for invalid id' };
    case 'sort': {
      const bad = (entry.ids ?? []).find((id) => !isValidTaskId(id));
      return bad === undefined ? undefined : { id: String(bad), warning: 'Dropping queued sort mutation due to invalid id' };
    }
    case 'replaceAll': {
      const bad = (entry.tasks ?? []).find((task) => !isValidTaskId(task?.id));
      return bad === undefined ? undefined : { id: String(bad?.id), warning: 'Dropping queued replaceAll mutation due to invalid id' };
    }
    default:
      return undefined;
  }
}

/** Drops queued entries whose ids are not task ids; writes the queue back only when one was dropped. */
export function pruneTaskQueue(): Promise<QueuedTaskMutation[]> {
  return dropTaskMutations((entry) => {
    const invalid = invalidQueuedId(entry);
    if (invalid) console.warn(`${LOG} ${invalid.warning} "${invalid.id}".`);
    return invalid !== undefined;
  });
}

export const taskService = {
  loadTasks,
  loadHostedTasks,
  /** The local copy alone. */
  loadLocalTasks: localTasks,
  createTask: localChange(createTask),
  toggleTaskCompletion: localChange(toggleTaskCompletion),
  updateTaskTitle: localChange(updateTaskTitle),
  updateTaskRecurrence: localChange(updateTaskRecurrence),
  updateTaskInk: localChange(updateTaskInk),
  updateTaskDueDate: localChange(updateTaskDueDate),
  duplicateTask: localChange(duplicateTask),
  deleteTask: localChange(deleteTask),
  updateTaskSortOrder: localChange(updateTaskSortOrder),
  importTasks: localChange(importTasks),
  exportTasks: afterLocalCopy(exportTasks),
  resetTasksEverywhere: localChange(resetTasksEverywhere),
  replaceLocalTasks: localChange(replaceLocalTasks),
  flushPendingMutations
};
