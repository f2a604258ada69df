// Whether the task list could be read. A list that failed to load must never look like an empty
// one: the page shows the failure and offers to try again. While another program holds the task
// database locked, loading is tried again by itself, waiting longer each time (up to 30 s).

import { errorMessage } from '$lib/utils/error-text';

export type TaskLoadStatus = 'loading' | 'loaded' | 'failed';

/** The store's answer while another process holds the database beyond the busy timeout. */
const LOCKED = /database is locked|database table is locked|\bSQLITE_BUSY\b/i;
const FIRST_RETRY_MS = 1000;
const LONGEST_RETRY_MS = 30_000;

export function isLockedError(error: unknown): boolean {
  return LOCKED.test(errorMessage(error));
}

export class TaskLoadState {
  status = $state<TaskLoadStatus>('loading');
  error = $state<string | null>(null);
  /** True while a retry is waiting for a locked database. */
  retrying = $state(false);
  #timer: ReturnType<typeof setTimeout> | null = null;
  #delay = FIRST_RETRY_MS;

  started(): void {
    this.#cancel();
    if (this.status !== 'loaded') this.status = 'loading';
  }

  loaded(): void {
    this.#cancel();
    this.#delay = FIRST_RETRY_MS;
    this.status = 'loaded';
    this.error = null;
    this.retrying = false;
  }

  /** Records the failure; for a locked database, calls `retry` after the next delay. */
  failed(error: unknown, retry: () => void): void {
    this.#cancel();
    this.status = 'failed';
    this.error = errorMessage(error) || 'Unknown error';
    this.retrying = isLockedError(error);
    if (!this.retrying) return;
    const delay = this.#delay;
    this.#delay = Math.min(this.#delay * 2, LONGEST_RETRY_MS);
    this.#timer = setTimeout(() => {
      this.#timer = null;
      retry();
    }, delay);
  }

  #cancel(): void {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
  }
}
