// What a local task store does for the task service: the native task store and the browser cache
// both implement it, and `task-backend.ts` picks one of them for the page.

import type { UiTask } from '$lib/models/task';

export interface NewTaskFields {
  title: string;
  dueDate: string | null;
  recurrence: string;
  ink: string | null;
}

/**
 * One local task store. Every change resolves with the task as stored; an id that is not there
 * fails the change (`Task "<id>" not found` in the browser, the command's error text natively).
 */
export interface TaskBackend {
  /** True for the native task store; log lines name which copy they touched. */
  readonly native: boolean;
  list(): Promise<UiTask[]>;
  /** Replaces the whole local copy with tasks already normalised. */
  replaceAll(tasks: UiTask[]): Promise<void>;
  create(fields: NewTaskFields): Promise<UiTask>;
  /** Flips completion; a recurring task that becomes completed reopens at its next due date. */
  toggleCompletion(id: string): Promise<UiTask>;
  updateTitle(id: string, title: string): Promise<UiTask>;
  updateRecurrence(id: string, recurrence: string): Promise<UiTask>;
  updateInk(id: string, ink: string | null): Promise<UiTask>;
  updateDueDate(id: string, dueDate: string | null): Promise<UiTask>;
  duplicate(id: string): Promise<UiTask>;
  /** Resolves with whether a task was removed (the browser knows; the native store always says so). */
  delete(id: string): Promise<boolean>;
  /** Sets each listed task's `sortOrder` to its position in `ids`. */
  updateSortOrder(ids: string[]): Promise<void>;
  /** Replaces the tasks with the user's `tasks.json`; desktop only. */
  importAll(): Promise<UiTask[]>;
  /** Writes `tasks.json` and resolves with its path; desktop only. */
  exportAll(): Promise<string>;
  clear(): Promise<void>;
  /** Empties the sync queues kept beside the local copy; never fails. */
  clearMutationQueues(): Promise<void>;
}
