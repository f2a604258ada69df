// The scribble workspace's queue of unsent texts (`scribble-mutations.json`, key `mutations`): at
// most one entry, the newest text by its write time, so an older text can never be queued over a
// newer one. A flush sends it and takes it out only when nothing newer was queued meanwhile.

import { openStore as openPageStore, type StoreHandle } from '../store-adapter';
import { assertQueueReleased, loadQueueOwner, SCRIBBLE_QUEUE_FILE } from './queue-owner';
import { persistRemoteScribble } from './supabase-scribble-adapter';

export interface ScribbleMutation {
  content: string;
  updatedAt: string;
  queuedAt: string;
}

export interface ScribbleSyncQueueDeps {
  openStore: (fileName: string) => Promise<StoreHandle>;
  persist: (content: string, updatedAt: string) => Promise<void>;
  now: () => Date;
  /** Settles once the account queued changes belong to is known; waited for before queueing. */
  ownerKnown?: () => Promise<void>;
}

const newer = (a: string, b: string) => !(Date.parse(a) < Date.parse(b));

export function createScribbleSyncQueue(deps: ScribbleSyncQueueDeps) {
  let turn: Promise<unknown> = Promise.resolve();
  let flushing: Promise<void> | null = null;

  function exclusive<T>(work: (file: StoreHandle) => Promise<T>): Promise<T> {
    const run = turn.then(async () => work(await deps.openStore(SCRIBBLE_QUEUE_FILE)));
    turn = run.catch(() => undefined);
    return run;
  }

  async function read(file: StoreHandle): Promise<ScribbleMutation[]> {
    const stored = await file.get<unknown>('mutations');
    return Array.isArray(stored) ? (stored as ScribbleMutation[]) : [];
  }

  async function write(file: StoreHandle, mutations: ScribbleMutation[]): Promise<void> {
    await file.set('mutations', mutations);
    await file.save();
  }

  async function queueScribbleMutation(content: string, updatedAt: string): Promise<void> {
    await deps.ownerKnown?.();
    return exclusive(async (file) => {
      const held = (await read(file)).at(-1);
      if (held && !newer(updatedAt, held.updatedAt)) return;
      await write(file, [{ content, updatedAt, queuedAt: deps.now().toISOString() }]);
    });
  }

  /** Takes an entry out unless something newer replaced it meanwhile. */
  function dropScribbleMutation(entry: ScribbleMutation): Promise<void> {
    return exclusive(async (file) => {
      const now = await read(file);
      if (now.length === 1 && now[0].queuedAt === entry.queuedAt && now[0].updatedAt === entry.updatedAt) await write(file, []);
    });
  }

  async function runFlush(): Promise<void> {
    assertQueueReleased();
    const entries = await exclusive(read);
    for (const entry of entries) await deps.persist(entry.content, entry.updatedAt);
    const last = entries.at(-1);
    if (last) await dropScribbleMutation(last);
  }

  function flushScribbleMutations(): Promise<void> {
    flushing ??= runFlush().finally(() => {
      flushing = null;
    });
    return flushing;
  }

  return {
    queueScribbleMutation,
    flushScribbleMutations,
    listScribbleMutations: () => exclusive(read),
    dropScribbleMutation,
    clearScribbleMutations: () => exclusive((file) => write(file, []))
  };
}

const queue = createScribbleSyncQueue({
  openStore: openPageStore,
  persist: persistRemoteScribble,
  now: () => new Date(),
  ownerKnown: loadQueueOwner
});

export const { queueScribbleMutation, flushScribbleMutations, listScribbleMutations, dropScribbleMutation, clearScribbleMutations } = queue;
