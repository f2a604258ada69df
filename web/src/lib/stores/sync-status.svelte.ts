// How far the page's queued changes are from the hosted backend: pending task and scribble changes,
// the task changes the backend refused for good (kept aside, never blocking the queue), whether a
// sync runs, when the status was last read and the last sync's error.

import { pruneTaskQueue, taskService } from '$lib/services/task.service';
import { scribbleService } from '$lib/services/scribble.service';
import { clearFailedTaskMutations, listFailedTaskMutations } from '$lib/services/sync/task-sync-queue';
import { ValueStore } from './value-store.svelte';

export interface SyncStatus {
  pendingTasks: number;
  pendingScribbles: number;
  /** Task changes the backend refused for good; they wait in the failed list, not the queue. */
  failedTasks: number;
  isSyncing: boolean;
  lastSyncedAt: string | null;
  lastError: string | null;
}

export interface SyncStatusDeps {
  pruneTaskQueue: () => Promise<unknown[]>;
  listScribbleQueue: () => Promise<unknown[]>;
  listFailedTasks: () => Promise<unknown[]>;
  clearFailedTasks: () => Promise<void>;
  flushTasks: () => Promise<void>;
  flushScribbles: () => Promise<void>;
  now: () => Date;
}

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : '');

export class SyncStatusStore {
  readonly #deps: SyncStatusDeps;
  readonly #status = new ValueStore<SyncStatus>({
    pendingTasks: 0,
    pendingScribbles: 0,
    failedTasks: 0,
    isSyncing: false,
    lastSyncedAt: null,
    lastError: null
  });

  constructor(deps: SyncStatusDeps) {
    this.#deps = deps;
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
        failedTasks: failed.length,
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

  /** Forgets the refused changes (the user has seen them). */
  async discardFailed(): Promise<void> {
    await this.#deps.clearFailedTasks();
    await this.refresh();
  }
}

export const syncStatusStore = new SyncStatusStore({
  pruneTaskQueue,
  listScribbleQueue: () => scribbleService.getPendingScribbleMutations(),
  listFailedTasks: listFailedTaskMutations,
  clearFailedTasks: clearFailedTaskMutations,
  flushTasks: () => taskService.flushPendingMutations(),
  flushScribbles: () => scribbleService.flushScribbleQueue(),
  now: () => new Date()
});

if (typeof window !== 'undefined') void syncStatusStore.refresh();
