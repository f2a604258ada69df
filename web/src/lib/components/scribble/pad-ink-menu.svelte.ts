// The pad's ink menu: the # token at the caret, the inks it suggests, which one is highlighted, and
// where the menu opens. Escape closes it until the token, the caret or the text's length changes.

import { findTagQuery, type TagQuery } from '$lib/components/composer/tag-query';
import type { MenuPlacement } from '$lib/components/composer/menu-position';
import { suggestInks } from '$lib/inks/ink-words';
import { placeInkMenu } from './ink-menu-place';

export class PadInkMenu {
  tag = $state<TagQuery | null>(null);
  highlighted = $state(0);
  placement = $state<MenuPlacement | null>(null);
  #closedAt = $state<string | null>(null); // the token, caret and text length at which Escape closed it
  // Set by the constructor (before the menu is read).
  readonly #text: () => string = () => '';
  readonly #inkCount: () => number = () => 0;

  readonly suggestions = $derived(this.tag ? suggestInks(this.tag.query, { inkCount: this.#inkCount() }) : []);
  readonly open = $derived(this.tag !== null && this.suggestions.length > 0 && this.#closedAt !== this.#key(this.tag));

  constructor(text: () => string, inkCount: () => number) {
    this.#text = text;
    this.#inkCount = inkCount;
  }

  #key(tag: TagQuery): string {
    return `${tag.start}:${tag.caret}:${this.#text().length}`;
  }

  /** Reads the token at the caret; a new query highlights the first suggestion again. */
  read(caret: number): void {
    const found = findTagQuery(this.#text(), caret);
    if (found?.query !== this.tag?.query) this.highlighted = 0;
    this.tag = found;
  }

  hide(): void {
    this.tag = null;
  }

  /**
   * The menu's keys while it is open: the arrows move the highlight, Tab chooses it (`choose`),
   * Escape closes the menu. True when the key was taken.
   */
  keyDown(event: KeyboardEvent, choose: (index: number) => void): boolean {
    if (!this.open || !this.tag) return false;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const count = this.suggestions.length;
      this.highlighted = (this.highlighted + (event.key === 'ArrowDown' ? 1 : count - 1)) % count;
      return true;
    }
    if (event.key === 'Tab') {
      event.preventDefault();
      choose(this.highlighted);
      return true;
    }
    if (event.key === 'Escape') {
      event.preventDefault();
      this.#closedAt = this.#key(this.tag);
      return true;
    }
    return false;
  }

  /** The text with the token replaced by the chosen ink's, and the caret after it; the menu closes. */
  choose(index: number): { text: string; caret: number } | null {
    const chosen = this.suggestions[index];
    const tag = this.tag;
    if (!tag || !chosen) return null;
    const insert = `#${chosen.token}`;
    const text = this.#text();
    this.tag = null;
    return { text: text.slice(0, tag.start) + insert + text.slice(tag.end), caret: tag.start + insert.length };
  }

  /** Places the open menu below (or above) the caret; `caret` is an offset in the text area's text. */
  place(scroller: HTMLElement | undefined, textarea: HTMLTextAreaElement | undefined, menu: HTMLElement | undefined, caret: (offset: number) => number): void {
    if (!this.open || !textarea || !menu || !this.tag) {
      this.placement = null;
      return;
    }
    if (!scroller) return;
    this.placement = placeInkMenu(scroller, textarea, menu, caret(this.tag.caret));
  }
}
