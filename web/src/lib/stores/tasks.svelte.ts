// The list of tasks the whole page shows, always in the page task order, and the actions through
// which components change tasks. Every action goes through the task service first and touches the
// list only after the service succeeded, so a failed action never needs a rollback. A failed
// action rejects with the service's error and logs nothing: the caller tells the user through
// `handleError`, which writes the one console line. Nothing runs at import: the main page calls
// `start`, which loads the list and follows the account.

import { isFirstTaskOfLocalDay, sortTasks } from '$lib/models/task-order';
import type { TaskChange, UiTask } from '$lib/models/task';
import { PartialTaskChangeError } from '$lib/services/partial-change';
import { taskService, type ResetResult } from '$lib/services/task.service';
import {
  broadcastTaskChange,
  debugRealtime,
  isRealtimeDebugEnabled,
  subscribeToTaskChanges
} from '$lib/services/sync/supabase-task-adapter';
import { isRemoteSyncSuppressed } from '$lib/services/sync/task-sync-queue';
import { trackTelemetry } from '$lib/services/telemetry';
import { authStore } from './auth.svelte';
import { TaskLoadState } from './task-load.svelte';
import { afterNextPaint } from '$lib/utils/next-frame';
import { ValueStore, type ReadableValue } from './value-store.svelte';

const LOG = '[taskStore]';
/** Reads of the account's list before a local change made meanwhile makes the local copy stay. */
const HOSTED_READ_TRIES = 3;

export interface AddTaskOptions {
  dueDate?: string | null;
  recurrence?: string;
  ink?: string | null;
}

class TaskStore {
  readonly #tasks = new ValueStore<UiTask[]>([]);
  #detachRealtime: (() => void) | null = null; // the current realtime subscription, at most one
  #attachGeneration = 0; // bumped on every attach and detach, so a late subscription is dropped
  #refreshing: Promise<void> | null = null; // the remote refresh in flight, at most one
  #refreshAgain = false; // a refresh was asked for while one ran
  #started: Promise<void> | null = null; // the first load, begun by the first `start`

  /** The sorted list; only this store writes it. */
  readonly tasks: ReadableValue<UiTask[]> = this.#tasks;

  /** Whether the list was read; a failed read is shown as such, never as an empty list. */
  readonly load = new TaskLoadState();

  getSnapshot(): UiTask[] {
    return this.#tasks.current;
  }

  #put(task: UiTask, sort = true): void {
    const list = this.#tasks.current;
    const next = list.some((held) => held.id === task.id)
      ? list.map((held) => (held.id === task.id ? task : held))
      : [...list, task];
    this.#tasks.set(sort ? sortTasks(next) : next);
  }

  #remove(id: string): void {
    const list = this.#tasks.current;
    if (list.some((task) => task.id === id)) this.#tasks.set(list.filter((task) => task.id !== id));
  }

  // The other pages read the rows again when told, so they are told once the queue holding this
  // change has been sent (a change that could not be sent yet is announced all the same; the
  // next one announces it again).
  #broadcast(change: TaskChange): void {
    Promise.resolve()
      .then(() => taskService.flushPendingMutations().catch(() => undefined))
      .then(() => broadcastTaskChange(change))
      .catch((error) => console.warn(`${LOG} Failed to broadcast task change:`, error));
  }

  /** Applies a changed task returned by the service, re-sorts, and tells the user's other pages. */
  async #change(action: () => Promise<UiTask>, sort = true): Promise<UiTask> {
    let task: UiTask;
    try {
      task = await action();
    } catch (error) {
      // A change made only in part still changed the task: the list shows what is stored.
      if (error instanceof PartialTaskChangeError) {
        this.#put(error.task, sort);
        this.#broadcast({ type: 'UPSERT', task: error.task });
      }
      throw error;
    }
    this.#put(task, sort);
    this.#broadcast({ type: 'UPSERT', task });
    return task;
  }

  async addTask(title: string, options: AddTaskOptions = {}): Promise<UiTask | undefined> {
    const trimmed = title.trim();
    if (!trimmed) return undefined;
    const before = this.#tasks.current;
    const task = await this.#change(() =>
      taskService.createTask(trimmed, options.dueDate ?? null, options.recurrence ?? 'none', options.ink ?? null)
    );
    if (isFirstTaskOfLocalDay(before, task)) {
      trackTelemetry('fresh_ink_awarded', {
        task_id: task.id,
        ink_color: task.ink ?? 'indigo',
        created_at: task.createdAt
      });
    }
    return task;
  }

  toggleComplete(id: string): Promise<UiTask> {
    return this.#change(() => taskService.toggleTaskCompletion(id));
  }

  async updateTaskTitle(id: string, title: string): Promise<UiTask | undefined> {
    const trimmed = title.trim();
    if (!trimmed) return undefined;
    return this.#change(() => taskService.updateTaskTitle(id, trimmed), false);
  }

  async deleteTask(id: string): Promise<void> {
    await taskService.deleteTask(id);
    this.#remove(id);
    this.#broadcast({ type: 'DELETE', id });
  }

  setTaskDueDate(id: string, dueDate: string | null): Promise<UiTask> {
    return this.#change(() => taskService.updateTaskDueDate(id, dueDate));
  }

  duplicateTask(id: string): Promise<UiTask> {
    return this.#change(() => taskService.duplicateTask(id));
  }

  setTaskRecurrence(id: string, recurrence: string): Promise<UiTask> {
    return this.#change(() => taskService.updateTaskRecurrence(id, recurrence));
  }

  setTaskInk(id: string, ink: string | null): Promise<UiTask> {
    return this.#change(() => taskService.updateTaskInk(id, ink));
  }

  async clearAllTasks(): Promise<ResetResult> {
    console.info(`${LOG} clearAllTasks requested`);
    try {
      const result = await taskService.resetTasksEverywhere();
      this.#tasks.set([]);
      console.info(`${LOG} clearAllTasks completed`, result);
      this.#broadcast({ type: 'REFRESH', reason: 'reset' });
      return result;
    } catch (error) {
      this.#tasks.set([]);
      throw error;
    }
  }

  async importTasks(): Promise<UiTask[]> {
    const imported = await taskService.importTasks();
    this.#tasks.set(sortTasks(imported));
    this.#broadcast({ type: 'REFRESH', reason: 'import' });
    return this.#tasks.current;
  }

  exportTasks(): Promise<string> {
    return taskService.exportTasks();
  }

  async reorderNoDateTasks(ids: string[]): Promise<void> {
    if (ids.length === 0) return;
    await taskService.updateTaskSortOrder(ids);
    const positions = new Map(ids.map((id, index) => [id, index]));
    const list = this.#tasks.current.map((task) =>
      positions.has(task.id) ? { ...task, sortOrder: positions.get(task.id)! } : task
    );
    this.#tasks.set(sortTasks(list));
  }

  refreshTasks(): Promise<void> {
    return this.loadInitialTasks();
  }

  async replaceTasks(list: UiTask[]): Promise<void> {
    await taskService.replaceLocalTasks(list);
    this.#tasks.set(sortTasks(list));
  }

  /**
   * Follows the account (the realtime listener runs only while signed in) and loads the list; at
   * most once per page. Settles when the local copy is shown (or could not be read); the account's
   * list follows whenever the backend answers.
   */
  start(): Promise<void> {
    this.#started ??= (() => {
      let account: string | null = null;
      let wasSignedOut = false;
      const first = this.loadInitialTasks();
      authStore.subscribe((state) => {
        const signedInAs = state.status === 'authenticated' ? (state.session?.user?.id ?? '') : null;
        const switched = signedInAs !== account && (wasSignedOut || account !== null);
        if (state.status === 'signed-out' || state.status === 'error') wasSignedOut = true;
        if (signedInAs === null) {
          if (state.status !== 'loading') account = null;
          this.detachRealtimeListener();
          return;
        }
        account = signedInAs;
        void this.attachRealtimeListener();
        // An account that signs in while the page is open brings its own list (read once the
        // changes queued here have been sent); a session found at start is read after the first load.
        if (switched) void first.then(() => this.#refreshFromRemote('sign-in'));
      });
      return first;
    })();
    return this.#started;
  }

  /**
   * Shows the local copy, then reads the account's list in the background and follows the user's
   * other pages: the list never waits for the backend, however long it takes to answer. A failed
   * read of the local copy keeps the list it had (empty at start) and is recorded in `load`, which
   * tries again by itself while the database is locked.
   */
  async loadInitialTasks(): Promise<void> {
    this.load.started();
    try {
      this.#show(sortTasks(await taskService.loadLocalTasks()));
    } catch (error) {
      console.error(`${LOG} Failed to load tasks from backend:`, error);
      this.load.failed(error, () => void this.loadInitialTasks());
      return;
    }
    void this.#refreshFromRemote('load');
    void this.attachRealtimeListener();
  }

  /**
   * Reads the account's list and shows it. It is sorted in one step and shown in the next, so no
   * frame waits for both; it is shown only if nothing changed here meanwhile, else it is read
   * again (the change is sent first). Without an account's list (no session, a backend that
   * failed or did not answer, changes waiting to be sent) the list stays as it is: it already
   * shows the local copy and every change made here.
   */
  async #readHosted(): Promise<void> {
    for (let attempt = 0; attempt < HOSTED_READ_TRIES; attempt += 1) {
      const loaded = await taskService.loadHostedTasks();
      if (!loaded) return;
      const sorted = sortTasks(loaded.tasks);
      await afterNextPaint();
      if (loaded.keep()) {
        this.#show(sorted);
        return;
      }
    }
  }

  #show(list: UiTask[]): void {
    this.load.loaded();
    this.#tasks.set(list);
  }

  async attachRealtimeListener(): Promise<void> {
    if (isRemoteSyncSuppressed()) return;
    this.detachRealtimeListener();
    const generation = this.#attachGeneration;
    try {
      const detach = await subscribeToTaskChanges((change) => void this.applyRealtimeChange(change));
      if (generation !== this.#attachGeneration) {
        detach(); // detached or replaced while the subscription was being made
        return;
      }
      this.#detachRealtime = detach;
      debugRealtime('taskStore', 'attached realtime subscription');
    } catch (error) {
      console.warn(`${LOG} Failed to attach realtime task listener:`, error);
    }
  }

  detachRealtimeListener(): void {
    this.#attachGeneration += 1;
    const detach = this.#detachRealtime;
    this.#detachRealtime = null;
    detach?.();
  }

  /** Applies a change made on another device; such changes are never broadcast again. */
  applyRealtimeChange(change: TaskChange): Promise<void> {
    if (isRealtimeDebugEnabled()) {
      debugRealtime('taskStore', 'applying realtime change', {
        type: change.type,
        taskId: change.type === 'UPSERT' ? change.task?.id : change.type === 'DELETE' ? change.id : undefined,
        reason: change.type === 'REFRESH' ? change.reason : undefined,
        receivedAt: new Date().toISOString()
      });
    }
    if (change.type === 'REFRESH') return this.#refreshFromRemote(change.reason);
    if (change.type === 'DELETE') this.#remove(change.id);
    else if (change.type === 'UPSERT') this.#put(change.task);
    return Promise.resolve();
  }

  // One read at a time; a refresh asked for while one runs reads once more after it, since the
  // running read may have begun before the change it was asked for.
  #refreshFromRemote(reason: string): Promise<void> {
    debugRealtime('taskStore', 'refreshing tasks from remote', reason);
    if (this.#refreshing) {
      this.#refreshAgain = true;
      return this.#refreshing;
    }
    this.#refreshing = (async () => {
      try {
        do {
          this.#refreshAgain = false;
          await this.#readHosted();
        } while (this.#refreshAgain);
      } catch (error) {
        console.warn(`${LOG} Failed to refresh tasks from remote:`, error);
      } finally {
        this.#refreshing = null;
      }
    })();
    return this.#refreshing;
  }
}

export const taskStore = new TaskStore();

/** The page's task list in page order (read-only; only `taskStore` writes it). */
export const tasks: ReadableValue<UiTask[]> = taskStore.tasks;
