// The browser's own copy of the tasks (`web-tasks.json`, kept by the store adapter in local storage)
// for a page opened without the native side. Every read and change runs one at a time in call
// order: a change reads the list only after the previous change has written it back, so ten
// changes started together keep all ten.

import { normalizeTask, type UiTask } from '$lib/models/task';
import { openStore, type StoreHandle } from './store-adapter';

const CACHE_FILE = 'web-tasks.json';
const TASKS_KEY = 'tasks';

/** A change to the cached list: the new list, or null to leave the cache as it is. */
export type CacheChange = (tasks: UiTask[]) => UiTask[] | null;

class WebTaskCache {
  #handle: Promise<StoreHandle> | null = null; // opened once and kept for the life of the page
  #tail: Promise<unknown> = Promise.resolve(); // the last queued job; the next one waits for it

  #open(): Promise<StoreHandle> {
    if (!this.#handle) {
      this.#handle = openStore(CACHE_FILE).catch((error: unknown) => {
        this.#handle = null; // let a later call try again
        throw error;
      });
    }
    return this.#handle;
  }

  #serialise<T>(job: () => Promise<T>): Promise<T> {
    const result = this.#tail.then(job);
    this.#tail = result.catch(() => undefined);
    return result;
  }

  async #readNow(): Promise<UiTask[]> {
    const value = await (await this.#open()).get(TASKS_KEY);
    return Array.isArray(value) ? value.map((task) => normalizeTask(task as UiTask)) : [];
  }

  async #writeNow(normalised: UiTask[]): Promise<UiTask[]> {
    const handle = await this.#open();
    await handle.set(TASKS_KEY, normalised);
    await handle.save();
    return normalised;
  }

  read(): Promise<UiTask[]> {
    return this.#serialise(() => this.#readNow());
  }

  /** Replaces the whole list with tasks already normalised. */
  write(tasks: UiTask[]): Promise<UiTask[]> {
    return this.#serialise(() => this.#writeNow(tasks));
  }

  /** Reads the whole list, applies the change, writes the whole list back and gives the new list. */
  update(change: CacheChange): Promise<UiTask[]> {
    return this.#serialise(async () => {
      const current = await this.#readNow();
      const next = change(current);
      return next ? this.#writeNow(next.map((task) => normalizeTask(task))) : current;
    });
  }
}

export const webTaskCache = new WebTaskCache();
