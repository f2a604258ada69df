// Which account the queued changes belong to. Changes queued under one account (or before any
// sign-in on this device) are sent to the account signed in last; when another account signs in
// while changes wait, both queues are held until the user says whether they go to this account or
// are discarded.
//
// The owner is kept in a store file of its own (`queue-owner.json`), never beside the session:
// a session lost or kept aside as damaged must not make the device forget whose changes wait.
// The file says `null` for a device on which no account has signed in yet; when it says nothing
// at all while changes wait (it was lost), the owner is unknown and the queues are held too. The
// owner is read before the first change is queued, so a change made early in the first start is
// never taken for one whose owner was lost.

import { ValueStore } from '$lib/stores/value-store.svelte';
import { openStore } from '../store-adapter';
import { AUTH_STORE_FILE } from './supabase-client';

export const QUEUE_OWNER_FILE = 'queue-owner.json';
export const TASK_QUEUE_FILE = 'task-mutations.json';
export const SCRIBBLE_QUEUE_FILE = 'scribble-mutations.json';
const OWNER_KEY = 'owner';
/** Where earlier versions kept the owner: a key of the session file. */
const LEGACY_OWNER_KEY = 'quorvel-queue-owner';
export const QUEUE_HELD = 'Queued changes were made under another account';

/** Why queued changes wait for the user: made under another account, or under one no longer known. */
export type QueueHold = 'another-account' | 'unknown-owner';

/** What the user is told about changes held for each reason. */
export const QUEUE_HOLD_TEXTS: Readonly<Record<QueueHold, string>> = {
  'another-account': 'Changes made while another account was signed in are waiting.',
  'unknown-owner': 'Changes are waiting on this device, and it no longer knows which account they were made under.'
};

// The account queued changes belong to; null: none has signed in on this device; undefined: not
// known any more.
let owner: string | null | undefined = null;
let held: QueueHold | null = null;
/** Why queued changes wait for the user's answer, or null (read by the settings panel). */
export const queueHold = new ValueStore<QueueHold | null>(null);

function setHeld(value: QueueHold | null): void {
  held = value;
  if (queueHold.current !== value) queueHold.set(value);
}
let loaded: Promise<void> | null = null;

async function storeOwner(value: string | null): Promise<void> {
  const file = await openStore(QUEUE_OWNER_FILE);
  await file.set(OWNER_KEY, value);
  await file.save();
}

async function readLegacyOwner(): Promise<string | null> {
  try {
    const stored = await (await openStore(AUTH_STORE_FILE)).get<unknown>(LEGACY_OWNER_KEY);
    return typeof stored === 'string' && stored !== '' ? stored : null;
  } catch {
    return null;
  }
}

// Once the owner is in its own file the old key goes: read again after that file was lost, it
// could name an account that is no longer the owner.
async function dropLegacyOwner(): Promise<void> {
  const file = await openStore(AUTH_STORE_FILE);
  if (await file.delete(LEGACY_OWNER_KEY)) await file.save();
}

// Whether either queue file holds a change (read as stored: the queues wait for the owner first).
async function changesWaiting(): Promise<boolean> {
  for (const name of [TASK_QUEUE_FILE, SCRIBBLE_QUEUE_FILE]) {
    const entries = await (await openStore(name)).get<unknown>('mutations');
    if (Array.isArray(entries) && entries.length > 0) return true;
  }
  return false;
}

/**
 * Reads the last signed-in account once per page; the queues wait for it before their first
 * change. An owner record missing while changes wait means it was lost: the owner is unknown.
 */
export function loadQueueOwner(): Promise<void> {
  loaded ??= (async () => {
    let stored: unknown;
    try {
      stored = await (await openStore(QUEUE_OWNER_FILE)).get<unknown>(OWNER_KEY);
    } catch {
      stored = undefined;
    }
    if (typeof stored === 'string' && stored !== '') owner = stored;
    else if (stored === null) owner = null;
    else {
      const legacy = await readLegacyOwner();
      const waiting = legacy === null && (await changesWaiting().catch(() => true));
      owner = legacy ?? (waiting ? undefined : null);
      if (owner !== undefined) {
        try {
          await storeOwner(owner);
          if (legacy !== null) await dropLegacyOwner();
        } catch (error) {
          console.warn('[queueOwner] Failed to remember the account:', error);
        }
      }
    }
  })();
  return loaded;
}

/**
 * An account signed in: a different account than the last one, or any account while the owner of
 * waiting changes is unknown, holds the queues (the caller lifts the hold at once when nothing
 * waits). Gives whether the queues are held.
 */
export function accountSignedIn(userId: string): boolean {
  if (owner === undefined || (owner !== null && owner !== userId)) {
    setHeld(owner === undefined ? 'unknown-owner' : 'another-account');
    return true;
  }
  setHeld(null);
  if (owner !== userId) {
    owner = userId;
    void storeOwner(userId).catch((error) => console.warn('[queueOwner] Failed to remember the account:', error));
  }
  return false;
}

/** The queued changes now belong to this account (sent to it, or discarded). */
export async function adoptQueues(userId: string): Promise<void> {
  owner = userId;
  setHeld(null);
  await storeOwner(userId);
}

export function isQueueHeld(): boolean {
  return held !== null;
}

/** Fails a flush while the queues wait for the user's answer. */
export function assertQueueReleased(): void {
  if (held !== null) throw new Error(QUEUE_HELD);
}

/** Tests start each case from a device nobody signed in on. */
export function resetQueueOwner(): void {
  owner = null;
  setHeld(null);
  loaded = null;
}
