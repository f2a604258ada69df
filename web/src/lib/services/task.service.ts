// The page's only road to task data. Inside the desktop shell every operation is a native command;
// in a plain browser the tasks live in the browser cache. After every local change the hosted step
// runs through `syncOrQueue`, whose outcome never fails the operation: a change that failed locally
// is never queued, and one that succeeded locally is never undone.

import {
  advanceRecurringTask,
  computeNextRecurringDueDate
} from '$lib/models/task-recurrence';
import {
  generateTaskId,
  isValidTaskId,
  normalizeTask,
  toTaskRow,
  toUiTask,
  type TaskMutation,
  type TaskRow,
  type UiTask
} from '$lib/models/task';
import { invokeLenient, invokeStrict, isNativeShell } from './native-bridge';
import { clearScribbleMutations } from './sync/scribble-sync-queue';
import {
  clearRemoteTasks,
  deleteRemoteTask,
  fetchRemoteTasks,
  replaceRemoteTasks,
  updateRemoteSortOrder,
  upsertRemoteTask
} from './sync/supabase-task-adapter';
import {
  clearTaskQueue,
  enqueueTaskMutation,
  flushTaskQueue,
  isRemoteSyncSuppressed,
  listTaskMutations,
  replaceTaskQueue,
  syncOrQueue,
  type QueuedTaskMutation
} from './sync/task-sync-queue';
import { webTaskCache } from './web-task-cache';

const LOG = '[taskService]';

export interface ResetResult {
  remoteCleared: boolean;
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : '';
}

/** A trace line in the native event log; never awaited, never fails. */
function trace(message: string): void {
  void invokeLenient('log_debug_command', { message });
}

function notFound(id: string): Error {
  return new Error(`Task "${id}" not found`);
}

function desktopOnly(action: string): Error {
  return new Error(`${action} tasks needs the desktop runtime.`);
}

async function hostedStep(remote: () => Promise<unknown>, mutation: TaskMutation): Promise<void> {
  try {
    await syncOrQueue(remote, () => enqueueTaskMutation(mutation));
  } catch (error) {
    console.warn(`${LOG} Could not queue task change:`, error);
  }
}

function syncUpsert(task: UiTask): Promise<void> {
  return hostedStep(() => upsertRemoteTask(task), { type: 'upsert', task });
}

/** The sort stamp of a task added in the browser: one past the largest, 0 in an empty cache. */
function nextSortOrder(tasks: UiTask[]): number {
  if (tasks.length === 0) return 0;
  return Math.max(...tasks.map((task) => task.sortOrder ?? 0)) + 1;
}

function freshTask(fields: Pick<UiTask, 'title' | 'dueDate' | 'recurrence' | 'ink'>, tasks: UiTask[]): UiTask {
  return {
    ...fields,
    id: generateTaskId(),
    isCompleted: false,
    completedAt: null,
    createdAt: new Date().toISOString(),
    sortOrder: nextSortOrder(tasks)
  };
}

/** Changes one cached task in a single cache update; fails when the id is not in the cache. */
async function updateCachedTask(id: string, change: (task: UiTask) => UiTask): Promise<UiTask> {
  let updated: UiTask | undefined;
  await webTaskCache.update((tasks) => {
    const index = tasks.findIndex((task) => task.id === id);
    if (index < 0) return null;
    updated = change(tasks[index]);
    return tasks.map((task, at) => (at === index ? updated! : task));
  });
  if (!updated) throw notFound(id);
  return updated;
}

async function nativeTask(command: string, args: Record<string, unknown>): Promise<UiTask> {
  return toUiTask(await invokeStrict<TaskRow>(command, args));
}

async function toggleNative(id: string): Promise<UiTask> {
  const toggled = await nativeTask('toggle_task_completion_command', { id });
  const task: UiTask = toggled.isCompleted
    ? { ...toggled, completedAt: toggled.completedAt ?? new Date().toISOString() }
    : { ...toggled, completedAt: null };
  if (!task.isCompleted || task.recurrence === 'none') return task;
  // A recurring task reopens at its first occurrence after now. When there is none (an unknown
  // recurrence, a date out of range) the completion stands as a plain completion.
  const next = computeNextRecurringDueDate(task.dueDate, task.recurrence);
  if (!next) return task;
  return nativeTask('reschedule_recurring_task_command', { id, dueDate: next, due_date: next });
}

function toggleCached(id: string): Promise<UiTask> {
  const now = new Date();
  return updateCachedTask(id, (task) => {
    const isCompleted = !task.isCompleted;
    const flipped = { ...task, isCompleted, completedAt: isCompleted ? now.toISOString() : null };
    return normalizeTask(isCompleted ? advanceRecurringTask(flipped, now) : flipped);
  });
}

async function writeLocalCopy(tasks: UiTask[]): Promise<void> {
  if (isNativeShell()) await invokeStrict('replace_task_cache_command', { tasks: tasks.map(toTaskRow) });
  else await webTaskCache.write(tasks);
}

async function loadTasks(): Promise<UiTask[]> {
  if (!isRemoteSyncSuppressed()) {
    try {
      await flushTaskQueue();
      const remote = await fetchRemoteTasks();
      try {
        await writeLocalCopy(remote.map((task) => normalizeTask(task)));
      } catch (error) {
        console.warn(`${LOG} Failed to update local task cache:`, error);
      }
      return remote;
    } catch (error) {
      if (!/no active supabase session/i.test(errorText(error))) {
        console.warn(`${LOG} Remote task fetch failed, falling back to local cache:`, error);
      }
    }
  }
  if (isNativeShell()) return (await invokeStrict<TaskRow[]>('get_tasks')).map(toUiTask);
  return webTaskCache.read();
}

async function createTask(
  title: string,
  dueDate: string | null = null,
  recurrence = 'none',
  ink: string | null = null
): Promise<UiTask> {
  let task: UiTask;
  if (isNativeShell()) {
    trace(`taskService.createTask dueDate=${dueDate ?? 'null'}`);
    task = await nativeTask('create_task_command', { title, dueDate, due_date: dueDate, recurrence, ink });
  } else {
    let created: UiTask | undefined;
    await webTaskCache.update((tasks) => {
      created = freshTask({ title, dueDate: dueDate ?? null, recurrence, ink }, tasks);
      return [created, ...tasks];
    });
    task = normalizeTask(created!);
  }
  await syncUpsert(task);
  return task;
}

async function toggleTaskCompletion(id: string): Promise<UiTask> {
  const task = isNativeShell() ? await toggleNative(id) : await toggleCached(id);
  await syncUpsert(task);
  return task;
}

async function updateTaskTitle(id: string, title: string): Promise<UiTask> {
  const task = isNativeShell()
    ? await nativeTask('update_task_title_command', { id, title })
    : await updateCachedTask(id, (cached) => ({ ...cached, title }));
  await syncUpsert(task);
  return task;
}

async function updateTaskRecurrence(id: string, recurrence: string | null | undefined): Promise<UiTask> {
  const value = recurrence ?? 'none';
  const task = isNativeShell()
    ? await nativeTask('update_task_recurrence_command', { id, recurrence: value })
    : await updateCachedTask(id, (cached) => normalizeTask({ ...cached, recurrence: value }));
  await syncUpsert(task);
  return task;
}

async function updateTaskInk(id: string, ink: string | null | undefined): Promise<UiTask> {
  const task = isNativeShell()
    ? await nativeTask('update_task_ink_command', { id, ink: ink ?? null })
    : await updateCachedTask(id, (cached) => normalizeTask({ ...cached, ink: ink ?? null }));
  await syncUpsert(task);
  return task;
}

async function updateTaskDueDate(id: string, dueDate: string | null | undefined): Promise<UiTask> {
  const value = dueDate ?? null;
  let task: UiTask;
  if (isNativeShell()) {
    trace(`taskService.updateTaskDueDate dueDate=${value ?? 'null'}`);
    task = await nativeTask('update_task_due_date_command', { id, dueDate: value, due_date: value });
  } else {
    task = await updateCachedTask(id, (cached) => ({ ...cached, dueDate: value }));
  }
  await syncUpsert(task);
  return task;
}

async function duplicateTask(id: string): Promise<UiTask> {
  let copy: UiTask | undefined;
  if (isNativeShell()) {
    copy = await nativeTask('duplicate_task_command', { id });
  } else {
    await webTaskCache.update((tasks) => {
      const source = tasks.find((task) => task.id === id);
      if (!source) return null;
      copy = freshTask(source, tasks);
      return [copy, ...tasks];
    });
    if (!copy) throw notFound(id);
    copy = normalizeTask(copy);
  }
  await syncUpsert(copy);
  return copy;
}

async function deleteTask(id: string): Promise<void> {
  if (isNativeShell()) {
    await invokeStrict('delete_task_command', { id });
  } else {
    let found = false;
    await webTaskCache.update((tasks) => {
      const kept = tasks.filter((task) => task.id !== id);
      found = kept.length !== tasks.length;
      return found ? kept : null;
    });
    if (!found) return;
  }
  await hostedStep(() => deleteRemoteTask(id), { type: 'delete', id });
}

async function updateTaskSortOrder(ids: string[]): Promise<void> {
  if (isNativeShell()) {
    await invokeStrict('update_task_sort_order_command', { ids });
  } else {
    const positions = new Map(ids.map((id, index) => [id, index]));
    await webTaskCache.update((tasks) =>
      tasks.map((task) => (positions.has(task.id) ? { ...task, sortOrder: positions.get(task.id)! } : task))
    );
  }
  await hostedStep(() => updateRemoteSortOrder(ids), { type: 'sort', ids });
}

async function importTasks(): Promise<UiTask[]> {
  if (!isNativeShell()) throw desktopOnly('Importing');
  const tasks = (await invokeStrict<TaskRow[]>('import_tasks_command')).map(toUiTask);
  await hostedStep(() => replaceRemoteTasks(tasks), { type: 'replaceAll', tasks });
  return tasks;
}

async function exportTasks(): Promise<string> {
  if (!isNativeShell()) throw desktopOnly('Exporting');
  return invokeStrict<string>('export_tasks_command');
}

async function resetTasksEverywhere(): Promise<ResetResult> {
  const native = isNativeShell();
  console.info(`${LOG} resetTasksEverywhere starting`, { native });
  let localError: unknown = null;
  let remoteCleared = true;
  let preserveQueues = false;

  try {
    if (native) {
      await invokeStrict('clear_tasks_command');
      console.info(`${LOG} local task cache cleared`);
    } else {
      await webTaskCache.write([]);
      console.info(`${LOG} web task cache cleared`);
    }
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
    if (native) await invokeLenient('clear_mutation_queues_command');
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

  if (localError !== null) throw localError instanceof Error ? localError : new Error(errorText(localError));
  return { remoteCleared };
}

async function replaceLocalTasks(tasks: UiTask[]): Promise<void> {
  await writeLocalCopy(tasks.map((task) => normalizeTask(task)));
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
export async function pruneTaskQueue(): Promise<QueuedTaskMutation[]> {
  const entries = await listTaskMutations();
  const kept = entries.filter((entry) => {
    const invalid = invalidQueuedId(entry);
    if (invalid) console.warn(`${LOG} ${invalid.warning} "${invalid.id}".`);
    return !invalid;
  });
  if (kept.length !== entries.length) await replaceTaskQueue(kept);
  return kept;
}

export const taskService = {
  loadTasks,
  createTask,
  toggleTaskCompletion,
  updateTaskTitle,
  updateTaskRecurrence,
  updateTaskInk,
  updateTaskDueDate,
  duplicateTask,
  deleteTask,
  updateTaskSortOrder,
  importTasks,
  exportTasks,
  resetTasksEverywhere,
  replaceLocalTasks,
  flushPendingMutations
};
