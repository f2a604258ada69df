// How far the page's queued changes are from the hosted backend: pending task and scribble changes,
// the task changes the backend refused for good (kept aside, never blocking the queue, and kept on
// this device until the user sends them again or dismisses them), whether a sync runs, when the
// status was last read and the last sync's error.

import { pruneTaskQueue, taskService } from '$lib/services/task.service';
import { backendAnswering } from '$lib/services/sync/supabase-client';
import { scribbleService } from '$lib/services/scribble.service';
import {
  clearFailedTaskMutations,
  failedListWrites,
  keepFailedTaskMutations,
  listFailedTaskMutations,
  retryFailedTaskMutations,
  type FailedTaskMutation
} from '$lib/services/sync/task-sync-queue';
import { taskStore } from './tasks.svelte';
import { ValueStore, type ReadableValue } from './value-store.svelte';

export interface SyncStatus {
  pendingTasks: number;
  pendingScribbles: number;
  /** Task changes the backend refused for good; they wait in the failed list, not the queue. */
  failedTasks: number;
  /** Refused task changes the user chose to keep on this device. */
  keptTasks: number;
  isSyncing: boolean;
  lastSyncedAt: string | null;
  lastError: string | null;
  /** True while the backend lets its requests run out of time (until it answers again). */
  notAnswering: boolean;
}

export interface SyncStatusDeps {
  pruneTaskQueue: () => Promise<unknown[]>;
  listScribbleQueue: () => Promise<unknown[]>;
  listFailedTasks: () => Promise<Pick<FailedTaskMutation, 'kept'>[]>;
  clearFailedTasks: () => Promise<void>;
  keepFailedTasks: () => Promise<void>;
  retryFailedTasks: () => Promise<void>;
  /** Reads the task list again, once refused changes no longer hold their tasks. */
  reloadTasks: () => Promise<void>;
  flushTasks: () => Promise<void>;
  flushScribbles: () => Promise<void>;
  /** Whether the backend answered its last request in time. */
  answering: ReadableValue<boolean>;
  now: () => Date;
}

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : '');

export class SyncStatusStore {
  readonly #deps: SyncStatusDeps;
  readonly #status = new ValueStore<SyncStatus>({
    pendingTasks: 0,
    pendingScribbles: 0,
    failedTasks: 0,
    keptTasks: 0,
    isSyncing: false,
    lastSyncedAt: null,
    lastError: null,
    notAnswering: false
  });

  constructor(deps: SyncStatusDeps) {
    this.#deps = deps;
    deps.answering.subscribe((answering) => {
      if (this.#status.current.notAnswering === answering) this.#status.set({ ...this.#status.current, notAnswering: !answering });
    });
  }

  get current(): SyncStatus {
    return this.#status.current;
  }

  subscribe(run: (status: SyncStatus) => void): () => void {
    return this.#status.subscribe(run);
  }

  async refresh(): Promise<void> {
    try {
      const [tasks, scribbles, failed] = await Promise.all([
        this.#deps.pruneTaskQueue(),
        this.#deps.listScribbleQueue(),
        this.#deps.listFailedTasks()
      ]);
      this.#status.set({
        ...this.#status.current,
        pendingTasks: tasks.length,
        pendingScribbles: scribbles.length,
        failedTasks: failed.filter((entry) => !entry.kept).length,
        keptTasks: failed.filter((entry) => entry.kept).length,
        lastSyncedAt: this.#deps.now().toISOString()
      });
    } catch (error) {
      this.#status.set({ ...this.#status.current, lastError: messageOf(error) || 'Failed to check sync status' });
    }
  }

  /** Replays both queues; the outcome is in `lastError` afterwards. Never fails. */
  async syncNow(): Promise<void> {
    this.#status.set({ ...this.#status.current, isSyncing: true });
    const outcomes = await Promise.allSettled([this.#deps.flushTasks(), this.#deps.flushScribbles()]);
    const failure = outcomes.find((outcome): outcome is PromiseRejectedResult => outcome.status === 'rejected');
    const lastError = failure ? messageOf(failure.reason) || 'Failed to sync queues' : null;
    this.#status.set({ ...this.#status.current, isSyncing: false, lastError });
    await this.refresh();
  }

  /**
   * Forgets the refused changes: the account's copy of their tasks replaces the local one, which
   * the list then shows.
   */
  async discardFailed(): Promise<void> {
    await this.#deps.clearFailedTasks();
    await this.refresh();
    await this.#deps.reloadTasks();
  }

  /** Keeps the refused changes on this device without showing them as refusals. */
  async keepFailed(): Promise<void> {
    await this.#deps.keepFailedTasks();
    await this.refresh();
  }

  /** Sends the refused changes again, as a sync; the outcome is in `lastError`. Never fails. */
  async retryFailed(): Promise<void> {
    this.#status.set({ ...this.#status.current, isSyncing: true });
    let lastError: string | null = null;
    try {
      await this.#deps.retryFailedTasks();
    } catch (error) {
      lastError = messageOf(error) || 'Failed to sync queues';
    }
    this.#status.set({ ...this.#status.current, isSyncing: false, lastError });
    await this.refresh();
  }
}

export const syncStatusStore = new SyncStatusStore({
  pruneTaskQueue,
  listScribbleQueue: () => scribbleService.getPendingScribbleMutations(),
  listFailedTasks: listFailedTaskMutations,
  clearFailedTasks: clearFailedTaskMutations,
  keepFailedTasks: keepFailedTaskMutations,
  retryFailedTasks: retryFailedTaskMutations,
  reloadTasks: () => taskStore.refreshTasks(),
  answering: backendAnswering,
  flushTasks: () => taskService.flushPendingMutations(),
  flushScribbles: () => scribbleService.flushScribbleQueue(),
  now: () => new Date()
});

// Read once as the page loads, and again whenever changes are refused, kept or sent again.
if (typeof window !== 'undefined') failedListWrites.subscribe(() => void syncStatusStore.refresh());
