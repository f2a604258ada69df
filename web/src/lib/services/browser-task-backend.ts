// The task backend of a page opened without the native side: the tasks live in the browser cache,
// and this file does what the native task store does for the desktop (stamping new tasks, the
// recurring completion). Import and export need the desktop and fail here.

import { advanceRecurringTask } from '$lib/models/task-recurrence';
import { generateTaskId, normalizeTask, type UiTask } from '$lib/models/task';
import type { TaskBackend } from './task-backend.types';
import { webTaskCache } from './web-task-cache';

function notFound(id: string): Error {
  return new Error(`Task "${id}" not found`);
}

function desktopOnly(action: string): Error {
  return new Error(`${action} tasks needs the desktop runtime.`);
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

/** Puts a new task first in the cache, made from the list it joins; undefined when `make` gives none. */
async function insertFirst(make: (tasks: UiTask[]) => UiTask | undefined): Promise<UiTask | undefined> {
  let created: UiTask | undefined;
  await webTaskCache.update((tasks) => {
    created = make(tasks);
    return created ? [created, ...tasks] : null;
  });
  return created && normalizeTask(created);
}

export const browserTaskBackend: TaskBackend = {
  native: false,
  list: () => webTaskCache.read(),
  async replaceAll(tasks) {
    await webTaskCache.write(tasks);
  },
  async create(fields) {
    return (await insertFirst((tasks) => freshTask(fields, tasks)))!;
  },
  toggleCompletion(id) {
    const now = new Date();
    return updateCachedTask(id, (task) => {
      const isCompleted = !task.isCompleted;
      const flipped = { ...task, isCompleted, completedAt: isCompleted ? now.toISOString() : null };
      return normalizeTask(isCompleted ? advanceRecurringTask(flipped, now) : flipped);
    });
  },
  updateTitle: (id, title) => updateCachedTask(id, (cached) => ({ ...cached, title })),
  updateRecurrence: (id, recurrence) => updateCachedTask(id, (cached) => normalizeTask({ ...cached, recurrence })),
  updateInk: (id, ink) => updateCachedTask(id, (cached) => normalizeTask({ ...cached, ink })),
  updateDueDate: (id, dueDate) => updateCachedTask(id, (cached) => ({ ...cached, dueDate })),
  async duplicate(id) {
    const copy = await insertFirst((tasks) => {
      const source = tasks.find((task) => task.id === id);
      return source && freshTask(source, tasks);
    });
    if (!copy) throw notFound(id);
    return copy;
  },
  async delete(id) {
    let found = false;
    await webTaskCache.update((tasks) => {
      const kept = tasks.filter((task) => task.id !== id);
      found = kept.length !== tasks.length;
      return found ? kept : null;
    });
    return found;
  },
  async updateSortOrder(ids) {
    const positions = new Map(ids.map((id, index) => [id, index]));
    await webTaskCache.update((tasks) =>
      tasks.map((task) => (positions.has(task.id) ? { ...task, sortOrder: positions.get(task.id)! } : task))
    );
  },
  importAll: () => Promise.reject(desktopOnly('Importing')),
  exportAll: () => Promise.reject(desktopOnly('Exporting')),
  async clear() {
    await webTaskCache.write([]);
  },
  // The browser keeps no queue beside its cache; the task service empties the page's own queues.
  clearMutationQueues: () => Promise.resolve()
};
