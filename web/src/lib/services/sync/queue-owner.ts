// Which account the queued changes belong to. Changes queued under one account (or before any
// sign-in on this device) are sent to the account signed in last; when another account signs in
// while changes wait, both queues are held until the user says whether they go to this account or
// are discarded.

import { ValueStore } from '$lib/stores/value-store.svelte';
import { openStore } from '../store-adapter';
import { AUTH_STORE_FILE } from './supabase-client';

const OWNER_KEY = 'quorvel-queue-owner';
export const QUEUE_HELD = 'Queued changes were made under another account';

let owner: string | null = null;
let held = false;
/** Whether queued changes wait for the user's answer (read by the settings panel). */
export const queueHold = new ValueStore(false);

function setHeld(value: boolean): void {
  held = value;
  if (queueHold.current !== value) queueHold.set(value);
}
let loaded: Promise<void> | null = null;

/** Reads the last signed-in account once per page. */
export function loadQueueOwner(): Promise<void> {
  loaded ??= (async () => {
    try {
      const stored = await (await openStore(AUTH_STORE_FILE)).get<unknown>(OWNER_KEY);
      owner = typeof stored === 'string' && stored !== '' ? stored : null;
    } catch {
      owner = null;
    }
  })();
  return loaded;
}

async function storeOwner(userId: string): Promise<void> {
  const file = await openStore(AUTH_STORE_FILE);
  await file.set(OWNER_KEY, userId);
  await file.save();
}

/**
 * An account signed in: a different account than the last one holds the queues (the caller lifts
 * the hold at once when nothing waits). Gives whether the queues are held.
 */
export function accountSignedIn(userId: string): boolean {
  if (owner !== null && owner !== userId) {
    setHeld(true);
    return true;
  }
  setHeld(false);
  if (owner !== userId) {
    owner = userId;
    void storeOwner(userId).catch((error) => console.warn('[queueOwner] Failed to remember the account:', error));
  }
  return false;
}

/** The queued changes now belong to this account (sent to it, or discarded). */
export async function adoptQueues(userId: string): Promise<void> {
  owner = userId;
  setHeld(false);
  await storeOwner(userId);
}

export function isQueueHeld(): boolean {
  return held;
}

/** Fails a flush while the queues wait for the user's answer. */
export function assertQueueReleased(): void {
  if (held) throw new Error(QUEUE_HELD);
}

/** Tests start each case from a device nobody signed in on. */
export function resetQueueOwner(): void {
  owner = null;
  setHeld(false);
  loaded = null;
}
