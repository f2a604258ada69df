// Keeps the notes workspace in the store file `scribble.json` (keys `content`, the workspace text,
// and `updated_at`, the time of the write) and in the user's hosted row. The local file is always
// written first; a remote failure never undoes it and leaves the newest text in the scribble
// queue. A pristine default workspace is never sent or queued, so an empty pad can never be
// pushed over the account's notes.
//
// A `scribble.json` whose content cannot be read whole as a workspace (damaged, foreign, or with
// a page or line in a shape this version cannot read) is never written over silently: its values
// are first copied to a store file named `scribble-unreadable-<time>.json` and the user is told
// where; when even that copy cannot be made, every later save is refused, and the user is told.

import {
  ensureInboxPage,
  isDamagedWorkspaceText,
  isPristineWorkspace,
  mergeWorkspaces,
  parseWorkspace,
  serializeWorkspace,
  EPOCH_START,
  type ScribbleWorkspace
} from '$lib/models/scribble';
import { handleError } from './handle-error';
import { openStore as openPageStore, type StoreHandle } from './store-adapter';
import {
  fetchRemoteScribble,
  persistRemoteScribble,
  subscribeToRemoteScribble,
  type RemoteScribble
} from './sync/supabase-scribble-adapter';
import {
  flushScribbleMutations,
  dropScribbleMutation,
  listScribbleMutations,
  queueScribbleMutation,
  type ScribbleMutation
} from './sync/scribble-sync-queue';
import { backendConfig } from './sync/supabase-client';
import { isRemoteSyncSuppressed } from './sync/task-sync-queue';

export const SCRIBBLE_FILE = 'scribble.json';
const LOG = '[scribbleService]';

export interface LoadedScribble {
  content: string;
  updatedAt: string;
  /** True when the file held something unreadable, now kept aside; the content is what was recovered. */
  damaged: boolean;
}

/** The workspace after a merge with the account's row: its stored text, write time and pages. */
export interface ReconciledScribble {
  content: string;
  updatedAt: string;
  workspace: ScribbleWorkspace;
}

export interface ScribbleServiceDeps {
  openStore: (fileName: string) => Promise<StoreHandle>;
  now: () => Date;
  /** Whether the build names a backend; one that names none sends and queues nothing. */
  configured?: () => boolean;
  remote?: {
    fetch: () => Promise<RemoteScribble | null>;
    persist: (content: string, updatedAt: string) => Promise<void>;
    subscribe: (handler: (row: RemoteScribble | null) => void) => Promise<() => void>;
  };
  queue?: {
    add: (content: string, updatedAt: string) => Promise<void>;
    flush: () => Promise<void>;
    list: () => Promise<ScribbleMutation[]>;
    drop: (entry: ScribbleMutation) => Promise<void>;
  };
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : '';
}

function isSignedOut(error: unknown): boolean {
  return /no active supabase session/i.test(errorText(error));
}

// "2026-12-17T09:33:25.120Z" -> "20261217-093325-120"
function fileStamp(time: Date): string {
  return time.toISOString().replace(/[-:]/g, '').replace('T', '-').replace('.', '-').replace('Z', '');
}

// The text a stored `content` value can be read from: a text as it is, an object or array as its
// JSON (a workspace stored unencoded), anything else as nothing.
function recoverableText(content: unknown): string {
  if (typeof content === 'string') return content;
  if (typeof content === 'object' && content !== null) return JSON.stringify(content);
  return '';
}

// Whether a merge left the account's workspace as it was: every page the hosted one's (a merge
// that gave way to the hosted workspace gives it back whole), else the same stored text.
function sameAsHosted(merged: ScribbleWorkspace, hosted: ScribbleWorkspace): boolean {
  if (merged === hosted) return true;
  if (
    merged.version === hosted.version &&
    merged.activePageId === hosted.activePageId &&
    merged.pages.length === hosted.pages.length &&
    merged.pages.every((page, index) => page === hosted.pages[index])
  ) {
    return true;
  }
  return serializeWorkspace(merged) === serializeWorkspace(hosted);
}

export function createScribbleService(deps: ScribbleServiceDeps) {
  let overwriteRefused: Error | null = null;
  // Whether this page has merged its notes with the account's row since the last sign-in: until
  // it has, nothing is pushed, so the account's notes are never written over blindly.
  let reconciled = false;
  const reconcileListeners = new Set<(merged: ReconciledScribble) => void>();
  const remote = deps.remote ?? { fetch: fetchRemoteScribble, persist: persistRemoteScribble, subscribe: subscribeToRemoteScribble };
  const configured = deps.configured ?? (() => backendConfig() !== null);
  const queue = deps.queue ?? { add: queueScribbleMutation, flush: flushScribbleMutations, list: listScribbleMutations, drop: dropScribbleMutation };

  const store = () => deps.openStore(SCRIBBLE_FILE);

  // Copies the unreadable values to a file of their own before anything may replace them.
  async function keepAside(content: unknown, updatedAt: unknown): Promise<void> {
    const name = `scribble-unreadable-${fileStamp(deps.now())}.json`;
    try {
      const aside = await deps.openStore(name);
      await aside.set('content', content);
      await aside.set('updated_at', updatedAt ?? null);
      await aside.save();
      handleError(undefined, {
        log: `${LOG} ${SCRIBBLE_FILE} did not hold a readable notes workspace; kept it as ${name} and started from what could be read.`,
        toast: `Your notes could not all be read, so the pad shows what could be. The notes as they were stored are kept as ${name} in the data folder.`,
        lasting: `kept-aside:${SCRIBBLE_FILE}`
      });
    } catch (error) {
      overwriteRefused = new Error(`${SCRIBBLE_FILE} holds unreadable notes that could not be kept aside; it is not written.`);
      handleError(error, {
        log: `${LOG} ${overwriteRefused.message}`,
        toast: `Your notes could not all be read, and a copy of them could not be kept, so the notes file is left as it is: changes made now are not saved.`,
        lasting: `kept-aside:${SCRIBBLE_FILE}`
      });
    }
  }

  async function readLocal(): Promise<LoadedScribble> {
    const file = await store();
    const content = await file.get<unknown>('content');
    const storedTime = await file.get<unknown>('updated_at');
    const updatedAt = typeof storedTime === 'string' ? storedTime : EPOCH_START;
    const text = recoverableText(content);
    const damaged = (content !== undefined && typeof content !== 'string') || isDamagedWorkspaceText(text);
    if (damaged) await keepAside(content, storedTime);
    return { content: text, updatedAt, damaged };
  }

  async function writeLocal(content: string, updatedAt: string): Promise<void> {
    if (overwriteRefused) throw overwriteRefused;
    const file = await store();
    await file.setValues({ content, updated_at: updatedAt });
    await file.save();
  }

  function isPristineText(content: string): boolean {
    return isPristineWorkspace(parseWorkspace(content, EPOCH_START).workspace);
  }

  async function loadScribble(): Promise<LoadedScribble> {
    const local = await readLocal();
    if (isRemoteSyncSuppressed()) return local;
    try {
      await flushQueue();
      const row = await remote.fetch();
      if (!row) return local;
      // The local copy stays when it is newer than the hosted row (a change not yet sent).
      if (!local.damaged && Date.parse(local.updatedAt) > Date.parse(row.updatedAt)) return local;
      await writeLocal(row.content, row.updatedAt);
      return { content: row.content, updatedAt: row.updatedAt, damaged: false };
    } catch (error) {
      if (!isSignedOut(error)) console.warn('Failed to refresh scribble from Supabase:', error);
      return local;
    }
  }

  async function saveScribble(content: string, updatedAt: string = deps.now().toISOString()): Promise<void> {
    await writeLocal(content, updatedAt);
    if (isRemoteSyncSuppressed() || !configured() || isPristineText(content)) return;
    try {
      if (!reconciled) {
        await queue.add(content, updatedAt);
        await flushQueue();
        return;
      }
      await queue.flush();
      await remote.persist(content, updatedAt);
    } catch (error) {
      if (!isSignedOut(error)) console.warn('Failed to sync scribble; queuing mutation for retry:', error);
      await queue.add(content, updatedAt);
    }
  }

  /**
   * Merges a workspace (or its stored text) with the account's row page by page (a page changed
   * later wins, pages only one side has are kept), pushes the result when the row lacks something,
   * and gives the merged workspace with its text, or null when the account holds no row. From then
   * on saves go out directly. The row's text is read once, and the merged text is made only when
   * it differs from the row's.
   */
  async function reconcileWithHosted(local: ScribbleWorkspace | string, pending?: ScribbleMutation): Promise<ReconciledScribble | null> {
    const row = await remote.fetch();
    const now = deps.now().toISOString();
    const localWorkspace = typeof local === 'string' ? parseWorkspace(local, now).workspace : local;
    if (!row) {
      if (!isPristineWorkspace(localWorkspace)) {
        await remote.persist(typeof local === 'string' ? local : serializeWorkspace(local), pending?.updatedAt ?? now);
      }
      if (pending) await queue.drop(pending);
      reconciled = true;
      return null;
    }
    const hosted = ensureInboxPage(parseWorkspace(row.content, now).workspace, now);
    const merged = mergeWorkspaces(localWorkspace, hosted, now);
    const result = sameAsHosted(merged, hosted)
      ? { content: row.content, updatedAt: row.updatedAt, workspace: merged }
      : { content: serializeWorkspace(merged), updatedAt: now, workspace: merged };
    if (result.content !== row.content) await remote.persist(result.content, result.updatedAt);
    if (pending) await queue.drop(pending);
    await writeLocal(result.content, result.updatedAt);
    reconciled = true;
    for (const listener of reconcileListeners) listener(result);
    return result;
  }

  // Sends what waits; before the first merge since sign-in, the waiting text is merged first.
  async function flushQueue(): Promise<void> {
    if (reconciled) return queue.flush();
    const pending = (await queue.list()).at(-1);
    if (!pending) return;
    await reconcileWithHosted(pending.content, pending);
    await queue.flush();
  }

  async function flushScribbleQueue(): Promise<void> {
    if (!isRemoteSyncSuppressed()) await flushQueue();
  }

  /** The account changed: the next push waits for a merge with the new account's row. */
  function accountChanged(): void {
    reconciled = false;
  }

  /** Hears each merged workspace, so the open workspace takes what the account added. */
  function onReconciled(listener: (merged: ReconciledScribble) => void): () => void {
    reconcileListeners.add(listener);
    return () => reconcileListeners.delete(listener);
  }

  function getPendingScribbleMutations(): Promise<ScribbleMutation[]> {
    return queue.list();
  }

  async function subscribeToScribble(callback: (row: RemoteScribble | null) => void): Promise<() => void> {
    if (isRemoteSyncSuppressed()) {
      callback(null);
      return () => {};
    }
    return remote.subscribe(callback);
  }

  return {
    loadScribble,
    saveScribble,
    flushScribbleQueue,
    getPendingScribbleMutations,
    subscribeToScribble,
    reconcileWithHosted,
    accountChanged,
    onReconciled
  };
}

export type ScribbleService = ReturnType<typeof createScribbleService>;

function currentTime(): Date {
  return new Date();
}

export const scribbleService: ScribbleService = createScribbleService({ openStore: openPageStore, now: currentTime });
