// What the pad's header, its pages sheet and its page keys do to the pages: the sheet's opening is
// told to the host, a page opened or made is written in at once.

import { showToast } from '$lib/services/toast';
import type { PadPages } from './pad-pages.svelte';

export interface PadPageHost {
  /** The pages sheet opened or closed. */
  sheetShown(open: boolean): void;
  /** Puts the focus in the text area (after the page shown changed). */
  focus(): void;
}

export class PadPageActions {
  readonly #pages: PadPages;
  readonly #host: PadPageHost;

  constructor(pages: PadPages, host: PadPageHost) {
    this.#pages = pages;
    this.#host = host;
  }

  setSheet(open: boolean): void {
    const pages = this.#pages;
    if (open && pages.renamingId !== null && pages.renamingId === pages.shown?.id) return;
    pages.setBrowserOpen(open);
    this.#host.sheetShown(open);
  }

  open(pageId: string): void {
    this.#pages.switchTo(pageId);
    this.#host.sheetShown(false);
    this.#host.focus();
  }

  step(direction: 1 | -1): void {
    this.#pages.step(direction);
    this.#host.focus();
  }

  create(): void {
    this.#pages.create();
    this.#host.focus();
  }

  /** A new page named at once, from the header (the sheet closes) or from the sheet. */
  createNamed(fromHeader: boolean): void {
    const pages = this.#pages;
    const id = pages.create();
    pages.query = '';
    if (fromHeader && pages.browserOpen) this.setSheet(false);
    pages.beginRename(id);
  }

  remove(pageId: string): void {
    if (this.#pages.remove(pageId) === 'last-page') showToast('Cannot delete last page');
  }

  renameShown(): void {
    const pages = this.#pages;
    if (pages.browserOpen) this.setSheet(false);
    if (pages.shown) pages.beginRename(pages.shown.id);
  }
}
