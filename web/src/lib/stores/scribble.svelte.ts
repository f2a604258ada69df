// The notes workspace the whole page reads and changes: every component goes through this store.
// Each operation is synchronous, starts from a workspace that has its Inbox page, and (once the
// load has finished) is saved through the scribble service without waiting; the editor, not the
// store, spaces its writes out. Changes that come from outside — the load itself, a newer copy of
// the hosted row — are applied without being saved back.
//
// Nothing runs at import: the main page calls `start`. States: loading (the default workspace,
// changes not saved) -> loaded (changes saved); while the account is signed in, the hosted row is
// followed in real time.
//
// A save that fails is never taken for saved: the workspace stays in memory, `unsaved` says why,
// a lasting notice tells the user, and the newest workspace is saved again after a pause that
// grows while the saves keep failing (and with the next change) until a save goes through. Notes that cannot be read are never written over:
// the store stays loading, says so, and tries the load again; what was done meanwhile (typing, a
// capture, a page made) is added to the notes once they are read, as it is when a load lands late.

import type { InkId } from '$lib/inks/catalogue';
import {
  applyTextToDocument,
  createLineId,
  createPageId,
  defaultWorkspace,
  emptyDocument,
  ensureInboxPage,
  EPOCH_START,
  INBOX_PAGE_ID,
  mergeWorkspaces,
  parsePagesCopy,
  parseWorkspace,
  serializeWorkspace,
  UNTITLED,
  type ScribbleLine,
  type ScribblePage,
  type ScribbleWorkspace
} from '$lib/models/scribble';
import { handleError } from '$lib/services/handle-error';
import { clearNotice } from '$lib/services/notices';
import { scribbleService, type ScribbleService } from '$lib/services/scribble.service';
import type { RemoteScribble } from '$lib/services/sync/supabase-scribble-adapter';
import { authStore } from './auth.svelte';
import { ValueStore, type ReadableValue } from './value-store.svelte';

const LOG = '[scribbleStore]';

/** The older local copy of the pages, imported once, and its marker. */
export const LOCAL_COPY_KEY = 'scribble.pages.v2';
export const LOCAL_COPY_MARKER = 'scribble.pages.migrated.v1';
export const SCRIBBLE_REFRESH_EVENT = 'quorvel:scribble-pages-refresh';
/** The pause before a failed save is tried again. */
export const SAVE_RETRY_MS = 5000;
/** The longest pause between tries of a save that keeps failing. */
export const SAVE_RETRY_MAX_MS = 5 * 60 * 1000;
export const UNSAVED_NOTICE = 'notes-unsaved';
export const UNREAD_NOTICE = 'notes-unread';

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' && error !== '' ? error : 'the notes file could not be written';
}

export interface CreatePageOptions {
  title?: string;
  makeActive?: boolean;
}

export interface AddLinesOptions {
  ink?: InkId | null;
  position?: 'start' | 'end';
}

export interface ScribbleStoreDeps {
  service: ScribbleService;
  /** The page's local storage, or null where there is none (or it throws). */
  storage: () => Storage | null;
  now: () => Date;
}

function browserStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export class ScribbleStore implements ReadableValue<ScribbleWorkspace> {
  readonly #deps: ScribbleStoreDeps;
  readonly #value: ValueStore<ScribbleWorkspace>;
  #loaded = false;
  #started = false;
  #loading: Promise<void> | null = null;
  #lastLocalWriteAt = EPOCH_START;
  #realtimeWanted = false; // the account is signed in: follow the hosted row once loaded
  #detachRealtime: (() => void) | null = null;
  #attachGeneration = 0; // bumped on every attach and detach, so a late subscription is dropped
  #saveAttempt = 0; // bumped by every save; only the newest one's outcome counts
  #retry: ReturnType<typeof setTimeout> | null = null;
  #failedSaves = 0; // saves failed in a row: the pause before the next try doubles with each
  readonly #beforeLoad: ScribbleWorkspace; // what is shown until the notes are read
  #unreadable: string | null = null; // why the last load could not read the notes
  /** Why the workspace in memory is not in the notes file, or null when the last save went through. */
  unsaved = $state<string | null>(null);

  constructor(deps: ScribbleStoreDeps) {
    this.#deps = deps;
    this.#beforeLoad = defaultWorkspace(this.#now());
    this.#value = new ValueStore(this.#beforeLoad);
    deps.service.onReconciled(({ workspace, updatedAt }) => this.#takeMerged(workspace, updatedAt));
  }

  #now(): string {
    return this.#deps.now().toISOString();
  }

  get current(): ScribbleWorkspace {
    return this.#value.current;
  }

  get loaded(): boolean {
    return this.#loaded;
  }

  subscribe(listener: (workspace: ScribbleWorkspace) => void): () => void {
    return this.#value.subscribe(listener);
  }

  // ---------------------------------------------------------------------------------------------
  // Operations.

  #start(): ScribbleWorkspace {
    return ensureInboxPage(this.#value.current, this.#now());
  }

  /** Sets the value as a local change, saved once the load has finished. */
  #commit(next: ScribbleWorkspace): void {
    this.#value.set(next);
    if (this.#loaded) void this.#save(next);
    else if (this.#unreadable !== null) this.unsaved = this.#unreadable;
  }

  // Saves a workspace (each holds every change before it); resolves whether it reached the file.
  async #save(workspace: ScribbleWorkspace): Promise<boolean> {
    this.#lastLocalWriteAt = this.#now();
    const updatedAt = this.#lastLocalWriteAt;
    const attempt = ++this.#saveAttempt;
    this.#stopRetry();
    try {
      await this.#deps.service.saveScribble(serializeWorkspace(workspace), updatedAt);
      if (attempt === this.#saveAttempt) this.#failedSaves = 0;
      if (attempt === this.#saveAttempt && this.unsaved !== null) {
        this.unsaved = null;
        clearNotice(UNSAVED_NOTICE);
      }
      return true;
    } catch (error) {
      if (attempt === this.#saveAttempt) this.#saveFailed(error);
      else console.warn(`${LOG} Failed to save scribble:`, error);
      return false;
    }
  }

  // A save that fails every time (a workspace past the file's size limit) is not sent again every
  // few seconds: each try writes the whole workspace.
  #saveFailed(error: unknown): void {
    this.#failedSaves += 1;
    this.unsaved = errorText(error);
    handleError(error, {
      log: `${LOG} Failed to save scribble:`,
      toast: `Your notes are not saved: ${this.unsaved}. They stay in this window and are saved again in a moment.`,
      lasting: UNSAVED_NOTICE
    });
    const pause = Math.min(SAVE_RETRY_MS * 2 ** Math.min(this.#failedSaves - 1, 16), SAVE_RETRY_MAX_MS);
    this.#retry = setTimeout(() => {
      this.#retry = null;
      void this.#save(this.#value.current);
    }, pause);
  }

  #stopRetry(): void {
    if (this.#retry !== null) clearTimeout(this.#retry);
    this.#retry = null;
  }

  /** Sets the value as a change from outside: never saved back. */
  #applyOutside(next: ScribbleWorkspace): void {
    this.#value.set(next);
  }

  #updatePage(workspace: ScribbleWorkspace, pageId: string, change: (page: ScribblePage) => ScribblePage): void {
    if (!workspace.pages.some((page) => page.id === pageId)) return;
    this.#commit({ ...workspace, pages: workspace.pages.map((page) => (page.id === pageId ? change(page) : page)) });
  }

  setPageText(pageId: string, text: string): void {
    const now = this.#now();
    this.#updatePage(this.#start(), pageId, (page) => ({
      ...page,
      document: applyTextToDocument(page.document, text),
      updatedAt: now
    }));
  }

  setText(text: string): void {
    this.setPageText(INBOX_PAGE_ID, text);
  }

  setPageTitle(pageId: string, title: string): void {
    const now = this.#now();
    const trimmed = title.trim();
    this.#updatePage(this.#start(), pageId, (page) => ({ ...page, title: trimmed || page.title, updatedAt: now }));
  }

  setActivePage(pageId: string): void {
    const workspace = this.#start();
    if (!workspace.pages.some((page) => page.id === pageId)) return;
    this.#commit({ ...workspace, activePageId: pageId });
  }

  createPage(options: CreatePageOptions = {}): { id: string } {
    const workspace = this.#start();
    const now = this.#now();
    const page: ScribblePage = {
      id: createPageId(),
      title: (options.title ?? UNTITLED).trim() || UNTITLED,
      document: emptyDocument(),
      createdAt: now,
      updatedAt: now
    };
    this.#commit({
      ...workspace,
      activePageId: options.makeActive === false ? workspace.activePageId : page.id,
      pages: [page, ...workspace.pages]
    });
    return { id: page.id };
  }

  deletePage(pageId: string): void {
    const workspace = this.#start();
    if (pageId === INBOX_PAGE_ID) {
      const now = this.#now();
      this.#updatePage(workspace, INBOX_PAGE_ID, (page) => ({
        ...page,
        document: { version: 2, lines: [{ ...page.document.lines[0], text: '' }] },
        updatedAt: now
      }));
      return;
    }
    if (!workspace.pages.some((page) => page.id === pageId)) return;
    this.#commit({
      ...workspace,
      activePageId: workspace.activePageId === pageId ? INBOX_PAGE_ID : workspace.activePageId,
      pages: workspace.pages.filter((page) => page.id !== pageId)
    });
  }

  addLines(texts: readonly string[], options: AddLinesOptions = {}): ScribbleLine[] {
    const workspace = this.#start();
    const added: ScribbleLine[] = texts
      .map((text) => text.replace(/\r\n|\r|\n/g, ' ').trim())
      .filter((text) => text !== '')
      .map((text) => ({ id: createLineId(), text, ink: options.ink ?? null }));
    if (added.length === 0) return [];
    const now = this.#now();
    const atStart = options.position === 'start';
    this.#commit({
      ...workspace,
      activePageId: workspace.activePageId || INBOX_PAGE_ID,
      pages: workspace.pages.map((page) =>
        page.id !== INBOX_PAGE_ID
          ? page
          : {
              ...page,
              document: {
                version: 2,
                lines: atStart ? [...added, ...page.document.lines] : [...page.document.lines, ...added]
              },
              updatedAt: now
            }
      )
    });
    return added;
  }

  setLineInk(lineId: string, ink: InkId | null): void {
    const workspace = this.#start();
    const holds = (page: ScribblePage) => page.document.lines.some((line) => line.id === lineId);
    if (!workspace.pages.some(holds)) return;
    this.#commit({
      ...workspace,
      pages: workspace.pages.map((page) =>
        holds(page)
          ? {
              ...page,
              document: {
                version: 2,
                lines: page.document.lines.map((line) => (line.id === lineId ? { ...line, ink } : line))
              }
            }
          : page
      )
    });
  }

  clear(): void {
    this.#commit(defaultWorkspace(this.#now()));
  }

  /** Puts back a workspace copied earlier (after a demonstration), saved as a local change. */
  restoreWorkspace(workspace: ScribbleWorkspace): void {
    this.#commit(ensureInboxPage(workspace, this.#now()));
  }

  // ---------------------------------------------------------------------------------------------
  // Loading, the older local copy and the refresh event.

  #readLocalCopy(ignoreMarker: boolean): ScribbleWorkspace | null {
    try {
      const storage = this.#deps.storage();
      if (!storage) return null;
      if (!ignoreMarker && storage.getItem(LOCAL_COPY_MARKER) === 'true') return null;
      const text = storage.getItem(LOCAL_COPY_KEY);
      return text === null ? null : parsePagesCopy(text, this.#now());
    } catch {
      return null;
    }
  }

  #retireLocalCopy(): void {
    try {
      const storage = this.#deps.storage();
      storage?.setItem(LOCAL_COPY_MARKER, 'true');
      storage?.removeItem(LOCAL_COPY_KEY);
    } catch {
      // The copy is read again next time; merging it twice changes nothing.
    }
  }

  /**
   * Starts the store once (the main page calls it): listens for the refresh event, follows the
   * account and loads the workspace. Later calls give the same promise.
   */
  start(): Promise<void> {
    if (!this.#started) {
      this.#started = true;
      window.addEventListener(SCRIBBLE_REFRESH_EVENT, () => {
        this.refreshFromLocalCopy().catch((error) => console.warn(`${LOG} Failed to merge local scribble pages:`, error));
      });
      // Leaving the page with notes that are not in the file (the window closed from outside the
      // page, by the window manager) asks first.
      window.addEventListener('beforeunload', (event) => {
        if (this.unsaved === null) return;
        event.preventDefault();
        event.returnValue = `Your notes are not saved: ${this.unsaved}.`;
      });
      authStore.subscribe((state) => this.followAccount(state.status === 'authenticated'));
    }
    return this.load();
  }

  /** Loads the workspace once; later calls give the same promise. */
  load(): Promise<void> {
    this.#loading ??= this.#load();
    return this.#loading;
  }

  // A workspace that was read but must be written back in the current form is saved like any
  // change: a failed write keeps it in memory (and the older local copy where it is), never
  // replaces it with an empty workspace.
  async #load(): Promise<void> {
    let writeBack: ScribbleWorkspace | null = null;
    let copy: ScribbleWorkspace | null = null;
    try {
      const stored = await this.#deps.service.loadScribble();
      const parsed = parseWorkspace(stored.content, this.#now());
      let workspace = ensureInboxPage(parsed.workspace, this.#now());
      copy = this.#readLocalCopy(false);
      if (copy) workspace = mergeWorkspaces(workspace, copy, this.#now());
      const read = workspace;
      workspace = this.#withMeanwhile(read);
      this.#applyOutside(workspace);
      this.#lastLocalWriteAt = stored.updatedAt;
      if (parsed.migrated || stored.damaged || copy || workspace !== read) writeBack = workspace;
    } catch (error) {
      this.#readFailed(error);
      return;
    }
    this.#loaded = true;
    if (this.#unreadable !== null) {
      this.#unreadable = null;
      clearNotice(UNREAD_NOTICE);
    }
    if (writeBack && (await this.#save(writeBack)) && copy) this.#retireLocalCopy();
    if (this.#realtimeWanted) void this.#joinAccount();
  }

  // The notes could not be read: nothing may be saved over them, so the store stays loading (what
  // is done meanwhile is kept in memory) and the load is tried again after a pause.
  #readFailed(error: unknown): void {
    this.#unreadable = errorText(error);
    handleError(error, {
      log: 'Failed to load scribble content:',
      toast: `Your notes could not be read: ${this.#unreadable}. Nothing is written over them; what you write now stays in this window and is added to them once they can be read.`,
      lasting: UNREAD_NOTICE
    });
    setTimeout(() => {
      this.#loading = this.#load();
    }, SAVE_RETRY_MS);
  }

  // The notes as read, with what was done to the workspace shown before they were: its pages made
  // meanwhile are added, and the lines typed or captured on a page the notes hold go before that
  // page's lines, so a load that lands late (or after failing) drops none of it.
  #withMeanwhile(read: ScribbleWorkspace): ScribbleWorkspace {
    const shown = this.#beforeLoad;
    const meanwhile = this.#value.current;
    if (meanwhile === shown) return read;
    const made: ScribblePage[] = [];
    let pages = read.pages;
    for (const page of meanwhile.pages) {
      const before = shown.pages.find((entry) => entry.id === page.id);
      if (page === before) continue;
      const into = pages.find((entry) => entry.id === page.id);
      if (!into) {
        made.push(page);
        continue;
      }
      const untouched = (line: ScribbleLine) => before?.document.lines.some((old) => old.id === line.id && old.text === line.text);
      const lines = page.document.lines.filter((line) => line.text.trim() !== '' && !untouched(line));
      if (lines.length === 0) continue;
      const document = { version: 2 as const, lines: [...lines, ...into.document.lines] };
      pages = pages.map((entry) => (entry === into ? { ...into, document, updatedAt: page.updatedAt } : entry));
    }
    const all = [...made, ...pages];
    const chosen = meanwhile.activePageId !== shown.activePageId && all.some((page) => page.id === meanwhile.activePageId);
    return { ...read, activePageId: chosen ? meanwhile.activePageId : read.activePageId, pages: all };
  }

  /** Merges the pages left in local storage (the demo scripts' sample notes) into the workspace. */
  async refreshFromLocalCopy(): Promise<void> {
    await this.load();
    const copy = this.#readLocalCopy(true);
    if (!copy) return;
    this.#commit(mergeWorkspaces(this.#start(), copy, this.#now()));
    this.#retireLocalCopy();
  }

  // ---------------------------------------------------------------------------------------------
  // Realtime: the hosted row while the account is signed in.

  /** Follows the account status: signed in attaches (now, or once loaded); anything else detaches. */
  followAccount(authenticated: boolean): void {
    if (authenticated === this.#realtimeWanted) return;
    this.#realtimeWanted = authenticated;
    this.#deps.service.accountChanged();
    if (!authenticated) this.#detach();
    else if (this.#loaded) void this.#joinAccount();
  }

  // Merges the workspace with the account's notes before anything is pushed, then follows the row.
  async #joinAccount(): Promise<void> {
    try {
      await this.#deps.service.reconcileWithHosted(this.#start());
    } catch (error) {
      console.warn(`${LOG} Failed to merge with the account's notes:`, error);
    }
    if (this.#realtimeWanted) await this.#attach();
  }

  // A merged workspace: the account's pages join the open workspace; later local changes stay.
  #takeMerged(workspace: ScribbleWorkspace, updatedAt: string): void {
    const now = this.#now();
    const merged = mergeWorkspaces(this.#start(), ensureInboxPage(workspace, now), now);
    this.#applyOutside(merged);
    if (Date.parse(updatedAt) > Date.parse(this.#lastLocalWriteAt)) this.#lastLocalWriteAt = updatedAt;
  }

  async #attach(): Promise<void> {
    const generation = ++this.#attachGeneration;
    try {
      const detach = await this.#deps.service.subscribeToScribble((row) => this.applyRemote(row));
      if (generation !== this.#attachGeneration) {
        detach(); // detached or replaced while the subscription was being made
        return;
      }
      const previous = this.#detachRealtime;
      this.#detachRealtime = detach;
      previous?.();
    } catch (error) {
      console.warn(`${LOG} Failed to attach realtime scribble listener:`, error);
    }
  }

  #detach(): void {
    this.#attachGeneration += 1;
    const detach = this.#detachRealtime;
    this.#detachRealtime = null;
    detach?.();
  }

  /** Applies the hosted row when it is newer than this page's last write; it replaces the workspace whole. */
  applyRemote(row: RemoteScribble | null): void {
    if (!row) return;
    const incoming = Date.parse(row.updatedAt);
    if (Number.isNaN(incoming) || !(incoming > Date.parse(this.#lastLocalWriteAt))) return;
    const now = this.#now();
    this.#applyOutside(ensureInboxPage(parseWorkspace(row.content, now).workspace, now));
    this.#lastLocalWriteAt = row.updatedAt;
  }
}

function currentTime(): Date {
  return new Date();
}

export const scribbleStore = new ScribbleStore({
  service: scribbleService,
  storage: browserStorage,
  now: currentTime
});
