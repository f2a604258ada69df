// The skeleton both sync queues share: a store file whose lists are read and changed one
// read-modify-write at a time, in call order, and a flush that runs once at a time. Nothing is
// added to a queue before the account its changes belong to is known, and no flush starts while
// the queues wait for the user's answer about another account's changes. What a queue keeps and
// how it sends it are the queue's own.

import type { StoreHandle } from '../store-adapter';
import { assertQueueReleased } from './queue-owner';

/** The key of the list of queued changes. */
export const QUEUED = 'mutations';

export interface QueueFileDeps {
  openStore: (fileName: string) => Promise<StoreHandle>;
  fileName: string;
  /** Settles once the account queued changes belong to is known; waited for before queueing. */
  ownerKnown?: () => Promise<void>;
}

/** A list kept in a queue file; one that is absent or not a list reads as empty. */
export async function readList<T>(file: StoreHandle, key: string = QUEUED): Promise<T[]> {
  const stored = await file.get<unknown>(key);
  return Array.isArray(stored) ? (stored as T[]) : [];
}

export async function writeList(file: StoreHandle, list: readonly unknown[], key: string = QUEUED): Promise<void> {
  await file.set(key, list);
  await file.save();
}

export function createQueueFile({ openStore, fileName, ownerKnown }: QueueFileDeps) {
  let turn: Promise<unknown> = Promise.resolve();
  let flushing: Promise<void> | null = null;

  /** Runs a read-modify-write of the queue file after every earlier one. */
  function exclusive<T>(work: (file: StoreHandle) => Promise<T>): Promise<T> {
    const run = turn.then(async () => work(await openStore(fileName)));
    turn = run.catch(() => undefined);
    return run;
  }

  /** Like `exclusive`, once the owner of queued changes is known: every change that queues goes here. */
  async function adding<T>(work: (file: StoreHandle) => Promise<T>): Promise<T> {
    await ownerKnown?.();
    return exclusive(work);
  }

  /** Runs `send` as the queue's one flush (a call during one gives that one). */
  function flush(send: () => Promise<void>): Promise<void> {
    flushing ??= (async () => {
      assertQueueReleased();
      await send();
    })().finally(() => {
      flushing = null;
    });
    return flushing;
  }

  return { exclusive, adding, flush };
}
