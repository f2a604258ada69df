// The pad's pages and its working text: which page is shown, the text being edited on it and the
// pause before that text is written, the pages created here (an untouched one is discarded when
// the user leaves it), renaming, and the pages sheet's search and keyboard cursor. The workspace
// itself belongs to the scribble store; this class only reads it and calls its operations.
//
// The working text is a copy of the shown page's stored text: every change made to that page
// elsewhere (a quick capture, another device, a demo, a restore) is taken in, merged with what the
// user typed since, so the next write never puts the old text back.

import { INBOX_PAGE_ID, pageText, UNTITLED, type ScribblePage, type ScribbleWorkspace } from '$lib/models/scribble';
import type { ReadableValue } from '$lib/stores/value-store.svelte';
import { SavePause, realClock, type PauseClock } from './save-pause';
import { mergeWorkingText } from './working-text-merge';

export interface PadStore extends ReadableValue<ScribbleWorkspace> {
  setPageText(pageId: string, text: string): void;
  setPageTitle(pageId: string, title: string): void;
  setActivePage(pageId: string): void;
  createPage(options?: { title?: string; makeActive?: boolean }): { id: string };
  deletePage(pageId: string): void;
}

export interface PageRow {
  id: string;
  title: string;
  text: string;
  updatedAt: string;
}

/** A page counts as empty when its title says nothing and its text is blank (zero-width spaces aside). */
export function isEmptyPage(title: string, text: string): boolean {
  const name = title.trim();
  return (name === '' || name === UNTITLED) && text.replace(/\u200b/g, '').trim() === '';
}

/** The sheet's list: pages whose title or text holds the query (case ignored, untrimmed), in order. */
export function filterPages(pages: readonly PageRow[], query: string): PageRow[] {
  if (query === '') return [...pages];
  const needle = query.toLowerCase();
  return pages.filter((page) => page.title.toLowerCase().includes(needle) || page.text.toLowerCase().includes(needle));
}

/** The sheet's meta line: the first 60 characters with line feeds as spaces, or "Empty note". */
export function pageMeta(text: string): string {
  const flat = text.replace(/\r\n|\r|\n/g, ' ');
  return flat.trim() === '' ? 'Empty note' : flat.slice(0, 60);
}

function toRow(page: ScribblePage): PageRow {
  return { id: page.id, title: page.title, text: pageText(page), updatedAt: page.updatedAt };
}

export class PadPages {
  readonly #store: PadStore;
  readonly #pause: SavePause;
  readonly #unsubscribe: () => void;
  readonly #fresh = new Set<string>();

  workspace = $state.raw<ScribbleWorkspace>() as ScribbleWorkspace;
  /** The text in the text area. */
  workingText = $state('');
  browserOpen = $state(false);
  query = $state('');
  cursor = $state<string | null>(null);
  renamingId = $state<string | null>(null);
  renameText = $state('');

  readonly pages = $derived(this.workspace.pages.map(toRow));
  readonly activeId = $derived(this.workspace.activePageId || INBOX_PAGE_ID);
  readonly shown = $derived(this.pages.find((page) => page.id === this.activeId) ?? this.pages[0]);
  readonly filtered = $derived(filterPages(this.pages, this.query));

  #shownId: string | null = null;
  // The shown page's stored text that the working text was last in step with.
  #base = '';

  /**
   * Called when a change made elsewhere has changed the working text, with the map of a position
   * in the text as it was to the same place in the new one (the text area's caret and selection).
   */
  onTakeIn: ((mapOffset: (offset: number) => number) => void) | null = null;

  constructor(store: PadStore, clock: PauseClock = realClock) {
    this.#store = store;
    this.#pause = new SavePause((pageId, text) => store.setPageText(pageId, text), clock);
    this.#unsubscribe = store.subscribe((workspace) => this.#follow(workspace));
  }

  // A new shown page (by id) brings its text into the text area; a change of the shown page's text
  // is merged into the working text.
  #follow(workspace: ScribbleWorkspace): void {
    const before = this.workspace;
    this.workspace = workspace;
    const active = workspace.activePageId || INBOX_PAGE_ID;
    const page = workspace.pages.find((entry) => entry.id === active) ?? workspace.pages[0];
    const id = page?.id ?? null;
    const stored = page ? pageText(page) : '';
    if (id !== this.#shownId) {
      const held = this.#pause.take();
      const heldBase = this.#base;
      this.#shownId = id;
      this.#base = stored;
      this.workingText = stored;
      if (held) this.#keepHeld(held, heldBase, workspace, before);
      return;
    }
    if (id !== null && stored !== this.#base) this.#takeIn(id, stored);
  }

  // Typing still held for the page that was shown when a change made elsewhere showed another one
  // (the pad's own switches write it first). It is merged with what that change did to its page;
  // when the change removed the page, the page comes back holding the typed text.
  #keepHeld(
    held: { pageId: string; text: string },
    base: string,
    workspace: ScribbleWorkspace,
    before: ScribbleWorkspace | undefined
  ): void {
    const page = workspace.pages.find((entry) => entry.id === held.pageId);
    if (page) {
      const stored = pageText(page);
      const merged = mergeWorkingText(base, held.text, stored).text;
      if (merged !== stored) this.#store.setPageText(held.pageId, merged);
      return;
    }
    const title = before?.pages.find((entry) => entry.id === held.pageId)?.title ?? UNTITLED;
    const { id } = this.#store.createPage({ title, makeActive: false });
    this.#store.setPageText(id, held.text);
  }

  // The echo of the pad's own write merges to the same text; anything else changes the working
  // text, and what the user typed is held for the next write again.
  #takeIn(pageId: string, stored: string): void {
    const merged = mergeWorkingText(this.#base, this.workingText, stored);
    this.#base = stored;
    if (merged.text !== this.workingText) {
      this.workingText = merged.text;
      this.onTakeIn?.(merged.mapOffset);
    }
    if (merged.text === stored) this.#pause.cancel();
    else this.#pause.schedule(pageId, merged.text);
  }

  /** The text as typed: held back until the pause, or dropped when it matches the page again. */
  setWorkingText(text: string): void {
    this.workingText = text;
    const id = this.#shownId;
    if (id === null) return;
    if (text === this.#base) this.#pause.cancel();
    else this.#pause.schedule(id, text);
  }

  /** Writes a held text at once. */
  flush(): void {
    this.#pause.flush();
  }

  get savePending(): boolean {
    return this.#pause.pending;
  }

  // Leaving a page discards it when it was made here and is still empty (never the only page).
  #leave(pageId: string | undefined): void {
    if (!pageId || !this.#fresh.has(pageId)) return;
    this.#fresh.delete(pageId);
    const page = this.#store.current.pages.find((entry) => entry.id === pageId);
    if (page && this.#store.current.pages.length > 1 && isEmptyPage(page.title, pageText(page))) this.#store.deletePage(pageId);
    this.cursor = this.activeId;
  }

  switchTo(pageId: string): void {
    if (!this.pages.some((page) => page.id === pageId)) return;
    this.flush();
    const previous = this.shown?.id;
    if (previous !== pageId) this.#leave(previous);
    this.#store.setActivePage(pageId);
    this.browserOpen = false;
    this.query = '';
    this.cursor = pageId;
  }

  /** Previous (-1) or next (+1) page, wrapping around; only with two or more pages. */
  step(direction: 1 | -1): void {
    const pages = this.pages;
    if (pages.length < 2 || this.browserOpen) return;
    const at = Math.max(0, pages.findIndex((page) => page.id === this.shown?.id));
    this.switchTo(pages[(at + direction + pages.length) % pages.length].id);
  }

  /** A new "Untitled" page, made active; the page left behind follows the fresh-page rule. */
  create(): string {
    this.flush();
    const previous = this.shown?.id;
    const { id } = this.#store.createPage({ title: UNTITLED, makeActive: true });
    this.#fresh.add(id);
    this.#leave(previous);
    this.cursor = id;
    return id;
  }

  remove(pageId: string): 'removed' | 'last-page' {
    if (this.pages.length <= 1) return 'last-page';
    this.flush();
    this.#store.deletePage(pageId);
    this.#fresh.delete(pageId);
    this.cursor = this.activeId;
    return 'removed';
  }

  beginRename(pageId: string): void {
    const page = this.pages.find((entry) => entry.id === pageId);
    if (!page) return;
    this.renamingId = pageId;
    this.renameText = page.title;
  }

  commitRename(): void {
    const id = this.renamingId;
    if (id === null) return;
    this.renamingId = null;
    this.#store.setPageTitle(id, this.renameText.trim() || UNTITLED);
  }

  cancelRename(): void {
    this.renamingId = null;
  }

  setBrowserOpen(open: boolean): void {
    this.browserOpen = open;
    if (!open) return;
    const listed = this.filtered;
    this.cursor = listed.some((page) => page.id === this.activeId) ? this.activeId : (listed[0]?.id ?? null);
  }

  /** Moves the sheet's cursor through the filtered list, wrapping around. */
  moveCursor(direction: 1 | -1): void {
    const listed = this.filtered;
    if (listed.length === 0) return;
    let at = listed.findIndex((page) => page.id === this.cursor);
    if (at < 0) at = listed.findIndex((page) => page.id === this.activeId);
    this.cursor = at < 0 ? listed[0].id : listed[(at + direction + listed.length) % listed.length].id;
  }

  /** The shown page's text was blank and becomes `text`, saved like typing. */
  seedIfEmpty(text: string): void {
    if (this.shown && this.shown.text.trim() === '') this.setWorkingText(text);
  }

  /** The pad goes away: write the held text, leave the shown page, stop following the store. */
  destroy(): void {
    this.flush();
    this.#leave(this.shown?.id);
    this.#unsubscribe();
  }
}
