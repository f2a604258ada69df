// How far the page's queued changes are from the hosted backend: pending task and scribble changes,
// whether a sync runs, when the last one ended and its error. The hosted backend is not wired into
// this build, so the queues stay empty; `refresh` and `syncNow` run the queue steps through the sync
// seam all the same, and wiring the backend in changes no caller.

import { flushTaskQueue, listTaskMutations } from '$lib/services/sync/task-sync-queue';
import { ValueStore } from './value-store.svelte';

export interface SyncStatus {
  pendingTasks: number;
  pendingScribbles: number;
  isSyncing: boolean;
  lastSyncedAt: string | null;
  lastError: string | null;
}

const LOG = '[syncStatusStore]';

class SyncStatusStore {
  readonly #status = new ValueStore<SyncStatus>({
    pendingTasks: 0,
    pendingScribbles: 0,
    isSyncing: false,
    lastSyncedAt: null,
    lastError: null
  });

  get current(): SyncStatus {
    return this.#status.current;
  }

  subscribe(run: (status: SyncStatus) => void): () => void {
    return this.#status.subscribe(run);
  }

  async refresh(): Promise<void> {
    try {
      const pendingTasks = (await listTaskMutations()).length;
      this.#status.set({ ...this.#status.current, pendingTasks });
    } catch (error) {
      console.warn(`${LOG} Failed to refresh sync status:`, error);
    }
  }

  /** Replays the queues; the outcome is in `lastError` afterwards. */
  async syncNow(): Promise<void> {
    if (this.#status.current.isSyncing) return;
    this.#status.set({ ...this.#status.current, isSyncing: true });
    let lastError: string | null = null;
    try {
      await flushTaskQueue();
    } catch (error) {
      lastError = error instanceof Error ? error.message : String(error);
    }
    this.#status.set({
      ...this.#status.current,
      isSyncing: false,
      lastError,
      lastSyncedAt: lastError ? this.#status.current.lastSyncedAt : new Date().toISOString()
    });
    await this.refresh();
  }
}

export const syncStatusStore = new SyncStatusStore();
